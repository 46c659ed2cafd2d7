// The text-window commands run from scripts in the engine: the window's geometry and background,
// showing and hiding it, placing and breaking text, reading the pages back, and their errors.
#include <gtest/gtest.h>

#include <string>

#include "graphics/ImageFiles.h"
#include "graphics/SurfaceFixtures.h"
#include "support/EngineHarness.h"
#include "support/ScriptRunner.h"
#include "text/Encoding.h"
#include "text/TextTestSupport.h"

namespace {

using namespace text_test;

// The last command of the game proper parks the script; `labels` follow it.
std::string game(const std::string& start_body, const std::string& define = "", const std::string& labels = "")
{
    // The texts are joined as they stand, so `start_body`, `define` and `labels` each have to end
    // with a line break. %99 turns 1 only when the body has run through, and the long wait then
    // keeps the script still while a test looks at the engine. The second wait stops a routine in
    // `labels` from running off the end of the script.
    return "*define\n" + define + "game\n*start\n" + start_body + "mov %99,1\nwait 1000000\n" + labels + "wait 1000000\n";
}

// Runs the game, skipping text, until it parks.
void runToPark(EngineHarness& h, bool skip = true)
{
    // The mode has to be set before the start, because the first text may be shown as soon as
    // events run. ASSERT_TRUE needs a function that returns void, which is why the helper hands
    // nothing back.
    h.engine().skip_mode = skip;
    h.start();
    ASSERT_TRUE(h.runUntil([&] { return h.var(99) == 1; }));
}

// A left click, then events until `done` holds.
bool click(EngineHarness& h, const std::function<bool()>& done, int timeout_ms = 3000)
{
    // Only the release of the button is sent. `done` should still be false at this point, or a
    // true result says nothing about the click.
    h.push(mouseButtonEvent(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT));
    return h.runUntil(done, timeout_ms);
}

// A game whose background is white all over, so that the window's tint shows on the screen.
void whiteBackground(TovraneLabel& e)
{
    // The name has to be in place first, since createBackground takes no argument. The tests call
    // this before the script starts.
    e.bg_layer.source_name = "white";
    e.createBackground();
}

// The red channel of an RGB565 pixel, 0..31.
int red(uint16_t p)
{
    // Red sits in the top five bits, so the shift drops green and blue: 0xF800 gives 31 and 0x07FF
    // gives 0.
    return p >> 11;
}

// In order: text corner 8,16; 20 by 10 cells; font 24 by 24; spacing 0,2; 20 per character; two
// style flags; the tint; and the window's two corners, both inside the window.
const std::string SETWINDOW_640 = "setwindow 8,16,20,10,24,24,0,2,20,1,1,\"#999999\",0,0,639,479\n";

}  // namespace

TEST(TextWindowCommands, SetwindowWithAColourMakesATintedWindowInScreenPixels)
{
    EngineHarness h(game(A() + "\n" + SETWINDOW_640));
    ASSERT_TRUE(h.ready());
    TovraneLabel& e = h.engine();
    // The window sizes expected below hold only while script coordinates are halved for the
    // screen.
    ASSERT_EQ(e.screen_ratio2, 2 * e.screen_ratio1) << "the script is written for 640 x 480";
    runToPark(h);

    const FontInfo& f = e.sentence_font;
    EXPECT_EQ(f.top_left, (FontInfo::Pair{8, 16})) << "the text area stays in script coordinates";
    EXPECT_EQ(f.grid, (FontInfo::Pair{20, 10}));
    EXPECT_EQ(f.font_size, (FontInfo::Pair{24, 24}));
    // The pitch is the font size plus the spacing: 24 + 0 across and 24 + 2 down.
    EXPECT_EQ(f.pitch, (FontInfo::Pair{24, 26}));
    EXPECT_EQ(f.char_wait, 20);
    EXPECT_TRUE(f.style_flag);
    EXPECT_TRUE(f.shadow_on);
    EXPECT_TRUE(f.window_tinted);
    EXPECT_EQ(f.window_color, (ColorRGB{0x99, 0x99, 0x99}));
    const SDL_Rect& r = e.sentence_window_layer.area_rect;
    EXPECT_EQ(r.x, 0);
    EXPECT_EQ(r.y, 0);
    // Both corners count, so the width is 639 - 0 + 1 = 640 in the script and 320 on the screen;
    // the height goes from 480 to 240 in the same way.
    EXPECT_EQ(r.w, 320);
    EXPECT_EQ(r.h, 240);
    // The text shown before setwindow had moved the cursor to the next line.
    EXPECT_EQ(f.xy, (FontInfo::Pair{0, 0}));
}

