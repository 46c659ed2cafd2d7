// System calls from the player and from the script: the right-click menu, its items, the yes/no
// dialog, window erase, skip and automode, reset and end, and the interrupted wait going on
// afterwards; the full-screen switch.
#include <gtest/gtest.h>

#include <filesystem>

#include "engine/SystemMenuTestSupport.h"
#include "graphics/ImageFiles.h"
#include "support/ScriptRunner.h"

namespace {

// The entry order fixes the button numbers the tests click: 1 is Skip, 2 Reset, 3 Automode. The
// trailing newline lets further definitions follow it.
const std::string RMENU = "rmenu \"Skip\",skip,\"Reset\",reset,\"Automode\",automode\n";

// White under the text window, then a click wait; %2 is set once the text has gone on.
std::string clickWaitBody()
{
    // The wait at "@" stands between the second and third character, so %2 stays 0 for as long as
    // the wait holds. The tests read a 0 as proof that opening or closing a menu did not use up
    // the click.
    return "bg \"#FFFFFF\",1\n" + wide(0) + wide(1) + "@" + wide(2) + "\nmov %2,1\n";
}

// Counts the pixels with any coverage at all, so 0 means the layer holds no text. Equal counts
// before and after a menu show that the page was drawn again.
int opaqueCells(const AnimationInfo& layer)
{
    int n = 0;
    for (uint8_t a : layer.alpha_plane)
        n += a != 0;
    return n;
}

// The yes and no texts of this program.
std::pair<std::string, std::string> yesNoTexts()
{
    // The pair is yes first, no second, as raw bytes in the encoding of the build. The Korean case
    // leaves the switch for the final return, so the function also ends in a return for any other
    // value.
    switch (buildEncoding().kind) {
    case EncodingKind::ShiftJis: return {"\x82\xCD\x82\xA2", "\x82\xA2\x82\xA2\x82\xA6"};
    case EncodingKind::OneByte: return {"Yes", "No"};
    case EncodingKind::Korean: break;
    }
    return {"\xBF\xB9", "\xBE\xC6\xB4\xCF\xBF\xC0"};
}

// The top left pixel of what is on the screen, to be held against composedPixel. Pixel 0 needs no
// pitch, but the surface must exist and be 16 bits deep.
uint16_t screenPixel(TovraneLabel& e)
{
    return static_cast<const uint16_t*>(e.screen_surface->pixels)[0];
}

uint16_t composedPixel(TovraneLabel& e)
{
    return static_cast<const uint16_t*>(e.accumulation_surface->pixels)[0];
}

uint16_t pixelAt(const SDL_Surface* s, int x, int y)
{
    // The pitch counts bytes and may include padding, so the row is stepped in bytes and only then
    // read as 16-bit pixels.
    return reinterpret_cast<const uint16_t*>(static_cast<const uint8_t*>(s->pixels) + y * s->pitch)[x];
}

// Solid pixels of `layer` (drawn at `x`, `y`) where `s` shows `beside`, what lies around the
// text, instead: text hidden under a layer drawn over it.
int hiddenTextPixels(const SDL_Surface* s, const AnimationInfo& layer, int x, int y, uint16_t beside)
{
    // Only pixels with alpha 255 count, because a partly covered one is blended and proves
    // nothing. The alpha plane is indexed by the image's width, which is its row length, not by
    // the width of the area. The layer must have an image, and the text's colour must differ from
    // `beside`, or visible text would count as hidden.
    int hidden = 0;
    for (int row = 0; row < layer.area_rect.h; ++row)
        for (int column = 0; column < layer.area_rect.w; ++column)
            if (layer.alpha_plane[static_cast<size_t>(row) * layer.image->w + column] == 255)
                hidden += pixelAt(s, x + column, y + row) == beside;
    return hidden;
}

}  // namespace

