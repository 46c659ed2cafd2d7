// The trap, the automatic modes, the extra keys and the input-state queries, run from scripts
// in the engine with pushed events.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "support/EngineHarness.h"
#include "support/ScriptRunner.h"
#include "text/Encoding.h"

namespace {

// The last command parks the script; `labels` follow it.
std::string game(const std::string& start_body, const std::string& labels = "")
{
    return "*define\ngame\n*start\n" + start_body + "mov %99,1\nwait 1000000\n" + labels + "wait 1000000\n";
}

// True once the whole body has run, since %99 is written directly after it; bodies must therefore
// leave %99 alone.
bool parked(EngineHarness& h)
{
    return h.var(99) == 1;
}

}  // namespace

TEST(InputCommands, SwitchesAndExtraKeys)
{
    struct Case {
        std::string line;
        std::function<void(TovraneLabel&)> check;
    };
    // The lambdas read engine fields directly, because these commands leave nothing in a script
    // variable. Note that automode_time keeps a negative number as it is, while autoclick turns
    // one into 0 in the next test.
    const Case cases[] = {
        {"skipoff", [](TovraneLabel& e) { EXPECT_FALSE(e.skip_mode); }},
        {"automode_time 1500", [](TovraneLabel& e) { EXPECT_EQ(e.automode_time, 1500); }},
        {"automode_time -40", [](TovraneLabel& e) { EXPECT_EQ(e.automode_time, -40); }},
        {"autoclick 250", [](TovraneLabel& e) { EXPECT_EQ(e.autoclick_time, 250); }},
        {"getzxc", [](TovraneLabel& e) { EXPECT_TRUE(e.getzxc_flag); }},
        {"getinsert", [](TovraneLabel& e) { EXPECT_TRUE(e.getinsert_flag); }},
        {"getfunction", [](TovraneLabel& e) { EXPECT_TRUE(e.getfunction_flag); }},
        {"getpageup",
         [](TovraneLabel& e) {
             EXPECT_TRUE(e.getpageup_flag);
             EXPECT_FALSE(e.getpage_flag) << "Page Up only";
         }},
        {"getpage",
         [](TovraneLabel& e) {
             EXPECT_TRUE(e.getpage_flag);
             EXPECT_TRUE(e.getpageup_flag) << "Page Up too";
         }},
        // The harness forces the button short-cuts, which keep Return and the cursor keys.
        {"getenter:getcursor",
         [](TovraneLabel& e) {
             EXPECT_FALSE(e.getenter_flag);
             EXPECT_FALSE(e.getcursor_flag);
         }},
    };
    for (const Case& c : cases) {
        // A fresh engine for each case, so that a flag raised by one command cannot satisfy the
        // check of another.
        EngineHarness h(game(c.line + "\n"));
        ASSERT_TRUE(h.ready());
        // Set before the script starts, so that skipoff has something to clear; with the flag
        // already false its check would prove nothing.
        h.engine().skip_mode = true;
        h.start();
        ASSERT_TRUE(h.runUntil([&] { return parked(h); })) << c.line;
        c.check(h.engine());
    }
}

TEST(InputCommands, AutoclickEndsATextClickWaitByItselfAndANegativeTimeIsOff)
{
    struct Case {
        const char* time;
        bool by_itself;
    };
    // The @ between the two characters is the click wait. Each build needs text it can display, so
    // one form uses backquotes and the other two-byte characters.
    const std::string text = buildEncoding().backquote_text ? "`a@b`\n" : "\x82\xA0@\x82\xA2\n";
    for (const Case c : {Case{"50", true}, Case{"-5", false}}) {
        EngineHarness h(game(std::string("autoclick ") + c.time + "\n" + text));
        ASSERT_TRUE(h.ready());
        TovraneLabel& e = h.engine();
        h.start();
        // Wait until the text has really stopped at the @. Otherwise the negative case could look
        // unfinished merely because the script had not got that far.
        ASSERT_TRUE(h.runUntil([&] { return e.clickstr_state == 1; })) << c.time;
        // The result is dropped on purpose: with 50 the script parks well inside the limit of 300,
        // and with -5 this call is expected to run out. The next line tells the two apart.
        h.runUntil([&] { return parked(h); }, 300);
        EXPECT_EQ(parked(h), c.by_itself) << c.time;
        if (!c.by_itself) {
            EXPECT_EQ(e.autoclick_time, 0);
            // Shows that the wait was still a live one that a key can end, and not a script that
            // had hung.
            h.push(keyEvent(SDL_KEYUP, SDLK_RETURN));
            EXPECT_TRUE(h.runUntil([&] { return parked(h); })) << "Return ends the wait";
        }
    }
}