TEST(TextWindowCommands, SetwindowForgetsTheHistoryAndHidesTheWindowUntilTheNextText)
{
    // Each backslash ends a page, so two full pages and a third one exist when setwindow runs. The
    // `click` before the last text holds the script at the moment when the window should still be
    // down.
    EngineHarness h(game(A() + "\\" + B() + "\\" + C() + "\nindent 2\n" + SETWINDOW_640 +
                         "checkpage %1,1\ngetlog $2,1\ngettext $3\nmov %4,1\nclick\n" + D() + "\n"));
    ASSERT_TRUE(h.ready());
    TovraneLabel& e = h.engine();
    e.skip_mode = true;
    h.start();
    ASSERT_TRUE(h.runUntil([&] { return h.var(4) == 1; }));
    EXPECT_EQ(h.var(1), 0) << "no earlier page is left for the lookback";
    EXPECT_EQ(h.engine().script_h.variable_data[2].str, "");
    EXPECT_EQ(h.engine().script_h.variable_data[3].str, "");
    // With the oldest page being the current one, the ring holds nothing to go back to.
    EXPECT_EQ(e.oldest_text_page, e.current_text_page);
    // The whole ring is checked, not just the current page, so that no old text can turn up when
    // the ring comes round.
    for (const TextBuffer& page : e.text_pages)
        EXPECT_EQ(page.length, 0);
    EXPECT_EQ(e.window_shown, 0);
    EXPECT_EQ(e.display_mode, 0);
    EXPECT_EQ(e.indent_count, 0);
    // A line takes two bytes for each of its 20 cells and one for its line end, 41 bytes; ten
    // lines make 410.
    EXPECT_EQ(e.current_text_page->capacity(), (2 * 20 + 1) * 10) << "pages take the new layout's size";

    ASSERT_TRUE(click(h, [&] { return h.var(99) == 1; }));
    EXPECT_EQ(e.window_shown, 1) << "the next text brings the window back";
    EXPECT_EQ(pageText(e.current_text_page), D() + "\n");
}

TEST(TextWindowCommands, SetwindowInTheDefineSectionSizesTheRingOfTheGame)
{
    EngineHarness h(game("", SETWINDOW_640));
    ASSERT_TRUE(h.ready());
    TovraneLabel& e = h.engine();
    runToPark(h);
    EXPECT_EQ(e.sentence_font.grid, (FontInfo::Pair{20, 10}));
    // The default area of 23 by 16 cells would give (2 * 23 + 1) * 16 = 752, so 410 shows that the
    // pages were made after the define section had set the layout.
    EXPECT_EQ(e.current_text_page->capacity(), (2 * 20 + 1) * 10);
}

TEST(TextWindowCommands, AfterAResetTextIsDrawnInTheDefaultSizeAgain)
{
    // %200 is above the border of the variables a reset clears.
    EngineHarness h(game("if %200==1 goto *again\nmov %200,1\n" + SETWINDOW_640 + A() + "\nreset\n*again\n" +
                         B() + "\n"));
    ASSERT_TRUE(h.ready());
    TovraneLabel& e = h.engine();
    // The first pass sets %200, changes the font and resets, all before %99 is set. The second
    // pass finds %200 still 1 and jumps to *again, so parking means that the text after the reset
    // has been shown.
    runToPark(h);
    ASSERT_EQ(h.var(200), 1);
    EXPECT_EQ(e.sentence_font.font_size, (FontInfo::Pair{26, 26}));
    FontInfo default_size;
    default_size.font_size = {26, 26};
    // The comparison of handles below relies on openFont giving the same handle again for the same
    // file, size and screen ratio.
    TTF_Font* font = default_size.openFont(e.resolved_font_file.c_str(), e.screen_ratio1, e.screen_ratio2);
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(e.sentence_font.font_handle, font) << "not the font of the size setwindow had chosen";
}

TEST(TextWindowCommands, SetwindowWithAnImageTakesTheImageSizeAtTheScaledPosition)
{
    // With an image, only one corner follows the name; the lower right one comes from the image's
    // size.
    EngineHarness h(game("setwindow 8,16,20,10,24,24,0,2,20,0,0,\"win.bmp\",100,60\n"));
    ASSERT_TRUE(h.ready());
    // The file has to exist before the script starts, because setwindow loads it while running.
    writeFlatBMP(h, "win.bmp", 200, 80, 0x0000FF);
    TovraneLabel& e = h.engine();
    runToPark(h);
    const SDL_Rect& r = e.sentence_window_layer.area_rect;
    EXPECT_FALSE(e.sentence_font.window_tinted);
    // An image window resets the tint to white, so no colour of an earlier window stays behind.
    EXPECT_EQ(e.sentence_font.window_color, (ColorRGB{0xFF, 0xFF, 0xFF}));
    EXPECT_FALSE(e.sentence_font.style_flag);
    EXPECT_FALSE(e.sentence_font.shadow_on);
    ASSERT_TRUE(e.sentence_window_layer.image);
    // The position is halved like the size: 100,60 becomes 50,30, and the 200 by 80 image becomes
    // 100 by 40.
    EXPECT_EQ(r.x, 50);
    EXPECT_EQ(r.y, 30);
    EXPECT_EQ(r.w, 100) << "the image is shrunk like every image";
    EXPECT_EQ(r.h, 40);
}

TEST(TextWindowCommands, AWindowImageThatCannotBeLoadedLeavesNoImage)
{
    EngineHarness h(game("setwindow 8,16,20,10,24,24,0,2,20,0,0,\"missing.bmp\",100,60\n" + A() + "\n"));
    ASSERT_TRUE(h.ready());
    TovraneLabel& e = h.engine();
    runToPark(h);
    EXPECT_FALSE(e.sentence_window_layer.image);
    EXPECT_FALSE(e.sentence_font.window_tinted);
    EXPECT_EQ(pageText(e.current_text_page), A() + "\n") << "text is still shown";
}