TEST(SystemMenu, RightClickShowsTheItemsCentredAndARightClickCloses)
{
    EngineHarness h(buttonGame(clickWaitBody(), RMENU));
    ASSERT_TRUE(h.ready());
    TovraneLabel& e = h.engine();
    h.start();
    ASSERT_TRUE(runToClickWait(h));
    // Taken while the text window tints the corner: the value the menu must brighten and its
    // closing must bring back exactly.
    const int tinted = composedRed(e, 0, 0);
    const int text_cells = opaqueCells(e.text_window_layer);
    ASSERT_GT(text_cells, 0);

    rightClick(h);
    ASSERT_TRUE(h.runUntil([&] { return inSystemScreen(e, 7); }));
    // The button list runs from the highest number to the lowest, so the texts come in reverse of
    // the menu entries.
    EXPECT_EQ(buttonTexts(e), (std::vector<std::string>{"Automode", "Reset", "Skip"}));
    // Five cells of 26 x 28 script pixels across, three lines down, in the middle of 640 x 480.
    for (int no = 1; no <= 3; ++no) {
        ButtonLink* b = findButton(e, no);
        ASSERT_TRUE(b);
        // In screen pixels the block is 65 x 42, half of 130 x 84. That puts x at 127 and the
        // three lines at y 99, 113 and 127.
        EXPECT_EQ(b->select_rect.x, (320 - 65) / 2) << no;
        EXPECT_EQ(b->select_rect.y, (240 - 42) / 2 + (no - 1) * 14) << no;
    }
    EXPECT_EQ(e.current_font, &e.menu_font);
    // The menu's lighter tint covers the screen and the game's text is gone meanwhile.
    EXPECT_GT(composedRed(e, 0, 0), tinted);
    // The items are drawn in layers of their own, so the text window layer is empty while the menu
    // shows.
    EXPECT_EQ(opaqueCells(e.text_window_layer), 0);

    // A click beside the items chooses nothing.
    clickAt(h, 5, 5);
    // There is no event to wait for when nothing should happen, so the engine gets a fixed time in
    // which it could react.
    h.runFor(100);
    EXPECT_TRUE(inSystemScreen(e, 7));
    EXPECT_EQ(countButtons(e), 3);

    rightClick(h);
    ASSERT_TRUE(h.runUntil([&] { return inTextClickWait(e); }));
    EXPECT_EQ(countButtons(e), 0);
    EXPECT_EQ(e.current_font, &e.sentence_font);
    EXPECT_EQ(composedRed(e, 0, 0), tinted);
    EXPECT_EQ(opaqueCells(e.text_window_layer), text_cells);
    // Still 0, so the right click that closed the menu was not also taken as the click the text
    // waits for.
    EXPECT_EQ(h.var(2), 0);
    // The click wait is still the one that was interrupted.
    h.push(mouseButtonEvent(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT));
    EXPECT_TRUE(h.runUntil([&] { return h.var(2) == 1; }));
}

TEST(SystemMenu, EscapeOpensAndClosesTheMenu)
{
    EngineHarness h(buttonGame(clickWaitBody(), RMENU));
    ASSERT_TRUE(h.ready());
    TovraneLabel& e = h.engine();
    h.start();
    ASSERT_TRUE(runToClickWait(h));
    h.push(keyEvent(SDL_KEYUP, SDLK_ESCAPE));
    ASSERT_TRUE(h.runUntil([&] { return inSystemScreen(e, 7); }));
    h.push(keyEvent(SDL_KEYUP, SDLK_ESCAPE));
    ASSERT_TRUE(h.runUntil([&] { return inTextClickWait(e); }));
    // Escape closed the menu without ending the click wait under it.
    EXPECT_EQ(h.var(2), 0);
}

