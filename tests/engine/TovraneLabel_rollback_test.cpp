// Rollback, quick save and quick load in the engine: stepping back through pages and going on
// from there, the limits of the history, where the keys do nothing, the lookback's Return, a choice
// taken again, and the overwrite question.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <utime.h>

#include <ctime>

#include "engine/SystemMenuTestSupport.h"
#include "sound/SoundFixtures.h"

namespace {

using text_test::A;
using text_test::B;

const char* const COLOURS[] = {"#FF0000", "#00FF00", "#0000FF", "#FFFF00", "#00FFFF"};

// One page: its background, %1 counting pages, %250 (global) counting pages shown, its music.
std::string page(int n)
{
    return "bg \"" + std::string(COLOURS[(n - 1) % 5]) + "\",1\nadd %1,1\nadd %250,1\nbgm \"m" +
           std::to_string((n - 1) % 5 + 1) + ".wav\"\n" + A() + B() + "\\\n";
}

std::string fivePages(const std::string& define = "")
{
    std::string body;
    for (int n = 1; n <= 5; ++n)
        body += page(n);
    return "*define\nglobalon\nrmenu \"Save\",save,\"Load\",load\n" + define + "game\n*start\n" + body +
           "wait 1000000\n";
}

bool inPageWait(TovraneLabel& e)
{
    return !e.in_system_call && e.clickstr_state == 2 && (e.wait_flags & ~EV_TIMER) == (EV_TEXT | EV_INPUT);
}

void putMusic(EngineHarness& h)
{
    for (int n = 1; n <= 5; ++n)
        h.game().write("m" + std::to_string(n) + ".wav", makeWaveMs(200));
}

void key(EngineHarness& h, SDLKey key)
{
    h.push(keyEvent(SDL_KEYDOWN, key));
    h.push(keyEvent(SDL_KEYUP, key));
}

// Clicks on to the page wait of page `n` (%1 = n).
bool clickToPage(EngineHarness& h, int n)
{
    TovraneLabel& e = h.engine();
    while (h.var(1) < n || !inPageWait(e)) {
        if (!h.runUntil([&] { return inPageWait(e); }))
            return false;
        if (h.var(1) >= n)
            break;
        h.push(mouseButtonEvent(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT));
        const int before = h.var(1);
        if (!h.runUntil([&] { return h.var(1) > before; }))
            return false;
    }
    return h.var(1) == n;
}

// Presses `key` and waits for the page wait of page `n`.
bool keyToPage(EngineHarness& h, SDLKey k, int n)
{
    key(h, k);
    return h.runUntil([&] { return h.var(1) == n && inPageWait(h.engine()); });
}

// Starts the game, with its music files, and clicks on to page `n`.
bool startAt(EngineHarness& h, int n)
{
    putMusic(h);
    h.start();
    return clickToPage(h, n);
}

std::string music(const TovraneLabel& e)
{
    return e.wave_file_name.value_or(e.music_file_name.value_or(""));
}

}  // namespace

TEST(Rollback, BackspaceAndPageUpStepBackAPageAndTheGameGoesOnFromThere)
{
    EngineHarness h(fivePages());
    ASSERT_TRUE(h.ready());
    TovraneLabel& e = h.engine();
    ASSERT_TRUE(startAt(h, 5));
    EXPECT_EQ(h.var(250), 5);

    ASSERT_TRUE(keyToPage(h, SDLK_BACKSPACE, 4));
    ASSERT_TRUE(keyToPage(h, SDLK_PAGEUP, 3));
    EXPECT_EQ(e.bg_layer.source_name.value_or(""), "#0000FF");
    EXPECT_EQ(music(e), "m3.wav");
    EXPECT_EQ(composedRed(e, 2, 2), 0);
    // The global variables are the player's, not the page's: the count of pages shown stays.
    EXPECT_EQ(h.var(250), 5);

    // Going on runs the script again from page 3.
    ASSERT_TRUE(clickToPage(h, 4));
    EXPECT_EQ(e.bg_layer.source_name.value_or(""), "#FFFF00");
    EXPECT_EQ(music(e), "m4.wav");
    EXPECT_EQ(h.var(250), 6);
    // And back again, as often as the player likes.
    ASSERT_TRUE(keyToPage(h, SDLK_BACKSPACE, 3));
    ASSERT_TRUE(keyToPage(h, SDLK_BACKSPACE, 2));
    ASSERT_TRUE(keyToPage(h, SDLK_BACKSPACE, 1));
    EXPECT_EQ(e.bg_layer.source_name.value_or(""), "#FF0000");
}