TEST(TextWindowCommands, SetwindowCornersTheWrongWayRoundMakeAnEmptyWindow)
{
    // The second corner lies left of and above the first, so the plain difference would be
    // negative. SDL_Rect has an unsigned width, where a negative value would turn into a very
    // large one.
    EngineHarness h(game("setwindow 8,16,20,10,24,24,0,2,20,1,1,\"#999999\",400,300,100,100\n" + A() + "\n"));
    ASSERT_TRUE(h.ready());
    TovraneLabel& e = h.engine();
    runToPark(h);
    EXPECT_EQ(e.sentence_window_layer.area_rect.w, 0);
    EXPECT_EQ(e.sentence_window_layer.area_rect.h, 0);
}

TEST(TextWindowCommands, AbsurdLayoutNumbersAreLimitedSoTheLayoutCanBeUsed)
{
    // A grid that big would need pages of gigabytes; positions and sizes that big would overflow
    // the cell arithmetic of the text that follows.
    EngineHarness h(game("setwindow 0,0,2000000000,2000000000,24,24,0,2,0,1,1,\"#999999\",0,0,639,479\n" + A() +
                         "\nmov %1,1\nclick\nsetwindow -2000000000,2000000000,-7,-7,2000000000,-2000000000,"
                         "2000000000,2000000000,0,1,1,\"#999999\",-2000000000,-2000000000,2000000000,2000000000\n" +
                         B() + "\n"));
    // The first setwindow overdoes only the grid, and the `click` holds the script so that it can
    // be checked alone. The second overdoes the rest and has a negative grid.
    ASSERT_TRUE(h.ready());
    TovraneLabel& e = h.engine();
    e.skip_mode = true;
    h.start();
    ASSERT_TRUE(h.runUntil([&] { return h.var(1) == 1; }));
    EXPECT_EQ(e.sentence_font.grid, (FontInfo::Pair{1024, 1024}));
    // 2049 bytes a line times 1024 lines is about two megabytes, which can be allocated.
    EXPECT_EQ(e.current_text_page->capacity(), (2 * 1024 + 1) * 1024);
    EXPECT_EQ(pageText(e.current_text_page), A() + "\n");

    e.skip_mode = true;
    ASSERT_TRUE(click(h, [&] { return h.var(99) == 1; }));
    const FontInfo& f = e.sentence_font;
    EXPECT_EQ(f.grid, (FontInfo::Pair{0, 0}));
    // With no cells there is no room for any text, yet the script has to get past the text that
    // follows and park.
    EXPECT_EQ(e.current_text_page->capacity(), 0);
    EXPECT_EQ(f.top_left, (FontInfo::Pair{-10000, 10000}));
    EXPECT_EQ(f.font_size, (FontInfo::Pair{10000, -10000}));
    // Font size and spacing are limited before they are added: 10000 + 10000 = 20000 across, and
    // -10000 + 10000 = 0 down.
    EXPECT_EQ(f.pitch, (FontInfo::Pair{20000, 0}));
    const SDL_Rect& r = e.sentence_window_layer.area_rect;
    // The rectangle is limited to what the fields of SDL_Rect can hold; a plain conversion would
    // wrap round to some unrelated position.
    EXPECT_EQ(r.x, INT16_MIN);
    EXPECT_EQ(r.w, UINT16_MAX);
}

TEST(TextWindowCommands, AMalformedWindowColourIsFatal)
{
    // The error ends the run, so this goes through runScript, which hands back the exit status and
    // the output, and not through the harness.
    ScriptRun run = runScript("*start\nsetwindow 8,16,20,10,24,24,0,2,20,1,1,\"#99XX99\",0,0,639,479\nend\n");
    EXPECT_EQ(run.exit_status, 255);
    EXPECT_NE(run.output.find("not valid character for color"), std::string::npos) << run.output;
}

