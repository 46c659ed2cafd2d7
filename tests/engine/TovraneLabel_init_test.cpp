// The engine's start-up state, its two resets and the end of the define section, in-process.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>

#include "engine/EventWait.h"
#include "support/EngineHarness.h"
#include "support/ScriptRunner.h"

namespace {

// Checks the engine's state just after set-up, after each kind of reset, and when a quit signal
// cuts start-up short. Most tests build an engine through the harness and read its fields
// directly; those that never call start() see it before any script command has run. The script
// made here leaves the define section, sets %1 to 1 and then sits in a long wait, so %1 == 1 tells
// a test that the game section is running. The define text passed in must end with a newline, or
// its last command would run into "game".
std::string game(const std::string& define_body = "")
{
    return "*define\n" + define_body + "game\n*start\nmov %1,1\nwait 1000000\n";
}

}  // namespace

TEST(EngineInit, StartsWithTheDefaultTextWindowAndScreenSurfaces)
{
    EngineHarness h(game());
    ASSERT_TRUE(h.ready());
    TovraneLabel& e = h.engine();
    ASSERT_NE(e.screen_surface, nullptr);
    EXPECT_EQ(e.screen_surface->w, 320);
    EXPECT_EQ(e.screen_surface->h, 240);
    EXPECT_EQ(e.screen_surface->format->BitsPerPixel, 16);
    for (SDL_Surface* surface : {e.accumulation_surface.get(), e.effect_src_surface.get(), e.effect_dst_surface.get()}) {
        ASSERT_NE(surface, nullptr);
        EXPECT_EQ(surface->w, 320);
        EXPECT_EQ(surface->h, 240);
    }
    EXPECT_EQ(e.wm_title, "Tovrane");
    EXPECT_EQ(e.sentence_font.font_size, (FontInfo::Pair{26, 26}));
    EXPECT_EQ(e.sentence_font.top_left, (FontInfo::Pair{21, 16}));
    EXPECT_EQ(e.sentence_font.grid, (FontInfo::Pair{23, 16}));
    EXPECT_EQ(e.sentence_font.pitch, (FontInfo::Pair{26, 28}));
    EXPECT_EQ(e.sentence_font.char_wait, 20);
    // One more than the 320 by 240 screen in each direction, so this is not simply the surface
    // size.
    EXPECT_EQ(e.sentence_window_layer.area_rect.w, 321);
    EXPECT_EQ(e.sentence_window_layer.area_rect.h, 241);
    EXPECT_EQ(e.wait_flags, EV_IDLE);
    EXPECT_EQ(e.remaining_time, -1);
    EXPECT_EQ(e.automode_time, 3000);
    EXPECT_EQ(e.character_order, (std::array<int, 3>{2, 1, 0}));
    EXPECT_EQ(e.current_mode, DEFINE_MODE);
}

TEST(EngineInit, GameMakesTheTextPageRingAndEndsTheDefineSection)
{
    struct Case {
        const char* define;
        size_t pages;
    };
    // A limit of 0 still gives one page, so the ring is never empty and the pointers to
    // text_pages[0] below have something to point at.
    const Case cases[] = {{"", 17}, {"maxkaisoupage 3\n", 3}, {"maxkaisoupage 0\n", 1}};
    for (const Case& c : cases) {
        EngineHarness h(game(c.define));
        ASSERT_TRUE(h.ready());
        h.start();
        ASSERT_TRUE(h.runUntil([&] { return h.var(1) == 1; })) << c.define;
        TovraneLabel& e = h.engine();
        EXPECT_EQ(e.current_mode, NORMAL_MODE);
        ASSERT_EQ(e.text_pages.size(), c.pages) << c.define;
        EXPECT_EQ(e.current_text_page, &e.text_pages[0]);
        EXPECT_EQ(e.oldest_text_page, &e.text_pages[0]);
        EXPECT_EQ(e.lookback_page, &e.text_pages[0]);
        // Following next all the way round comes back to the first page, and previous undoes next.
        TextBuffer* page = &e.text_pages[0];
        // With a single page, next and previous must both lead back to that same page.
        for (size_t i = 0; i < c.pages; ++i) {
            EXPECT_EQ(page->next->previous, page);
            page = page->next;
        }
        EXPECT_EQ(page, &e.text_pages[0]);
        // For the default grid of 23 columns by 16 rows, a row takes two units per column plus
        // one: 47 * 16 = 752.
        EXPECT_EQ(e.current_text_page->capacity(), (2 * 23 + 1) * 16);
        EXPECT_EQ(e.current_text_page->length, 0);
    }
}