TEST(Rollback, NothingHappensWhereItMustNot)
{
    struct Case {
        const char* name;
        std::function<void(TovraneLabel&)> configure;
        std::string define;
        int page;  // where the game waits when Backspace is pressed
    };
    const Case cases[] = {
        {"--no-rollback", [](TovraneLabel& e) { e.disableRollback(); }, "", 3},
        {"on the first page", [](TovraneLabel&) {}, "", 1},
    };
    for (const Case& c : cases) {
        EngineHarness h(fivePages(c.define), c.configure);
        ASSERT_TRUE(h.ready()) << c.name;
        ASSERT_TRUE(startAt(h, c.page)) << c.name;
        key(h, SDLK_BACKSPACE);
        h.runFor(300);
        EXPECT_EQ(h.var(1), c.page) << c.name;
        EXPECT_TRUE(inPageWait(h.engine())) << c.name;
    }
}

TEST(Rollback, NothingHappensDuringATransition)
{
    // Page 3 begins with a fade of ten seconds; the key comes while it runs.
    std::string body = page(1) + page(2) + "bg \"#FFFFFF\",2\nadd %1,1\n" + A() + "\\\n";
    EngineHarness h("*define\neffect 2,10,10000\ngame\n*start\n" + body + "wait 1000000\n");
    ASSERT_TRUE(h.ready());
    TovraneLabel& e = h.engine();
    ASSERT_TRUE(startAt(h, 2));
    h.push(mouseButtonEvent(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT));
    ASSERT_TRUE(h.runUntil([&] { return (e.wait_flags & EV_EFFECT) != 0; }));
    key(h, SDLK_BACKSPACE);
    h.runFor(300);
    EXPECT_NE(e.wait_flags & EV_EFFECT, 0u);
    EXPECT_EQ(e.system_call_request, 0);
    EXPECT_EQ(h.var(1), 2);
    EXPECT_EQ(e.bg_layer.source_name.value_or(""), "#FFFFFF");
}

TEST(Rollback, TheRightClickMenuAndTheScriptsOwnPageUpKeepTheirKeys)
{
    EngineHarness h(fivePages());
    ASSERT_TRUE(h.ready());
    TovraneLabel& e = h.engine();
    ASSERT_TRUE(startAt(h, 3));
    rightClick(h);
    ASSERT_TRUE(h.runUntil([&] { return inSystemScreen(e, SYSTEM_CALL_MENU); }));
    key(h, SDLK_BACKSPACE);
    h.runFor(300);
    EXPECT_TRUE(inSystemScreen(e, SYSTEM_CALL_MENU));
    EXPECT_EQ(h.var(1), 3);
    rightClick(h);
    ASSERT_TRUE(h.runUntil([&] { return inPageWait(e); }));

    // A script that reads Page Up gets it: here it ends the wait, and the game goes on.
    e.getpageup_flag = true;
    ASSERT_TRUE(keyToPage(h, SDLK_PAGEUP, 4));
    e.getpageup_flag = false;
    ASSERT_TRUE(keyToPage(h, SDLK_PAGEUP, 3));
}