TEST(TextWindowCommands, Setwindow2ChangesOnlyTheBackgroundAndRefreshesTheScreen)
{
    // The two `click` commands split the script into three states: the default window, a red tint
    // and an image.
    EngineHarness h(game("texton\nmov %1,1\nclick\nsetwindow2 \"#FF0000\"\nmov %2,1\nclick\n"
                         "setwindow2 \":c;win.bmp\"\n"));
    ASSERT_TRUE(h.ready());
    writeFlatBMP(h, "win.bmp", 100, 50, 0x00FF00);
    TovraneLabel& e = h.engine();
    whiteBackground(e);
    // Taken before the script runs, so these are the default position and layout that setwindow2
    // has to leave alone.
    const SDL_Rect before = e.sentence_window_layer.area_rect;
    const FontInfo::Pair grid = e.sentence_font.grid;
    h.start();
    ASSERT_TRUE(h.runUntil([&] { return h.var(1) == 1; }));
    EXPECT_EQ(dominant(px16(e.screen_surface, 5, 5)), 'k');
    // The white background has red near 31, so a value below 24 means that the window was drawn
    // over it.
    EXPECT_LT(red(px16(e.screen_surface, 5, 5)), 24) << "the grey default tint";

    ASSERT_TRUE(click(h, [&] { return h.var(2) == 1; }));
    EXPECT_TRUE(e.sentence_font.window_tinted);
    EXPECT_EQ(e.sentence_font.window_color, (ColorRGB{0xFF, 0, 0}));
    EXPECT_EQ(dominant(px16(e.screen_surface, 5, 5)), 'r') << "the screen is refreshed at once";
    EXPECT_EQ(e.sentence_font.grid, grid) << "the layout is kept";

    ASSERT_TRUE(click(h, [&] { return h.var(99) == 1; }));
    const SDL_Rect& r = e.sentence_window_layer.area_rect;
    EXPECT_FALSE(e.sentence_font.window_tinted);
    EXPECT_EQ(r.x, before.x) << "the position is kept";
    EXPECT_EQ(r.y, before.y);
    // A colour keeps the window's size, but an image sets it: 100 by 50 is halved to 50 by 25.
    EXPECT_EQ(r.w, 50) << "the size becomes the image's";
    EXPECT_EQ(r.h, 25);
    EXPECT_EQ(dominant(px16(e.screen_surface, 5, 5)), 'g');
}

TEST(TextWindowCommands, TextonAndTextoffSwitchTheWindowWithoutItsEffect)
{
    // The window effect lasts 2000 ms while the waits below allow 1000, so a played effect would
    // make them time out. The last part repeats each command in a state that already holds, which
    // must do no harm.
    EngineHarness h(game("texton\nmov %1,1\nclick\ntextoff\nmov %2,1\nclick\ntextoff\ntexton\ntexton\n",
                         "windoweffect 10,2000\n"));
    ASSERT_TRUE(h.ready());
    TovraneLabel& e = h.engine();
    whiteBackground(e);
    h.start();
    ASSERT_TRUE(h.runUntil([&] { return h.var(1) == 1; }, 1000)) << "no window effect is played";
    EXPECT_TRUE(e.text_on_flag);
    EXPECT_EQ(e.window_shown, 1);
    EXPECT_EQ(e.display_mode, 1);
    EXPECT_EQ(e.wait_flags & EV_EFFECT, 0u);
    // Kept for the comparison after textoff, when this pixel no longer shows the window.
    const uint16_t with_window = px16(e.screen_surface, 5, 5);

    ASSERT_TRUE(click(h, [&] { return h.var(2) == 1; }, 1000));
    EXPECT_FALSE(e.text_on_flag);
    EXPECT_EQ(e.window_shown, 0);
    EXPECT_EQ(e.display_mode, 0);
    const uint16_t without_window = px16(e.screen_surface, 5, 5);
    EXPECT_GE(red(without_window), 28) << "the window is gone from the screen: white";
    // The arithmetic is in integers: an uncovered red of 31 gives a limit of 31 * 3 / 4 = 23.
    EXPECT_LT(red(with_window), red(without_window) * 3 / 4) << "the window darkened the screen";

    ASSERT_TRUE(click(h, [&] { return h.var(99) == 1; }, 1000));
    EXPECT_TRUE(e.text_on_flag);
    EXPECT_EQ(e.window_shown, 1);
}

TEST(TextWindowCommands, TextonWhileTheWindowIsUpChangesOnlyTheFlag)
{
    EngineHarness h(game(A() + "\n"));
    ASSERT_TRUE(h.ready());
    TovraneLabel& e = h.engine();
    runToPark(h);
    ASSERT_EQ(e.window_shown, 1);
    // The flag is cleared by hand while the window stays up, so texton finds the two out of step.
    e.text_on_flag = false;
    // Emptied so that the area checked below counts only what texton itself adds.
    e.dirty_rect.clear();
    // The command is called directly, without the script reader, so its name and the text flag are
    // put in place here.
    e.script_h.string_buffer = "texton";
    e.script_h.text_flag = false;
    EXPECT_EQ(e.textonCommand(), RESULT_CONTINUE);
    EXPECT_TRUE(e.text_on_flag);
    EXPECT_EQ(e.dirty_rect.area, 0) << "nothing is redrawn";
}

TEST(TextWindowCommands, TexthideLeavesTheTextOutOfThePictureAndTextshowBringsItBack)
{
    // No text follows textshow, so anything lit at the end is the text from before texthide.
    EngineHarness h(game(A() + B() + C() + "\ntexthide\nmov %1,1\nclick\ntextshow\n"));
    ASSERT_TRUE(h.ready());
    TovraneLabel& e = h.engine();
    e.skip_mode = true;
    h.start();
    ASSERT_TRUE(h.runUntil([&] { return h.var(1) == 1; }));
    EXPECT_EQ(e.text_refresh_mode, REFRESH_SCENE | REFRESH_WINDOW);
    auto text_pixels = [&] {
        // The tinted black background stays black: anything lit is text.
        int n = 0;
        // The corner of 100 by 60 screen pixels is enough, as the three characters start near the
        // top left.
        for (int y = 0; y < 60; ++y)
            for (int x = 0; x < 100; ++x)
                n += px16(e.screen_surface, x, y) != 0;
        return n;
    };
    EXPECT_EQ(text_pixels(), 0);
    ASSERT_TRUE(click(h, [&] { return h.var(99) == 1; }));
    EXPECT_EQ(e.text_refresh_mode, REFRESH_SCENE | REFRESH_WINDOW | REFRESH_TEXT);
    EXPECT_GT(text_pixels(), 0);
}

