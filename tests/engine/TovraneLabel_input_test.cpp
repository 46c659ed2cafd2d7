// Keyboard and mouse rules, driven in-process: what a key or a click does to a text click wait and
// to a button wait, automode, the short-cut cursor, quitting and the variable-edit mode.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "engine/SystemMenuTestSupport.h"
#include "support/ScriptRunner.h"

namespace {

// A click wait between two characters; %2 is set once the text has gone on past it.
std::string clickWaitBody()
{
    return wide(0) + "@" + wide(1) + "\nmov %2,1\n";
}

// Handles one key release at once, without running the tick it may post.
void release(EngineHarness& h, SDLKey key)
{
    SDL_Event event = keyEvent(SDL_KEYUP, key);
    h.engine().handleEvent(event);
}

std::string caption()
{
    char* title = nullptr;
    char* icon = nullptr;
    SDL_WM_GetCaption(&title, &icon);
    return title ? title : "";
}

}  // namespace

TEST(Input, KeysInATextClickWait)
{
    struct Case {
        const char* name;
        std::string define;
        SDLKey key;
        bool goes_on;  // the text passes the click wait
        std::function<void(TovraneLabel&)> check;
        const char* printed = "";
    };
    const Case cases[] = {
        {"return", "", SDLK_RETURN, true, [](TovraneLabel& e) { EXPECT_TRUE(e.skip_key_latched); }},
        {"space", "", SDLK_SPACE, true, [](TovraneLabel&) {}},
        {"escape without a menu erases the window", "", SDLK_ESCAPE, false,
         [](TovraneLabel& e) {
             EXPECT_EQ(e.system_call_request, 6);
             EXPECT_EQ(e.button_result, -1);
             EXPECT_EQ(e.button_result_pending, -1);
         }},
        {"escape with a menu opens it", "rmenu \"Skip\",skip\n", SDLK_ESCAPE, false,
         [](TovraneLabel& e) { EXPECT_EQ(e.system_call_request, 7); }},
        {"l asks for the lookback", "", SDLK_l, false,
         [](TovraneLabel& e) {
             EXPECT_EQ(e.system_call_request, 5);
             EXPECT_EQ(e.button_result, -2);
         }},
        {"s skips", "", SDLK_s, true, [](TovraneLabel& e) { EXPECT_TRUE(e.skip_mode); }, "toggle skip to true\n"},
        // Released Left first turns skip off and then on again, as a text key.
        {"left skips", "", SDLK_LEFT, true, [](TovraneLabel& e) { EXPECT_TRUE(e.skip_mode); }, "toggle skip to true\n"},
        {"o draws a page at once", "", SDLK_o, true, [](TovraneLabel& e) { EXPECT_TRUE(e.draw_one_page_mode); },
         "toggle draw one page flag to true\n"},
        {"a with mode_ext", "mode_ext\n", SDLK_a, true,
         [](TovraneLabel& e) {
             EXPECT_TRUE(e.automode);
             EXPECT_FALSE(e.skip_mode);
         },
         "change to automode\n"},
        {"a without mode_ext", "", SDLK_a, false, [](TovraneLabel& e) { EXPECT_FALSE(e.automode); }},
        {"3 picks the fast speed and keeps waiting", "", SDLK_3, false,
         [](TovraneLabel& e) {
             EXPECT_EQ(e.text_speed_no, 2);
             EXPECT_EQ(e.sentence_font.char_wait, -1);
         }},
    };
    for (const Case& c : cases) {
        EngineHarness h(buttonGame(clickWaitBody(), c.define));
        ASSERT_TRUE(h.ready()) << c.name;
        TovraneLabel& e = h.engine();
        h.start();
        ASSERT_TRUE(runToClickWait(h)) << c.name;
        fflush(stdout);
        testing::internal::CaptureStdout();
        release(h, c.key);
        fflush(stdout);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.printed) << c.name;
        c.check(e);
        if (c.goes_on) {
            EXPECT_TRUE(h.runUntil([&] { return h.var(2) == 1; })) << c.name;
        } else if (e.system_call_request == 0) {
            h.runFor(100);
            EXPECT_EQ(h.var(2), 0) << c.name;
            EXPECT_TRUE(inTextClickWait(e)) << c.name;
        }
    }
}

TEST(Input, TheFirstClickInAutomodeOnlyEndsAutomode)
{
    const std::string body = "automode_time 100000\n" + wide(0) + "@" + wide(1) + "@" + wide(2) + "\nmov %2,1\n";
    EngineHarness h(buttonGame(body, "mode_ext\n"));
    ASSERT_TRUE(h.ready());
    TovraneLabel& e = h.engine();
    h.start();
    ASSERT_TRUE(runToClickWait(h));
    release(h, SDLK_a);
    ASSERT_TRUE(e.automode);
    // The second click wait now waits for the automode time.
    ASSERT_TRUE(h.runUntil([&] { return e.clickstr_state == 1 && (e.wait_flags & EV_VOICE); }));

    h.push(mouseButtonEvent(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT));
    h.runFor(100);
    EXPECT_FALSE(e.automode);
    EXPECT_EQ(h.var(2), 0);
    h.push(mouseButtonEvent(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT));
    EXPECT_TRUE(h.runUntil([&] { return h.var(2) == 1; }));
}