TEST(SystemMenu, WhatARightClickOpensDependsOnRmodeAndTheMenuList)
{
    struct Case {
        const char* name;
        std::string define, before;
        int request;  // the screen that opens; 0 none
    };
    const Case cases[] = {
        {"menu", RMENU, "", 7},
        {"no menu entries: the window is erased", "", "", 6},
        {"rmode 0", RMENU, "rmode 0\n", 0},
    };
    for (const Case& c : cases) {
        EngineHarness h(buttonGame(c.before + clickWaitBody(), c.define));
        ASSERT_TRUE(h.ready()) << c.name;
        TovraneLabel& e = h.engine();
        h.start();
        ASSERT_TRUE(runToClickWait(h)) << c.name;
        rightClick(h);
        // With no screen expected, a fixed run stands in for waiting on a condition, and the click
        // wait must then be unchanged.
        if (c.request == 0) {
            h.runFor(150);
            EXPECT_FALSE(e.in_system_call) << c.name;
            EXPECT_TRUE(inTextClickWait(e)) << c.name;
        } else {
            EXPECT_TRUE(h.runUntil([&] { return inSystemScreen(e, c.request); })) << c.name;
        }
        // Holds for every case, even where nothing opens: a right click does not move the text on.
        EXPECT_EQ(h.var(2), 0) << c.name;
    }
}

TEST(SystemMenu, WindowEraseShowsThePictureUntilAClick)
{
    EngineHarness h(buttonGame(clickWaitBody(), "rmenu \"Erase\",windowerase\n"));
    ASSERT_TRUE(h.ready());
    TovraneLabel& e = h.engine();
    h.start();
    ASSERT_TRUE(runToClickWait(h));
    const int tinted = composedRed(e, 0, 0);
    rightClick(h);
    ASSERT_TRUE(h.runUntil([&] { return inSystemScreen(e, 7); }));
    ASSERT_TRUE(clickButton(h, 1));
    ASSERT_TRUE(h.runUntil([&] { return inSystemScreen(e, 6); }));
    EXPECT_EQ(e.display_mode, 0);
    // 16-bit pixels keep five bits of red, so full white can read as 248 instead of 255; the limit
    // leaves room for that.
    EXPECT_GE(composedRed(e, 0, 0), 240);  // the white background, untinted
    // Makes sure the tinted value lies well below the limit above, so that the check could tell a
    // tint that stayed on.
    EXPECT_LT(tinted, 200);

    h.push(mouseButtonEvent(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT));
    ASSERT_TRUE(h.runUntil([&] { return inTextClickWait(e); }));
    EXPECT_EQ(e.display_mode, 1);
    EXPECT_EQ(composedRed(e, 0, 0), tinted);
    EXPECT_EQ(h.var(2), 0);
}

// Each case starts a fresh engine, since the modes outlast the menu and would leak into the next
// case. Both flags are checked each time, so choosing one mode must leave the other off.
TEST(SystemMenu, SkipAndAutomodeFromTheMenuEndTheWaitAndSetTheirMode)
{
    struct Case {
        const char* name;
        int item;
        bool skip, automode;
    };
    const Case cases[] = {
        {"skip", 1, true, false},
        {"automode", 3, false, true},
    };
    for (const Case& c : cases) {
        EngineHarness h(buttonGame(clickWaitBody(), RMENU));
        ASSERT_TRUE(h.ready()) << c.name;
        TovraneLabel& e = h.engine();
        h.start();
        ASSERT_TRUE(runToClickWait(h)) << c.name;
        rightClick(h);
        ASSERT_TRUE(h.runUntil([&] { return inSystemScreen(e, 7); })) << c.name;
        ASSERT_TRUE(clickButton(h, c.item)) << c.name;
        // No click needed: the text goes on by itself.
        ASSERT_TRUE(h.runUntil([&] { return h.var(2) == 1; })) << c.name;
        EXPECT_FALSE(e.in_system_call) << c.name;
        EXPECT_EQ(e.skip_mode, c.skip) << c.name;
        EXPECT_EQ(e.automode, c.automode) << c.name;
    }
}