TEST(TextWindowCommands, TextclearStartsAnEmptyPageAndKeepsTheIndent)
{
    EngineHarness h(game(A() + B() + "\nindent 1\ntextclear\n"));
    ASSERT_TRUE(h.ready());
    TovraneLabel& e = h.engine();
    runToPark(h);
    EXPECT_EQ(e.current_text_page->length, 0);
    // The line end is recorded before textclear runs, so the page left behind has it too.
    EXPECT_EQ(pageText(e.current_text_page->previous), A() + B() + "\n");
    EXPECT_EQ(e.indent_count, 1);
    EXPECT_EQ(e.sentence_font.xy, (FontInfo::Pair{0, 0}));
    // ASSERT stops at the first lit byte instead of reporting thousands of them.
    for (uint8_t a : e.text_window_layer.alpha_plane)
        ASSERT_EQ(a, 0) << "the window is cleared";
}

TEST(TextWindowCommands, LocatePlacesTheCursorInCellsOfTheArea)
{
    struct Case {
        const char* args;
        // The cursor counts two for each cell, so cell 3,2 is {6, 4}. The last cell of the default
        // area is (23 - 1) * 2 = 44 across and (16 - 1) * 2 = 30 down.
        FontInfo::Pair xy;
    };
    // The default area has 23 cells across and 16 lines.
    const Case cases[] = {
        {"3,2", {6, 4}},
        {"0,0", {0, 0}},
        {"-1,5", {6, 10}},     // -1 keeps that coordinate (here the one set before)
        {"100,100", {44, 30}},  // beyond the area: its last cell
        {"-9,-9", {0, 0}},
    };
    EngineHarness h(game(""));
    ASSERT_TRUE(h.ready());
    TovraneLabel& e = h.engine();
    runToPark(h);
    for (const Case& c : cases) {
        // Each case starts from the same place, which gives -1 a value to keep. Other negative
        // numbers go to 0.
        e.sentence_font.xy = {6, 4};
        const std::string args = std::string(c.args) + "\n";
        // The reader gets a bare pointer into `args`, so the string has to outlive the command;
        // its line break ends the arguments.
        e.script_h.setCurrent(args.c_str());
        e.locateCommand();
        EXPECT_EQ(e.sentence_font.xy, c.xy) << c.args;
    }
}

TEST(TextWindowCommands, TextAfterLocateStartsAtThatCell)
{
    EngineHarness h(game("locate 3,2\n" + A() + "\ngetcursorpos %1,%2\n"));
    ASSERT_TRUE(h.ready());
    TovraneLabel& e = h.engine();
    runToPark(h);
    // The skipped cells leave no blanks in the page; only the cursor knows about them.
    EXPECT_EQ(pageText(e.current_text_page), A() + "\n");
    EXPECT_EQ(e.sentence_font.xy, (FontInfo::Pair{0, 6})) << "the line after the located one";
    EXPECT_EQ(h.var(1), 21) << "the area's left edge";
    // The default area starts at 16, and each of the three lines above the cursor takes 28 in
    // script coordinates.
    EXPECT_EQ(h.var(2), 16 + 3 * 28);
}

TEST(TextWindowCommands, BrBreaksTheLineAndBringsTheWindowUp)
{
    EngineHarness h(game("br\nmov %1,1\nclick\n" + A() + "/\nbr\n" + B() + "\n"));
    ASSERT_TRUE(h.ready());
    TovraneLabel& e = h.engine();
    e.skip_mode = true;
    h.start();
    ASSERT_TRUE(h.runUntil([&] { return h.var(1) == 1; }));
    EXPECT_EQ(e.window_shown, 1);
    // br records a line end even on an empty page.
    EXPECT_EQ(pageText(e.current_text_page), "\n");
    ASSERT_TRUE(click(h, [&] { return h.var(99) == 1; }));
    // The slash keeps the line open, so br supplies the one line end after it. Without the slash
    // there would be an empty line between the two texts.
    EXPECT_EQ(pageText(e.current_text_page), "\n" + A() + "\n" + B() + "\n");
    EXPECT_EQ(e.sentence_font.xy, (FontInfo::Pair{0, 6}));
}