TEST(InputCommands, GetenterAndGetcursorWithoutTheForcedShortCuts)
{
    EngineHarness h(game("getenter\ngetcursor\n"));
    ASSERT_TRUE(h.ready());
    TovraneLabel& e = h.engine();
    // Must be cleared before start, since the two commands look at it when they run. With it left
    // on, both flags stay false, as the first test checks.
    e.force_button_shortcut_flag = false;
    h.start();
    ASSERT_TRUE(h.runUntil([&] { return parked(h); }));
    EXPECT_TRUE(e.getenter_flag);
    EXPECT_TRUE(e.getcursor_flag);
}

TEST(InputCommands, AnExtraKeyEndsAWaitWithItsValueOnlyOnceEnabled)
{
    struct Case {
        const char* enable;
        SDLKey key;
        int value;
    };
    const Case cases[] = {
        {"getzxc", SDLK_x, -52},
        {"getpageup", SDLK_PAGEUP, -12},
        {"getpage", SDLK_PAGEDOWN, -13},
        {"getinsert", SDLK_INSERT, -50},
        {"getfunction", SDLK_F3, -23},
        {"gettab", SDLK_TAB, -20},
    };
    for (const Case& c : cases) {
        EngineHarness h(game("click\n" + std::string(c.enable) + "\nclick\n"));
        ASSERT_TRUE(h.ready());
        TovraneLabel& e = h.engine();
        h.start();
        ASSERT_TRUE(h.runUntil([&] { return e.wait_flags == EV_INPUT; }));
        h.push(keyEvent(SDL_KEYUP, c.key));
        // Gives the engine time to handle the key before checking that nothing changed; checking
        // at once would pass even if the key were about to end the wait.
        h.runFor(50);
        EXPECT_EQ(e.wait_flags, EV_INPUT) << c.enable << ": not enabled yet, the key does nothing";
        EXPECT_EQ(e.current_line, 1);

        h.push(mouseButtonEvent(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT));
        // The line number is needed as well as the flags, because wait_flags already equals
        // EV_INPUT at the first click and would be true before the script moved on.
        ASSERT_TRUE(h.runUntil([&] { return e.current_line == 3 && e.wait_flags == EV_INPUT; })) << c.enable;
        h.push(keyEvent(SDL_KEYUP, c.key));
        ASSERT_TRUE(h.runUntil([&] { return parked(h); })) << c.enable;
        // The value is read from the engine after the wait has ended; F3, for example, leaves -23
        // and Tab leaves -20.
        EXPECT_EQ(e.button_result, c.value) << c.enable;
    }
}

TEST(InputCommands, Isskip)
{
    struct Case {
        bool automode, skip;
        int value;
    };
    // All four combinations are covered. With both modes on the answer is 2, so automatic mode
    // takes precedence and the values are not added up to 3.
    for (const Case c : {Case{false, false, 0}, Case{false, true, 1}, Case{true, false, 2}, Case{true, true, 2}}) {
        EngineHarness h(game("isskip %1\n"));
        ASSERT_TRUE(h.ready());
        h.engine().automode = c.automode;
        h.engine().skip_mode = c.skip;
        h.start();
        ASSERT_TRUE(h.runUntil([&] { return parked(h); }));
        EXPECT_EQ(h.var(1), c.value) << "automode " << c.automode << " skip " << c.skip;
    }
}