TEST(EngineInit, TheGameLevelResetKeepsTheGlobalVariables)
{
    EngineHarness h(game());
    ASSERT_TRUE(h.ready());
    TovraneLabel& e = h.engine();
    // 199 and 200 sit on either side of the boundary: the reset clears the first and keeps the
    // second.
    e.script_h.setNumVariable(5, 50);
    e.script_h.setNumVariable(199, 1990);
    e.script_h.setNumVariable(200, 2000);
    e.script_h.setNumVariable(4095, 40950);
    // Each field gets a value unlike its start-up one, so the checks below fail if the reset skips
    // it.
    e.skip_mode = true;
    e.trap_mode = 3;
    e.trap_label = "somewhere";
    e.character_order = {0, 1, 2};
    e.resetSub();
    EXPECT_EQ(h.var(5), 0);
    EXPECT_EQ(h.var(199), 0);
    EXPECT_EQ(h.var(200), 2000);
    EXPECT_EQ(h.var(4095), 40950);
    EXPECT_FALSE(e.skip_mode);
    EXPECT_EQ(e.trap_mode, 0);
    EXPECT_FALSE(e.trap_label.has_value());
    EXPECT_EQ(e.character_order, (std::array<int, 3>{2, 1, 0}));
    EXPECT_EQ(e.dirty_rect.bounding_box.w, 320);
    EXPECT_EQ(e.dirty_rect.bounding_box.h, 240);
}

TEST(EngineInit, DeletingButtonsAndChoicesEmptiesTheLists)
{
    EngineHarness h(game());
    ASSERT_TRUE(h.ready());
    TovraneLabel& e = h.engine();
    // A long list is freed without deep recursion.
    for (int i = 0; i < 100000; ++i) {
        auto button = std::make_unique<ButtonLink>();
        button->no = i;
        // The new button takes over the old chain before the root takes the button; the other way
        // round, the assignment to the root would destroy the chain.
        button->next = std::move(e.root_button_link.next);
        e.root_button_link.next = std::move(button);
    }
    // This plain pointer owns nothing, so it must be cleared with the list or it would point at a
    // freed button.
    e.current_over_link = e.root_button_link.next.get();
    e.exbtn_d_button_link.exbtn_ctl = "P1";
    e.select_links.push_back({"first", "a"});
    e.deleteButtonLink();
    e.deleteSelectLink();
    EXPECT_EQ(e.root_button_link.next, nullptr);
    EXPECT_EQ(e.current_over_link, nullptr);
    EXPECT_FALSE(e.exbtn_d_button_link.exbtn_ctl.has_value());
    EXPECT_TRUE(e.select_links.empty());
}

TEST(EngineInit, DisableGetButtonFlagClearsEveryGetKeyFlag)
{
    EngineHarness h(game());
    ASSERT_TRUE(h.ready());
    TovraneLabel& e = h.engine();
    // The list is kept by hand: a get-key flag added to the engine is checked only once it is
    // added here.
    bool TovraneLabel::*const flags[] = {
        &TovraneLabel::btndown_flag,    &TovraneLabel::spclclk_flag,    &TovraneLabel::getzxc_flag,
        &TovraneLabel::gettab_flag,     &TovraneLabel::getpageup_flag,  &TovraneLabel::getpage_flag,
        &TovraneLabel::getinsert_flag,  &TovraneLabel::getfunction_flag, &TovraneLabel::getenter_flag,
        &TovraneLabel::getcursor_flag,
    };
    for (auto flag : flags)
        e.*flag = true;
    e.disableGetButtonFlag();
    for (auto flag : flags)
        EXPECT_FALSE(e.*flag);
}

TEST(EngineInit, AQuitSignalDuringStartUpEndsItWithoutTouchingThePreferences)
{
    TempDir game;
    // The local directory hides the helper game(), so the script is written out in full.
    game.write("0.txt", "*define\nglobalon\ngame\n*start\nend\n");
    const std::string preferences = "the player's own settings";
    game.write("envdata", preferences);
    // A child process is needed because the quit ends the whole process with status 0 instead of
    // returning from init().
    ChildRun run = runInChild([&] {
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        TovraneLabel engine;
        engine.setArchivePath(game.str());
        engine.setFontFile(encodingFontPath());
        // The signal is already pending when the script has been read.
        installQuitSignals();
        // The handlers must be in place first, as the default action of SIGTERM would kill the
        // child and it would have no exit status of 0.
        raise(SIGTERM);
        int status = engine.init();
        // Reached only if init() returns, so the parent looks for this text to prove that it did
        // not.
        printf("init returned %d\n", status);
    });
    EXPECT_EQ(run.exit_status, 0) << run.output;
    EXPECT_EQ(run.output.find("init returned"), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("Display:"), std::string::npos) << "SDL is not started: " << run.output;
    EXPECT_EQ(game.read("envdata"), preferences);
    EXPECT_FALSE(game.exists("gloval.sav"));
}