TEST(Input, MouseButtonsInAButtonWait)
{
    struct Case {
        const char* name;
        const char* define;
        Uint8 button;
        bool ends;
        int result;
    };
    const Case cases[] = {
        {"right click", "", SDL_BUTTON_RIGHT, true, -1},
        {"wheel up with usewheel", "usewheel\n", SDL_BUTTON_WHEELUP, true, -2},
        {"wheel down with usewheel", "usewheel\n", SDL_BUTTON_WHEELDOWN, true, -3},
        {"wheel up without usewheel", "", SDL_BUTTON_WHEELUP, false, 0},
        {"wheel down without usewheel", "", SDL_BUTTON_WHEELDOWN, false, 0},
        {"middle button", "", SDL_BUTTON_MIDDLE, false, 0},
    };
    for (const Case& c : cases) {
        EngineHarness h(buttonGame("btn 5,100,100,40,40,0,0\nbtnwait2 %3\nmov %1,1\n", c.define));
        ASSERT_TRUE(h.ready()) << c.name;
        h.start();
        ASSERT_TRUE(runToButtonWait(h)) << c.name;
        h.push(mouseButtonEvent(SDL_MOUSEBUTTONUP, c.button, 120, 120));
        h.runFor(100);
        EXPECT_EQ(h.var(1), c.ends ? 1 : 0) << c.name;
        if (c.ends)
            EXPECT_EQ(h.var(3), c.result) << c.name;
    }
}

TEST(Input, CursorKeysWalkTheButtonsAndReturnTakesTheOneReached)
{
    struct Case {
        std::vector<SDLKey> keys;
        int chosen;
    };
    // The list runs newest first: 3, 2, 1.
    const Case cases[] = {
        {{SDLK_UP}, 2},
        {{SDLK_UP, SDLK_UP, SDLK_UP, SDLK_UP}, 1},  // stays at the end of the list
        {{SDLK_k, SDLK_k, SDLK_j}, 2},
        {{SDLK_DOWN, SDLK_n}, 3},  // stays at the head
        {{SDLK_p, SDLK_DOWN}, 3},
    };
    for (const Case& c : cases) {
        EngineHarness h(buttonGame("btn 1,0,0,40,20,0,0\nbtn 2,0,50,40,20,0,0\nbtn 3,0,100,40,20,0,0\n"
                                   "btnwait %3\nmov %1,1\n"));
        ASSERT_TRUE(h.ready());
        TovraneLabel& e = h.engine();
        // The pointer starts away from every button, so the walk starts at the head of the list.
        SDL_WarpMouse(300, 200);
        h.drain();
        h.start();
        ASSERT_TRUE(runToButtonWait(h));
        ASSERT_EQ(e.shortcut_cursor_index, 0);
        for (SDLKey key : c.keys) {
            h.push(keyEvent(SDL_KEYUP, key));
            h.drain();
        }
        EXPECT_EQ(e.current_over_button, c.chosen) << c.keys.size();
        h.push(keyEvent(SDL_KEYUP, SDLK_RETURN));
        ASSERT_TRUE(h.runUntil([&] { return h.var(1) == 1; }));
        EXPECT_EQ(h.var(3), c.chosen) << c.keys.size();
    }
}

TEST(Input, QDoesNotEndTheDefineSection)
{
    EngineHarness h("*define\nwait 1000000\ngame\n*start\nwait 1000000\n");
    ASSERT_TRUE(h.ready());
    h.start();
    h.runFor(50);
    ASSERT_EQ(h.engine().current_mode, DEFINE_MODE);
    release(h, SDLK_q);  // ending here would end the test program
    h.runFor(50);
    EXPECT_EQ(h.engine().current_mode, DEFINE_MODE);
}

// The engine starts only in the child: a process forked while SDL's threads run may hang on a
// lock one of them held.
TEST(Input, QEndsTheGame)
{
    // No timer thread runs in a forked child: the game waits in `click`, which needs none.
    const std::string script = buttonGame("click\n");
    ChildRun run = runInChild([&] {
        EngineHarness h(script);
        if (!h.ready())
            std::_Exit(9);
        reportGameDirectory(h);
        h.start();
        if (!h.runUntil([&] { return h.engine().wait_flags == EV_INPUT; }))
            std::_Exit(8);
        release(h, SDLK_q);
        std::_Exit(7);  // the program should have ended before this
    });
    EXPECT_EQ(run.exit_status, 0) << run.output;
    const std::filesystem::path game = reportedGameDirectory(run.output);
    ASSERT_FALSE(game.empty()) << run.output;
    EXPECT_TRUE(std::filesystem::exists(game / "envdata"));
    std::filesystem::remove_all(game);
}