TEST(InputCommands, IsfullAndIspage)
{
    struct Case {
        bool fullscreen;
        int wait_state;
        int full, page;
    };
    // ispage holds only for a page wait that did not end its line.
    for (const Case c : {Case{false, 0, 0, 0}, Case{true, 2, 1, 1}, Case{false, 1, 0, 0}, Case{false, 5, 0, 0}}) {
        EngineHarness h(game("isfull %1\nispage %2\n"));
        ASSERT_TRUE(h.ready());
        // Both states are written into the engine directly, so the script needs neither a real
        // switch to full screen nor any text. Of the wait states tried, 2 gives 1 for ispage,
        // while 0, 1 and 5 give 0.
        h.engine().fullscreen_mode = c.fullscreen;
        h.engine().textgosub_wait_state = c.wait_state;
        h.start();
        ASSERT_TRUE(h.runUntil([&] { return parked(h); }));
        EXPECT_EQ(h.var(1), c.full);
        EXPECT_EQ(h.var(2), c.page) << "wait state " << c.wait_state;
    }
}

TEST(InputCommands, IsdownTellsAPressFromARelease)
{
    EngineHarness h(game("click\nisdown %1\nclick\nisdown %2\n"));
    ASSERT_TRUE(h.ready());
    TovraneLabel& e = h.engine();
    // With this set, pressing the button is enough to end the first click, so the script can run
    // isdown while the press is the latest button event. The second click ends on the release, and
    // isdown then gives 0.
    e.btndown_flag = true;
    h.start();
    ASSERT_TRUE(h.runUntil([&] { return e.wait_flags == EV_INPUT; }));
    h.push(mouseButtonEvent(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT));
    // Wait for the second click before sending the release, so that the first isdown has already
    // stored its answer.
    ASSERT_TRUE(h.runUntil([&] { return e.current_line == 3 && e.wait_flags == EV_INPUT; }));
    h.push(mouseButtonEvent(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT));
    ASSERT_TRUE(h.runUntil([&] { return parked(h); }));
    EXPECT_EQ(h.var(1), 1);
    EXPECT_EQ(h.var(2), 0);
}

TEST(InputCommands, GetmouseposReportsScriptCoordinates)
{
    EngineHarness h(game("click\ngetmousepos %1,%2\nclick\ngetmousepos %3,%4\n"));
    ASSERT_TRUE(h.ready());
    TovraneLabel& e = h.engine();
    // The expected numbers depend on this ratio: a screen position is doubled for the script, so
    // 30,41 becomes 60,82 and 300,7 becomes 600,14.
    ASSERT_EQ(e.screen_ratio2, 2 * e.screen_ratio1) << "a game written for 640 x 480";
    h.start();
    ASSERT_TRUE(h.runUntil([&] { return e.wait_flags == EV_INPUT; }));
    h.push(mouseButtonEvent(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, 30, 41));
    ASSERT_TRUE(h.runUntil([&] { return e.current_line == 3 && e.wait_flags == EV_INPUT; }));
    SDL_Event motion{};
    motion.type = SDL_MOUSEMOTION;
    motion.motion.x = 300;
    motion.motion.y = 7;
    h.push(motion);
    // Return carries no position, so the second reading can only come from the motion event pushed
    // before it. The motion alone does not end the click.
    h.push(keyEvent(SDL_KEYUP, SDLK_RETURN));
    ASSERT_TRUE(h.runUntil([&] { return parked(h); }));
    EXPECT_EQ(h.var(1), 60);
    EXPECT_EQ(h.var(2), 82);
    EXPECT_EQ(h.var(3), 600);
    EXPECT_EQ(h.var(4), 14);
}