TEST(Rollback, KeepsAtMostAHundredPages)
{
    const std::string script = "*define\ngame\n*start\nfor %2=1 to 105\nadd %1,1\n" + A() + B() +
                               "\\\nnext\nwait 1000000\n";
    EngineHarness h(script);
    ASSERT_TRUE(h.ready());
    TovraneLabel& e = h.engine();
    ASSERT_TRUE(startAt(h, 105));
    EXPECT_EQ(e.rollback_history.pages(), 100u);
    for (int n = 104; n >= 6; --n)
        ASSERT_TRUE(keyToPage(h, SDLK_BACKSPACE, n)) << n;
    key(h, SDLK_BACKSPACE);
    h.runFor(300);
    EXPECT_EQ(h.var(1), 6);
}

TEST(Rollback, SaveoffIsABarrier)
{
    std::string body;
    for (int n = 1; n <= 5; ++n)
        body += (n == 3 ? "saveoff\n" : n == 4 ? "saveon\n" : "") + page(n);
    EngineHarness h("*define\ngame\n*start\n" + body + "wait 1000000\n");
    ASSERT_TRUE(h.ready());
    ASSERT_TRUE(startAt(h, 5));
    ASSERT_TRUE(keyToPage(h, SDLK_BACKSPACE, 4));
    key(h, SDLK_BACKSPACE);
    h.runFor(300);
    EXPECT_EQ(h.var(1), 4);
}

TEST(Rollback, ReturnInTheLookbackGoesBackToThePageItShows)
{
    EngineHarness h(fivePages());
    ASSERT_TRUE(h.ready());
    TovraneLabel& e = h.engine();
    ASSERT_TRUE(startAt(h, 5));
    key(h, SDLK_l);
    ASSERT_TRUE(h.runUntil([&] { return inSystemScreen(e, SYSTEM_CALL_LOOKBACK); }));
    key(h, SDLK_l);
    h.runFor(200);
    ASSERT_TRUE(inSystemScreen(e, SYSTEM_CALL_LOOKBACK));
    ASSERT_TRUE(keyToPage(h, SDLK_RETURN, 3));
    EXPECT_EQ(e.bg_layer.source_name.value_or(""), "#0000FF");
    EXPECT_FALSE(e.in_system_call);
}

TEST(Rollback, AChoiceRolledBackPastCanBeTakenDifferently)
{
    // %3 records the branch taken; %251 (global) counts how often the first one was.
    const std::string script = "*define\nglobalon\ngame\n*start\nadd %1,1\n" + A() + "\\\n" +
                               "select \"One\",*one,\"Two\",*two\n*one\nmov %3,1\nadd %251,1\ngoto *after\n"
                               "*two\nmov %3,2\n*after\nadd %1,1\n" + B() + "\\\nwait 1000000\n";
    EngineHarness h(script);
    ASSERT_TRUE(h.ready());
    TovraneLabel& e = h.engine();
    ASSERT_TRUE(startAt(h, 1));
    h.push(mouseButtonEvent(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT));
    ASSERT_TRUE(runToButtonWait(h));
    ASSERT_TRUE(clickButton(h, 1));
    ASSERT_TRUE(h.runUntil([&] { return h.var(1) == 2 && inPageWait(e); }));
    EXPECT_EQ(h.var(3), 1);

    key(h, SDLK_BACKSPACE);
    ASSERT_TRUE(runToButtonWait(h));
    EXPECT_EQ(h.var(1), 1);
    EXPECT_EQ(h.var(3), 0);
    ASSERT_TRUE(clickButton(h, 2));
    ASSERT_TRUE(h.runUntil([&] { return h.var(1) == 2 && inPageWait(e); }));
    EXPECT_EQ(h.var(3), 2);
    EXPECT_EQ(h.var(251), 1);
}