TEST(SystemMenu, ResetAsksFirstNoReturnsToTheMenuYesStartsAgain)
{
    // %250 lies above the global border: a reset keeps it and clears %1.
    const std::string body = "add %250,1\nmov %1,7\n" + clickWaitBody();
    EngineHarness h(buttonGame(body, RMENU));
    ASSERT_TRUE(h.ready());
    TovraneLabel& e = h.engine();
    h.start();
    ASSERT_TRUE(runToClickWait(h));
    ASSERT_EQ(h.var(250), 1);

    rightClick(h);
    ASSERT_TRUE(h.runUntil([&] { return inSystemScreen(e, 7); }));
    ASSERT_TRUE(clickButton(h, 2));
    ASSERT_TRUE(h.runUntil([&] { return inSystemScreen(e, 8); }));
    const auto [yes, no] = yesNoTexts();
    // The same reversed order as in the menu: button 2, no, comes before button 1, yes.
    EXPECT_EQ(buttonTexts(e), (std::vector<std::string>{no, yes}));
    EXPECT_GT(opaqueCells(e.text_window_layer), 0);  // the question

    ASSERT_TRUE(clickButton(h, 2));
    ASSERT_TRUE(h.runUntil([&] { return inSystemScreen(e, 7); }));
    // Answering no goes one screen back, not out to the game, and the three items are there again.
    // %250 is unchanged because the script has not run a second time.
    EXPECT_EQ(countButtons(e), 3);
    EXPECT_EQ(h.var(250), 1);

    ASSERT_TRUE(clickButton(h, 2));
    ASSERT_TRUE(h.runUntil([&] { return inSystemScreen(e, 8); }));
    ASSERT_TRUE(clickButton(h, 1));
    // The script adds to %250 before it writes its text, so the count alone would be met too
    // early; the second condition waits until the page is complete. A value of 2 means that the
    // old 1 was kept and the add ran once more.
    ASSERT_TRUE(h.runUntil([&] { return h.var(250) == 2 && inTextClickWait(e); }));
    EXPECT_EQ(h.var(1), 7);
    EXPECT_EQ(countButtons(e), 0);
    EXPECT_EQ(e.current_font, &e.sentence_font);
    // The new start shows its text on a fresh page.
    EXPECT_EQ(e.current_text_page, e.lookback_page);
    // Two characters of two bytes each stand before the "@". Text left over from before the reset
    // would make the page longer.
    EXPECT_EQ(e.current_text_page->length, 4);
}

TEST(SystemMenu, DialogLaysOutYesLeftOfNoUnderTheQuestion)
{
    EngineHarness h(buttonGame("systemcall end\n"));
    ASSERT_TRUE(h.ready());
    TovraneLabel& e = h.engine();
    h.start();
    ASSERT_TRUE(h.runUntil([&] { return inSystemScreen(e, 8); }));
    ButtonLink *yes = findButton(e, 1), *no = findButton(e, 2);
    // Both links are read through below, so a missing button has to stop the test here.
    ASSERT_TRUE(yes && no);
    EXPECT_EQ(yes->select_rect.y, no->select_rect.y);
    EXPECT_LT(yes->select_rect.x + yes->select_rect.w, no->select_rect.x);
    // The question's three lines are centred: the buttons are on the last one, below the middle.
    EXPECT_GT(yes->select_rect.y, 120);
    // The screen is 240 pixels high, so 120 is its middle and 160 the start of its lowest third.
    EXPECT_LT(yes->select_rect.y, 160);
    EXPECT_EQ(buttonTexts(e), (std::vector<std::string>{yesNoTexts().second, yesNoTexts().first}));
}