TEST(InputCommands, MovemousecursorWarpsThePointerInScreenPixels)
{
    // The short wait lets the engine take in the new pointer position before getmousepos reads it.
    // The command takes screen pixels while the query answers in script coordinates, so 30,40
    // comes back as 60,80.
    EngineHarness h(game("movemousecursor 30,40\nwait 100\ngetmousepos %1,%2\n"));
    ASSERT_TRUE(h.ready());
    h.start();
    ASSERT_TRUE(h.runUntil([&] { return parked(h); }));
    EXPECT_EQ(h.var(1), 60) << "30 screen pixels in a game written for 640 x 480";
    EXPECT_EQ(h.var(2), 80);
}

TEST(InputCommands, GetcursorposIsThePenWithoutTheRubyRoom)
{
    for (bool ruby : {false, true}) {
        EngineHarness h(game("locate 2,1\ngetcursorpos %1,%2\n"));
        ASSERT_TRUE(h.ready());
        TovraneLabel& e = h.engine();
        e.sentence_font.setRubyOnFlag(ruby);
        h.start();
        ASSERT_TRUE(h.runUntil([&] { return parked(h); }));
        // Makes sure the ruby case really has an offset to leave out. The expected position is the
        // same in both rounds: 21 + 52 = 73 across and 16 + 28 = 44 down.
        ASSERT_EQ(e.sentence_font.ruby_offset[1] != 0, ruby);
        // The default area: corner (21, 16), pitch 26 x 28.
        EXPECT_EQ(h.var(1), 21 + 2 * 26) << "ruby " << ruby;
        EXPECT_EQ(h.var(2), 16 + 1 * 28);
    }
}

TEST(InputCommands, TheTrapSendsTheScriptToItsLabel)
{
    struct Case {
        const char* command;
        SDL_Event event;
        bool fires;
    };
    const Case cases[] = {
        {"trap", mouseButtonEvent(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT), true},
        {"trap", keyEvent(SDL_KEYUP, SDLK_SPACE), true},
        {"trap", keyEvent(SDL_KEYUP, SDLK_KP_ENTER), true},
        {"trap", mouseButtonEvent(SDL_MOUSEBUTTONUP, SDL_BUTTON_RIGHT), false},
        {"lr_trap", mouseButtonEvent(SDL_MOUSEBUTTONUP, SDL_BUTTON_RIGHT), true},
        {"lr_trap", keyEvent(SDL_KEYUP, SDLK_ESCAPE), true},
    };
    for (const Case& c : cases) {
        // A long timed wait that the trap abandons.
        EngineHarness h(game(std::string(c.command) + " *caught\nmov %1,1\nwait 100000\nmov %2,1\n",
                             "*caught\nmov %3,1\nwait 1000000\n"));
        ASSERT_TRUE(h.ready());
        TovraneLabel& e = h.engine();
        h.start();
        // %1 is set on the line after the trap command, so from here on the trap is armed and the
        // event cannot arrive too early.
        ASSERT_TRUE(h.runUntil([&] { return h.var(1) == 1; }));
        // The mode tells the two commands apart, 1 for trap and 3 for lr_trap, and the label is
        // stored without its star.
        EXPECT_EQ(e.trap_mode, std::string(c.command) == "trap" ? 1 : 3);
        EXPECT_EQ(e.trap_label, "caught");
        h.push(c.event);
        // The result is ignored because the right button under plain trap must not fire; that case
        // uses up the limit and is judged by %3 below.
        h.runUntil([&] { return h.var(3) == 1; }, 300);
        EXPECT_EQ(h.var(3), c.fires ? 1 : 0) << c.command;
        // %2 comes after the long wait, so it stays 0 whether the trap jumped away or the script
        // is still waiting.
        EXPECT_EQ(h.var(2), 0) << "the wait is never finished";
        if (c.fires) {
            EXPECT_EQ(e.trap_mode, 0) << "a trap fires once";
            EXPECT_EQ(e.current_label_info.name, "caught");
        }
    }
}