TEST(TextWindowCommands, PuttextShowsTextAsATextLine)
{
    EngineHarness h(game("puttext \"" + A() + B() + "\"\nmov %1,1\nputtext \"" + C() + "@" + D() +
                         "\"\nmov %2,1\nputtext \"\"\nmov %3,1\n"));
    ASSERT_TRUE(h.ready());
    TovraneLabel& e = h.engine();
    // Skipping stays off here, since the click wait in the middle of the second text has to hold.
    h.start();
    ASSERT_TRUE(h.runUntil([&] { return e.clickstr_state == 1; }));
    EXPECT_EQ(h.var(1), 1);
    EXPECT_EQ(h.var(2), 0) << "the click wait in the text holds";
    // The second text has no line end yet: it is added only when the rest after the wait has been
    // shown.
    EXPECT_EQ(pageText(e.current_text_page), A() + B() + "\n" + C());
    ASSERT_TRUE(click(h, [&] { return h.var(2) == 1; }));
    EXPECT_EQ(pageText(e.current_text_page), A() + B() + "\n" + C() + D() + "\n");

    ASSERT_TRUE(h.runUntil([&] { return h.var(99) == 1; }));
    EXPECT_EQ(h.var(3), 1) << "an empty text does not end the label early";
    EXPECT_EQ(e.current_label_info.name, "start");
    EXPECT_EQ(e.current_line, 8);
}

TEST(TextWindowCommands, PuttextEndingInASlashLeavesTheCursorOnTheLine)
{
    EngineHarness h(game("puttext \"" + A() + B() + "/\"\n" + C() + "\n"));
    ASSERT_TRUE(h.ready());
    TovraneLabel& e = h.engine();
    runToPark(h);
    // The slash suppresses the line end that puttext otherwise adds, so the next text line goes on
    // in the same row.
    EXPECT_EQ(pageText(e.current_text_page), A() + B() + C() + "\n");
}

TEST(TextWindowCommands, PuttextStopsAtALineEndInsideItsText)
{
    // Skipped and unskipped text have to give the same page and leave the script at the same line.
    for (bool skip : {true, false}) {
        // The page before holds two lines; the text of the new page starts with the first.
        EngineHarness h(game(A() + "\n" + B() + "\ntextclear\ngetlog $1,1\nputtext $1\nmov %2,1\n" + C() + "\n"));
        ASSERT_TRUE(h.ready());
        TovraneLabel& e = h.engine();
        runToPark(h, skip);
        EXPECT_EQ(e.script_h.variable_data[1].str, A() + "\n" + B() + "\n");
        EXPECT_EQ(h.var(2), 1);
        EXPECT_EQ(e.current_label_info.name, "start");
        // Seven body lines, the one that sets %99 and the wait make 9. A line end inside the
        // string must not be counted as a line of the script.
        EXPECT_EQ(e.current_line, 9) << "skip " << skip;
        // The string's first line end stops puttext before the second text and is not recorded, so
        // the next script line joins straight on.
        EXPECT_EQ(pageText(e.current_text_page), A() + C() + "\n") << "skip " << skip;
    }
}

TEST(TextWindowCommands, PuttextOfOneByteTextDropsItsBackquote)
{
    // Only some encodings take backquoted strings, so the test is skipped for the others.
    if (!buildEncoding().backquote_text)
        GTEST_SKIP() << "no one-byte strings here";
    EngineHarness h(game("puttext `ab cd`\n"));
    ASSERT_TRUE(h.ready());
    TovraneLabel& e = h.engine();
    runToPark(h);
    EXPECT_EQ(pageText(e.current_text_page), "ab cd\n");
}

TEST(TextWindowCommands, SettingsOfOneNumber)
{
    // A colon joins two commands on one line, which lets a case move the cursor before the setting
    // under test. An indent of 500 is cut to 22, one less than the 23 cells of a line.
    struct Case {
        std::string line;
        std::function<void(TovraneLabel&)> check;
    };
    const Case cases[] = {
        {"textspeed 0", [](TovraneLabel& e) { EXPECT_EQ(e.sentence_font.char_wait, 0); }},
        {"textspeed -1", [](TovraneLabel& e) { EXPECT_EQ(e.sentence_font.char_wait, -1); }},
        {"erasetextwindow 0", [](TovraneLabel& e) { EXPECT_EQ(e.erase_text_window_mode, 0); }},
        {"erasetextwindow 2", [](TovraneLabel& e) { EXPECT_EQ(e.erase_text_window_mode, 2); }},
        {"indent 3", [](TovraneLabel& e) { EXPECT_EQ(e.indent_count, 3); }},
        // A whole line of indent would leave no room for a character.
        {"indent 500", [](TovraneLabel& e) { EXPECT_EQ(e.indent_count, 22); }},
        {"indent -4", [](TovraneLabel& e) { EXPECT_EQ(e.indent_count, 0); }},
        {"gettab", [](TovraneLabel& e) { EXPECT_TRUE(e.gettab_flag); }},
        {"locate 4,3:tateyoko 1",
         [](TovraneLabel& e) {
             EXPECT_EQ(e.sentence_font.getTateyokoMode(), 1);
             // In mode 1 the text starts in the last column, (23 - 1) * 2 = 44, on the first line.
             EXPECT_EQ(e.sentence_font.xy, (FontInfo::Pair{(23 - 1) * 2, 0})) << "back to the area's start";
         }},
        {"tateyoko 1:tateyoko 0",
         [](TovraneLabel& e) {
             EXPECT_EQ(e.sentence_font.getTateyokoMode(), 0);
             EXPECT_EQ(e.sentence_font.xy, (FontInfo::Pair{0, 0}));
         }},
        {"locate 4,3:tateyoko 2",
         [](TovraneLabel& e) {
             // The value 2 ends up as mode 0, and the cursor is still sent back to the start.
             EXPECT_EQ(e.sentence_font.getTateyokoMode(), 0);
             EXPECT_EQ(e.sentence_font.xy, (FontInfo::Pair{0, 0}));
         }},
    };
    for (const Case& c : cases) {
        // A new engine for each case keeps one setting from showing up in the next.
        EngineHarness h(game(c.line + "\n"));
        ASSERT_TRUE(h.ready());
        runToPark(h);
        c.check(h.engine());
    }
}