TEST(SystemMenu, ScriptSystemCallsGoOnAfterTheCommand)
{
    struct Case {
        const char* name;
        const char* call;
        // A positive answer is the number of the button to click, and -1 means a right click to
        // cancel.
        int answer;  // button clicked in the screen that opens; 0 = none opens
        bool skip, automode;
    };
    const Case cases[] = {
        {"reset answered no", "reset", 2, false, false},
        {"end answered no", "end", 2, false, false},
        {"menu cancelled", "rmenu", -1, false, false},
        {"save menu cancelled", "save", -1, false, false},
        {"load menu cancelled", "load", -1, false, false},
        {"skip", "skip", 0, true, false},
        {"automode", "automode", 0, false, true},
        {"lookback without history", "lookback", 0, false, false},
        {"a name that is no system call", "back", 0, false, false},
    };
    // The mov after the call runs only once the call is over, so %3 tells that the script went on.
    // The checks after it make sure that no request, button or unexpected mode is left behind.
    for (const Case& c : cases) {
        EngineHarness h(buttonGame(std::string("systemcall ") + c.call + "\nmov %3,1\n", RMENU));
        ASSERT_TRUE(h.ready()) << c.name;
        TovraneLabel& e = h.engine();
        h.start();
        if (c.answer != 0) {
            // The screen differs from case to case, so this waits for any system screen that has
            // begun to take button input.
            ASSERT_TRUE(h.runUntil([&] { return e.in_system_call && (e.wait_flags & EV_BUTTON); })) << c.name;
            if (c.answer > 0)
                ASSERT_TRUE(clickButton(h, c.answer)) << c.name;
            else
                rightClick(h);
        }
        ASSERT_TRUE(h.runUntil([&] { return h.var(3) == 1; })) << c.name;
        EXPECT_FALSE(e.in_system_call) << c.name;
        EXPECT_EQ(e.system_call_request, 0) << c.name;
        EXPECT_EQ(countButtons(e), 0) << c.name;
        EXPECT_EQ(e.skip_mode, c.skip) << c.name;
        EXPECT_EQ(e.automode, c.automode) << c.name;
    }
}

TEST(SystemMenu, TheSelectionGoesOnAfterTheMenu)
{
    EngineHarness h(buttonGame("selnum %3,\"One\",\"Two\"\nmov %2,1\n", RMENU));
    ASSERT_TRUE(h.ready());
    TovraneLabel& e = h.engine();
    h.start();
    ASSERT_TRUE(runToButtonWait(h));
    rightClick(h);
    ASSERT_TRUE(h.runUntil([&] { return inSystemScreen(e, 7); }));
    // The menu takes over the button list, so the selection's own links are gone until it is built
    // again on closing.
    EXPECT_TRUE(e.select_links.empty());
    EXPECT_EQ(countButtons(e), 3);
    rightClick(h);
    ASSERT_TRUE(h.runUntil([&] { return !e.in_system_call; }));
    // The timer bit may come and go with running timers, so it is masked out before the exact
    // comparison.
    EXPECT_EQ(e.wait_flags & ~EV_TIMER, static_cast<unsigned>(EV_BUTTON | EV_TEXT));
    EXPECT_EQ(buttonTexts(e), (std::vector<std::string>{"Two", "One"}));
    EXPECT_EQ(e.select_links.size(), 2u);
    ASSERT_TRUE(clickButton(h, 2));
    ASSERT_TRUE(h.runUntil([&] { return h.var(2) == 1; }));
    // selnum counts from 0: button 2, "Two", stores 1.
    EXPECT_EQ(h.var(3), 1);
}

TEST(SystemMenu, TheGamesExbtnControlOutlivesTheMenu)
{
    EngineHarness h(buttonGame("exbtn_d \"C5\"\nselnum %3,\"One\",\"Two\"\n", RMENU));
    ASSERT_TRUE(h.ready());
    TovraneLabel& e = h.engine();
    h.start();
    ASSERT_TRUE(runToButtonWait(h));
    rightClick(h);
    ASSERT_TRUE(h.runUntil([&] { return inSystemScreen(e, 7); }));
    EXPECT_FALSE(e.exbtn_d_button_link.exbtn_ctl);  // not run on the menu's items
    rightClick(h);
    ASSERT_TRUE(h.runUntil([&] { return !e.in_system_call; }));
    // The control string is held through a pointer that is null while the menu is open, so it must
    // be checked before it is read.
    ASSERT_TRUE(e.exbtn_d_button_link.exbtn_ctl);
    EXPECT_EQ(*e.exbtn_d_button_link.exbtn_ctl, "C5");
}