TEST(Input, EditModeSetsAVariable)
{
    EngineHarness h(buttonGame("mov %12,-7\nclick\nmov %1,1\n"));
    ASSERT_TRUE(h.ready());
    TovraneLabel& e = h.engine();
    e.enableEdit();
    h.start();
    ASSERT_TRUE(h.runUntil([&] { return e.wait_flags == EV_INPUT; }));

    release(h, SDLK_z);
    EXPECT_EQ(e.edit_mode_state, 1);
    EXPECT_EQ(caption(), "[EDIT MODE]  MP3 vol (m)  SE vol (s)  Voice vol (v)  Numeric variable (n)");
    release(h, SDLK_m);
    EXPECT_EQ(caption(), "[EDIT MODE]  Current MP3 Volume=100  New value? 100");
    for (SDLKey key : {SDLK_BACKSPACE, SDLK_BACKSPACE, SDLK_BACKSPACE, SDLK_5, SDLK_0, SDLK_RETURN})
        release(h, key);
    EXPECT_EQ(e.music_volume, 50);

    release(h, SDLK_n);
    release(h, SDLK_1);
    release(h, SDLK_KP2);
    EXPECT_EQ(caption(), "[EDIT MODE]  Variable Index?  %12");
    release(h, SDLK_RETURN);
    EXPECT_EQ(e.edit_mode_state, 3);
    EXPECT_EQ(caption(), "[EDIT MODE]  Current %12=-7  New value? -7");
    for (SDLKey key : {SDLK_BACKSPACE, SDLK_BACKSPACE, SDLK_MINUS, SDLK_4, SDLK_2})
        release(h, key);
    EXPECT_EQ(caption(), "[EDIT MODE]  Current %12=-7  New value? -42");
    release(h, SDLK_RETURN);
    EXPECT_EQ(h.var(12), -42);
    EXPECT_EQ(e.edit_mode_state, 1);

    // A number beyond the variables is refused.
    release(h, SDLK_n);
    for (int i = 0; i < 6; ++i)
        release(h, SDLK_9);
    release(h, SDLK_RETURN);
    EXPECT_EQ(e.edit_mode_state, 2);
    release(h, SDLK_ESCAPE);
    EXPECT_EQ(e.edit_mode_state, 1);

    // The minus sign of the variable just set is not carried over to the next item.
    release(h, SDLK_v);
    EXPECT_EQ(caption(), "[EDIT MODE]  Current Voice Volume=100  New value? 100");
    release(h, SDLK_RETURN);
    EXPECT_EQ(e.voice_volume, 100);

    // The keys of the edit mode never reached the wait.
    h.runFor(50);
    EXPECT_EQ(h.var(1), 0);
    release(h, SDLK_ESCAPE);
    EXPECT_EQ(e.edit_mode_state, 0);
    EXPECT_EQ(caption(), e.wm_title);
    h.push(keyEvent(SDL_KEYUP, SDLK_RETURN));
    EXPECT_TRUE(h.runUntil([&] { return h.var(1) == 1; }));
}

TEST(Input, ZEntersEditModeAndStillReportsItsValue)
{
    EngineHarness h(buttonGame("getzxc\nbtn 5,100,100,40,40,0,0\nbtnwait %3\nmov %1,1\n"));
    ASSERT_TRUE(h.ready());
    TovraneLabel& e = h.engine();
    e.enableEdit();
    h.start();
    ASSERT_TRUE(runToButtonWait(h));
    h.push(keyEvent(SDL_KEYUP, SDLK_z));
    ASSERT_TRUE(h.runUntil([&] { return h.var(1) == 1; }));
    EXPECT_EQ(h.var(3), -51);
    EXPECT_EQ(e.edit_mode_state, 1);
}

TEST(Input, EscapeInAClickCommandDoesNotEndIt)
{
    EngineHarness h(buttonGame("click\nmov %1,1\n"));
    ASSERT_TRUE(h.ready());
    TovraneLabel& e = h.engine();
    h.start();
    ASSERT_TRUE(h.runUntil([&] { return e.wait_flags == EV_INPUT; }));
    h.push(keyEvent(SDL_KEYUP, SDLK_ESCAPE));
    h.runFor(100);
    EXPECT_EQ(h.var(1), 0);
    EXPECT_FALSE(e.in_system_call);
    EXPECT_EQ(e.wait_flags & EV_INPUT, EV_INPUT);
    h.push(mouseButtonEvent(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT));
    EXPECT_TRUE(h.runUntil([&] { return h.var(1) == 1; }));
}