TEST(TextWindowCommands, AnIndentStartsTheLinesOfAutomaticBreaks)
{
    std::string line;
    // One character more than the 23 cells of a line, so exactly one automatic break is needed.
    for (int i = 0; i < 24; ++i)
        line += A();
    EngineHarness h(game("indent 2\n" + line + "\n"));
    ASSERT_TRUE(h.ready());
    TovraneLabel& e = h.engine();
    runToPark(h);
    std::string expected;
    for (int i = 0; i < 23; ++i)
        expected += A();
    // The pair \x81\x40 stands once for each of the two indent cells, and the 24th character
    // follows. The first line gets no indent, as only a break starts one.
    expected += "\n\x81\x40\x81\x40" + A() + "\n";
    EXPECT_EQ(pageText(e.current_text_page), expected);
}

TEST(TextWindowCommands, ErasetextwindowMarksTheWindowDirty)
{
    EngineHarness h(game(""));
    ASSERT_TRUE(h.ready());
    TovraneLabel& e = h.engine();
    runToPark(h);
    // Without this, areas marked while the game started would count as the command's work.
    e.dirty_rect.clear();
    const std::string args = "0\n";
    e.script_h.setCurrent(args.c_str());
    e.erasetextwindowCommand();
    const SDL_Rect& window = e.sentence_window_layer.area_rect;
    EXPECT_GT(e.dirty_rect.area, 0);
    EXPECT_EQ(e.dirty_rect.bounding_box.x, window.x);
    EXPECT_EQ(e.dirty_rect.bounding_box.y, window.y);
}

TEST(TextWindowCommands, TalSetsACharacterOpacityWithinItsRangeAndRunsTheEffect)
{
    struct Case {
        const char* args;
        int position;
        // The opacity runs from 0 to 256, so 300 is cut to 256 and -5 raised to 0. The letters l,
        // c and r pick layers 0, 1 and 2.
        int opacity;
    };
    const Case cases[] = {
        {"l,300,0", 0, 256},
        {"l,-5,0", 0, 0},
        {"c,100,0", 1, 100},
        {"r,7,10,100", 2, 7},  // with a transition of its own
    };
    for (const Case& c : cases) {
        EngineHarness h(game(std::string("resettimer\ntal ") + c.args + "\ngettimer %1\n"));
        ASSERT_TRUE(h.ready());
        runToPark(h);
        TovraneLabel& e = h.engine();
        // The two layers not named have to stay at 256, the full value they start with.
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(e.character_layers[i].opacity, i == c.position ? c.opacity : 256) << c.args;
        EXPECT_EQ(e.wait_flags & EV_EFFECT, 0u);
    }
}

TEST(TextWindowCommands, TalWithAnotherWordReadsNoOpacity)
{
    // Since x names no position, the next number is taken as the effect. Effect 128 is defined
    // with 300 ms, so the timer can tell whether it was used.
    EngineHarness h(game("resettimer\ntal x,128\ngettimer %1\n", "effect 128,10,300\n"));
    ASSERT_TRUE(h.ready());
    runToPark(h);
    TovraneLabel& e = h.engine();
    // Ten milliseconds are left for the grain of the timer.
    EXPECT_GE(h.var(1), 290) << "128 is the effect number: effect 128 ran";
    for (const AnimationInfo& character : e.character_layers)
        EXPECT_EQ(character.opacity, 256);
}

TEST(TextWindowCommands, TalTakesTheWindowDownFirst)
{
    // No text follows tal, so nothing brings the window back before the check.
    EngineHarness h(game(A() + "\ntal l,10,0\n"));
    ASSERT_TRUE(h.ready());
    TovraneLabel& e = h.engine();
    runToPark(h);
    EXPECT_EQ(e.window_shown, 0);
    EXPECT_EQ(e.character_layers[0].opacity, 10);
}

TEST(TextWindowCommands, TexecFinishesWhatTheTextgosubRoutineLeftOpen)
{
    // The routine records what stopped the text, then finishes it.
    const std::string routine = "*tg\nispage %5\nadd %6,1\ntexec\nreturn\n";
    // With textgosub set, both the page wait and the click wait enter *tg. ispage stores which of
    // them it was in %5, and %6 counts the entries. The routine is passed as `labels`, behind the
    // parking wait, so the script gets there only through textgosub.
    EngineHarness h(game(A() + B() + "\\\nmov %1,1\nclick\n" + C() + "@\nmov %2,1\n", "textgosub *tg\n", routine));
    ASSERT_TRUE(h.ready());
    TovraneLabel& e = h.engine();
    h.start();
    // %1 is set after the page wait, so by now the routine has finished and returned.
    ASSERT_TRUE(h.runUntil([&] { return h.var(1) == 1; }));
    EXPECT_EQ(h.var(5), 1) << "entered from a page wait";
    EXPECT_EQ(pageText(e.current_text_page->previous), A() + B());
    EXPECT_EQ(e.current_text_page->length, 0) << "texec started the new page";

    ASSERT_TRUE(click(h, [&] { return h.var(2) == 1; }));
    EXPECT_EQ(h.var(5), 0) << "entered from a click wait";
    EXPECT_EQ(h.var(6), 2);
    // The click wait stands right before the line end. Both texec and the return to the text line
    // could end the line, but only one line end may be recorded.
    EXPECT_EQ(pageText(e.current_text_page), C() + "\n") << "texec ended the line once";
    EXPECT_TRUE(e.sentence_font.isLineEmpty());
}