TEST(SystemMenu, EndAnsweredYesSavesAndEndsTheProgram)
{
    const std::string script = buttonGame("systemcall end\n");
    // Answering yes ends the whole process, which would take the test runner with it, so the
    // engine runs in a child.
    ChildRun run = runInChild([&] {
        EngineHarness h(script);
        if (!h.ready())
            return;
        // The child cannot hand back a value once the program has ended it, so the directory goes
        // out through its output, and the parent reads it from there.
        reportGameDirectory(h);
        h.start();
        if (!h.runUntil([&] { return inSystemScreen(h.engine(), 8); }))
            return;
        clickButton(h, 1);
        h.runFor(3000);
        // Status 7 tells a program that went on running from one that ended itself with 0.
        std::_Exit(7);  // the program should have ended before this
    });
    EXPECT_EQ(run.exit_status, 0) << run.output;
    const std::filesystem::path game = reportedGameDirectory(run.output);
    // Without a reported directory the envdata check and the removal below would work on an empty
    // path.
    ASSERT_FALSE(game.empty()) << run.output;
    EXPECT_TRUE(std::filesystem::exists(game / "envdata"));
    std::filesystem::remove_all(game);
}

TEST(SystemMenu, MenuAutomodeSwitchesSkipOffAndAutomodeOn)
{
    // Skip is switched on first, so finding it off at the end shows that menu_automode cleared it.
    EngineHarness h(buttonGame("systemcall skip\nmenu_automode\nmov %3,1\n"));
    ASSERT_TRUE(h.ready());
    h.start();
    ASSERT_TRUE(h.runUntil([&] { return h.var(3) == 1; }));
    EXPECT_FALSE(h.engine().skip_mode);
    EXPECT_TRUE(h.engine().automode);
}

TEST(SystemMenu, ResetCommandStartsAgainWithTheGameVariablesCleared)
{
    // Three passes: %250 becomes 1, then 2, and each time the reset starts over; at 3 the script
    // goes on. %1 is cleared each time and so ends at 1; had it been kept, %2 would be 3.
    EngineHarness h(buttonGame("add %250,1\nadd %1,1\nif %250<3 reset\nmov %2,%1\n"));
    ASSERT_TRUE(h.ready());
    h.start();
    ASSERT_TRUE(h.runUntil([&] { return h.var(2) != 0; }));
    EXPECT_EQ(h.var(250), 3);
    EXPECT_EQ(h.var(2), 1);
}

TEST(SystemMenu, FullScreenAndWindowSwitchOnlyWhenTheModeDiffers)
{
    EngineHarness h(buttonGame("bg \"#FF0000\",1\n"));
    ASSERT_TRUE(h.ready());
    TovraneLabel& e = h.engine();
    h.start();
    h.runFor(100);
    ASSERT_FALSE(e.fullscreen_mode);

    e.menuFullCommand();
    EXPECT_TRUE(e.fullscreen_mode);
    ASSERT_TRUE(e.screen_surface);
    // Kept to show that a second switch to the same mode does nothing: the surface pointer must
    // stay the same.
    const SDL_Surface* full = e.screen_surface;
    // The new screen shows the picture at once.
    EXPECT_EQ(screenPixel(e), composedPixel(e));
    // Two black pixels would also be equal, so the red background has to be seen as well.
    EXPECT_NE(screenPixel(e), 0);
    e.menuFullCommand();
    EXPECT_TRUE(e.fullscreen_mode);
    EXPECT_EQ(e.screen_surface, full);

    e.menuWindowCommand();
    EXPECT_FALSE(e.fullscreen_mode);
    ASSERT_TRUE(e.screen_surface);
    EXPECT_EQ(screenPixel(e), composedPixel(e));
}