TEST(QuickSave, F5SavesBesideTheSlotsAndF9LoadsIt)
{
    EngineHarness h(fivePages());
    ASSERT_TRUE(h.ready());
    TovraneLabel& e = h.engine();
    ASSERT_TRUE(startAt(h, 2));
    // Nothing to load yet: the game goes on untouched.
    key(h, SDLK_F9);
    h.runFor(300);
    EXPECT_TRUE(inPageWait(e));
    EXPECT_EQ(h.var(1), 2);

    key(h, SDLK_F5);
    ASSERT_TRUE(h.runUntil([&] { return h.game().exists("quick.dat") && inPageWait(e); }));
    EXPECT_EQ(h.game().read("quick.dat").substr(0, 3), "TVR");
    EXPECT_EQ(h.game().read("quick.line"), A() + B() + "\n");
    EXPECT_TRUE(h.game().exists("quick.png"));
    EXPECT_FALSE(h.game().exists("save1.dat"));

    ASSERT_TRUE(clickToPage(h, 4));
    ASSERT_TRUE(keyToPage(h, SDLK_F9, 2));
    EXPECT_EQ(e.bg_layer.source_name.value_or(""), "#00FF00");
    EXPECT_EQ(music(e), "m2.wav");
    // A load ends the way back: nothing before the loaded page.
    key(h, SDLK_BACKSPACE);
    h.runFor(300);
    EXPECT_EQ(h.var(1), 2);
}

TEST(QuickSave, TheFunctionKeysBelongToAScriptThatReadsThem)
{
    EngineHarness h(fivePages());
    ASSERT_TRUE(h.ready());
    TovraneLabel& e = h.engine();
    ASSERT_TRUE(startAt(h, 2));
    e.getfunction_flag = true;
    key(h, SDLK_F5);
    h.runFor(300);
    EXPECT_FALSE(h.game().exists("quick.dat"));
}

TEST(SaveMenu, SavingOverAUsedSlotNamesItsDate)
{
    struct Case {
        EncodingKind kind;
        std::string question;  // slot 3 of "Slot", saved on 1/3 at 21:05
    };
    const Case table[] = {
        {EncodingKind::OneByte, "`Overwrite Slot3 of 1/3 21:05?"},
        {EncodingKind::ShiftJis, "Slot\x82\x52\x81i\x82\x50\x81^\x82\x52\x81@\x82\x51\x82\x50\x81" "F\x82\x4F\x82\x54\x81j"
                                 "\x82\xF0\x8F\xE3\x8F\x91\x82\xAB\x81H"},
        {EncodingKind::Korean, "`Slot\xA3\xB3(\xA3\xB1/\xA3\xB3 \xA3\xB2\xA3\xB1:\xA3\xB0\xA3\xB5)"
                               "\xBF\xA1 \xB5\xA4\xBE\xEE\xBE\xB5\xB1\xEE\xBF\xE4?"},
    };
    EngineHarness h(buttonGame("mov %3,1\n", "savenumber 3\nsavename \"<S>\",\"<L>\",\"Slot\"\n"));
    ASSERT_TRUE(h.ready());
    TovraneLabel& e = h.engine();
    h.start();
    ASSERT_TRUE(h.runUntil([&] { return h.var(3) == 1; }));
    h.game().write("save3.dat", "TVR");
    struct tm local {};
    local.tm_year = 126;
    local.tm_mon = 0;
    local.tm_mday = 3;
    local.tm_hour = 21;
    local.tm_min = 5;
    local.tm_isdst = -1;
    const time_t when = mktime(&local);
    const struct utimbuf times = {when, when};
    ASSERT_EQ(utime((h.game().path() / "save3.dat").c_str(), &times), 0);

    e.yesno_slot = 3;
    e.yesno_caller = SYSTEM_CALL_SAVE;
    for (const Case& c : table)
        if (c.kind == buildEncoding().kind)
            EXPECT_EQ(e.yesNoMessage(), c.question);
    // An empty slot keeps the plain question; loading is asked as before.
    e.yesno_slot = 2;
    EXPECT_EQ(e.yesNoMessage().find("Overwrite"), std::string::npos);
    e.yesno_slot = 3;
    e.yesno_caller = SYSTEM_CALL_LOAD;
    EXPECT_EQ(e.yesNoMessage().find("Overwrite"), std::string::npos);
}