TEST(TextWindowCommands, GettextGetlogAndCheckpageReadThePages)
{
    // The backslash splits the text into an earlier page of two lines and a current page of one.
    // The array has to be declared in the define section for the last checkpage to store into it.
    EngineHarness h(game(A() + "\n" + B() + "\\" + C() + D() + "\n"
                         "gettext $1\ngetlog $2,1\ngetlog $3,0\ngetlog $4,2\n"
                         "checkpage %1,1\ncheckpage %2,2\ncheckpage %3,0\ncheckpage %4,-3\n"
                         "checkpage ?5[1],1\n", "dim ?5[2]\n"));
    ASSERT_TRUE(h.ready());
    runToPark(h);
    const auto& vars = h.engine().script_h.variable_data;
    EXPECT_EQ(vars[1].str, C() + D()) << "without its line ends";
    // This page was left at the backslash, before its second line had ended, so it has no line end
    // there.
    EXPECT_EQ(vars[2].str, A() + "\n" + B()) << "the page before, line ends included";
    EXPECT_EQ(vars[3].str, C() + D() + "\n");
    EXPECT_EQ(vars[4].str, "") << "no page that far back";
    EXPECT_EQ(h.var(1), 1);
    EXPECT_EQ(h.var(2), 0);
    EXPECT_EQ(h.var(3), 1);
    // A negative distance is answered like 0, the current page.
    EXPECT_EQ(h.var(4), 1);
    // The script declares a single array, so the first in the list is ?5.
    const ArrayVariable& array = h.engine().script_h.array_variables.front();
    EXPECT_EQ(array.data[1], 1);
}

TEST(TextWindowCommands, TheLookbackReachesBackAtMostOneRingLessOnePage)
{
    EngineHarness h(game(""));
    ASSERT_TRUE(h.ready());
    TovraneLabel& e = h.engine();
    runToPark(h);
    // Twenty pages are more than the ring holds, so the oldest have been overwritten by the end.
    for (int page = 0; page < 20; ++page) {
        e.recordText('x');
        e.newPage(true);
    }
    EXPECT_NE(e.pageBefore(16), nullptr);
    // Sixteen earlier pages and the current one make 17; one step more would come round to the
    // current page again.
    EXPECT_EQ(e.pageBefore(17), nullptr);
    EXPECT_EQ(e.pageBefore(0), e.current_text_page);
}

TEST(TextWindowCommands, ReadingPagesIntoTheWrongKindOfVariableIsFatal)
{
    struct Case {
        const char* line;
        const char* message;
    };
    // checkpage needs a variable for a number, gettext and getlog one for a string; each case
    // passes the other kind.
    const Case cases[] = {
        {"checkpage $1,1", "checkpage: no variable."},
        {"gettext %1", "gettext: no string variable."},
        {"getlog %1,1", "getlog: no string variable."},
    };
    for (const Case& c : cases) {
        ScriptRun run = runScript(std::string("*start\n") + c.line + "\nend\n");
        EXPECT_EQ(run.exit_status, 255) << c.line;
        EXPECT_NE(run.output.find(c.message), std::string::npos) << run.output;
    }
}

TEST(TextWindowCommands, Linepage2ChoosesAPageWaitNearTheBottomOfTheWindow)
{
    struct Case {
        int line;
        int state;
    };
    // The default window has 16 lines; the count given is 3.
    for (const Case c : {Case{13, 2}, Case{12, 1}}) {
        EngineHarness h(game("locate 0," + std::to_string(c.line) + "\n" + A() + "\n", "linepage2 3\n"));
        ASSERT_TRUE(h.ready());
        TovraneLabel& e = h.engine();
        // Skipping is left off, because the test needs the wait itself to hold.
        h.start();
        ASSERT_TRUE(h.runUntil([&] { return e.clickstr_state != 0; })) << c.line;
        EXPECT_EQ(e.clickstr_state, c.state) << "from line " << c.line;
        // The wait comes before the line end, so at this point both cases have the same page.
        EXPECT_EQ(pageText(e.current_text_page), A());
        ASSERT_TRUE(click(h, [&] { return h.var(99) == 1; }));
        if (c.state == 2)
            EXPECT_EQ(e.current_text_page->length, 0) << "the page wait cleared the window";
        else
            EXPECT_EQ(pageText(e.current_text_page), A() + "\n");
    }
}