TEST(SystemMenu, MenuTextsShowAboveAStandingCharacterAndTheMenuTintCoversIt)
{
    // A character as large as the screen stands under every item, slot line, message and button.
    EngineHarness h(buttonGame("bg \"#FFFFFF\",1\nld c,\":c;ch.bmp\",1\n" + wide(0) + "@\n",
                               "menusetwindow 14,14,0,4,1,1,\"#808080\"\nrmenu \"Save\",save,\"Load\",load\n"));
    ASSERT_TRUE(h.ready());
    // The picture must be in the game directory before h.start(), since the script loads it ahead
    // of its first wait.
    writeFlatBMP(h, "ch.bmp", 640, 480, 0x0000FF);
    TovraneLabel& e = h.engine();
    h.start();
    ASSERT_TRUE(runToClickWait(h));

    // Looks at both the composed picture and the screen, since a partial redraw could leave them
    // different. The trace names the screen in a failure message; a failed ASSERT in here leaves
    // only the lambda, not the test.
    const auto expectTextsShown = [&](const char* screen) {
        SCOPED_TRACE(screen);
        for (const SDL_Surface* s : {static_cast<const SDL_Surface*>(e.accumulation_surface.get()),
                                     static_cast<const SDL_Surface*>(e.screen_surface)}) {
            // Beside the texts: the blue character, darkened to half by the menu's colour.
            const uint16_t beside = pixelAt(s, 0, 0);
            EXPECT_LE(beside >> 11, 1);
            // Full blue is 31 in five bits, and half of that is 15, give or take one for rounding.
            // Red has to stay near 0, or the corner would show the white background instead of the
            // character.
            EXPECT_NEAR(beside & 0x1F, 15, 1);
            ASSERT_GT(countButtons(e), 0);
            // The root link is only the head of the list, so the walk begins at the one after it.
            for (ButtonLink* b = e.root_button_link.next.get(); b; b = b->next.get()) {
                const AnimationInfo& layer = *b->anim[0];
                // The pixel count reads the width of the image, so a button without one must stop
                // the check first.
                ASSERT_TRUE(layer.image);
                EXPECT_EQ(hiddenTextPixels(s, layer, layer.area_rect.x, layer.area_rect.y, beside), 0)
                    << "button " << b->no;
            }
            EXPECT_EQ(hiddenTextPixels(s, e.text_window_layer, 0, 0, beside), 0) << "title or message";
        }
    };
    // The same with the pointer over the first entry, whose area alone is then redrawn.
    const auto expectTextsShownWhenPointedAt = [&](const char* screen) {
        expectTextsShown(screen);
        ButtonLink* first = findButton(e, 1);
        ASSERT_TRUE(first);
        // One pixel inside the corner, so that the pointer is clearly within the entry's area.
        pointAt(h, first->select_rect.x + 1, first->select_rect.y + 1);
        h.runFor(100);
        // Without this the second check could pass on a picture in which no entry had been
        // highlighted.
        ASSERT_EQ(e.current_over_button, 1);
        expectTextsShown((std::string(screen) + ", entry 1 pointed at").c_str());
    };
    // Each screen is reached through entry 1 of the one before: Save in the menu, then the first
    // slot, which brings up the yes/no question. The pointer check runs before each click.
    rightClick(h);
    ASSERT_TRUE(h.runUntil([&] { return inSystemScreen(e, SYSTEM_CALL_MENU); }));
    expectTextsShownWhenPointedAt("right-click menu");
    ASSERT_TRUE(clickButton(h, 1));
    ASSERT_TRUE(h.runUntil([&] { return inSystemScreen(e, SYSTEM_CALL_SAVE); }));
    expectTextsShownWhenPointedAt("save menu");
    ASSERT_TRUE(clickButton(h, 1));
    ASSERT_TRUE(h.runUntil([&] { return inSystemScreen(e, SYSTEM_CALL_YESNO); }));
    expectTextsShownWhenPointedAt("yes/no dialog");
}