TEST(InputCommands, TrapOffAndAnInvalidLabelLeaveTheClickToTheWait)
{
    // Each line arms a trap and then cancels it after the colon. The word off works in either
    // case, and a label without its star or a star without a name also leaves no trap armed.
    for (const char* off : {"trap *caught:trap off", "lr_trap *caught:lr_trap OFF", "trap *caught:trap caught",
                            "trap *caught:trap *"}) {
        EngineHarness h(game(std::string(off) + "\nclick\nmov %2,1\n", "*caught\nmov %3,1\nwait 1000000\n"));
        ASSERT_TRUE(h.ready());
        TovraneLabel& e = h.engine();
        h.start();
        ASSERT_TRUE(h.runUntil([&] { return e.wait_flags == EV_INPUT; }));
        EXPECT_EQ(e.trap_mode, 0) << off;
        // With no trap left, the click goes to the click command: %2 is set on the next line and
        // %3, behind the label, stays 0.
        h.push(mouseButtonEvent(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT));
        ASSERT_TRUE(h.runUntil([&] { return parked(h); })) << off;
        EXPECT_EQ(h.var(2), 1);
        EXPECT_EQ(h.var(3), 0);
    }
}

TEST(InputCommands, ATrapLabelWithoutItsStarIsReported)
{
    ScriptRun run = runScript("*start\ntrap nostar\nend\n");
    // The bad label is reported but is not fatal, so the script carries on to its end and exits
    // normally.
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_NE(run.output.find("trapCommand: [nostar] is not supported\n"), std::string::npos) << run.output;
}

TEST(InputCommands, InputSetsTheDefaultText)
{
    struct Case {
        const char* line;
        const char* next;  // what follows must still be read as the next command
    };
    const Case cases[] = {
        {"input $7,\"Name?\",\"Taro\",10,2", "mov %1,5"},
        {"input $7,\"Name?\",\"Taro\",10,2,100,120,300,40", "mov %1,5"},
    };
    for (const Case& c : cases) {
        // Nobody types anything here, so $7 receives the third argument. The second case adds four
        // more numbers; %1 becoming 5 shows that they were all consumed and not left in front of
        // the next command.
        ScriptRun run = runScript(std::string("*start\n") + c.line + "\n" + c.next + "\nend\n");
        EXPECT_EQ(run.exit_status, 0) << run.output;
        EXPECT_EQ(run.text(7), "Taro") << c.line;
        EXPECT_EQ(run.var(1), 5) << c.line;
        EXPECT_NE(run.output.find("*** inputCommand(): $7 is set to the default value: Taro\n"), std::string::npos)
            << run.output;
    }
}

TEST(InputCommands, InputWithoutAStringVariableIsFatal)
{
    ScriptRun run = runScript("*start\ninput %7,\"Name?\",\"Taro\",10,2\nend\n");
    // A numeric variable as the target stops the program with status 255, unlike the trap label
    // above, which is only reported.
    EXPECT_EQ(run.exit_status, 255);
    EXPECT_NE(run.output.find("input: no string variable."), std::string::npos) << run.output;
}

TEST(InputCommands, QueriesIntoAStringVariableAreFatal)
{
    // The mirror case: isskip needs a numeric variable to store its answer, and a string variable
    // ends the run.
    ScriptRun run = runScript("*start\nisskip $1\nend\n");
    EXPECT_EQ(run.exit_status, 255);
    EXPECT_NE(run.output.find("no variables"), std::string::npos) << run.output;
}

TEST(WaitCommands, WaittimerOfTheLowestNumberIsOverAtOnce)
{
    // The time already past the mark was added to the number without room for it.
    EngineHarness h(game("resettimer\nwaittimer -2147483648\n"));
    ASSERT_TRUE(h.ready());
    h.start();
    EXPECT_TRUE(h.runUntil([&] { return parked(h); }, 2000));
}
