// The image commands run from scripts: the background, characters and their order with and
// without effects, bars, number displays, filters, shakes, sprite queries and string sprites,
// and the name tag a pretextgosub routine takes from its text line.
#include <gtest/gtest.h>

#include <climits>
#include <functional>

#include "graphics/ImageFiles.h"
#include "graphics/SurfaceFixtures.h"
#include "support/ScriptRunner.h"
#include "text/Encoding.h"

namespace {

// Colours in RGB565: red in the top five bits, green in the middle six and blue in the low five.
// Layer pixels are compared with these directly, while screen pixels have been through a blend and
// are compared with onBlack or over.
constexpr uint16_t WHITE = 0xFFFF;
constexpr uint16_t RED = 0xF800;
constexpr uint16_t GREEN = 0x07E0;
constexpr uint16_t BLUE = 0x001F;

// The lines under test, then %1 = 1 and a long wait; `labels` follow.
std::string imageGame(const std::string& lines, const std::string& define = "", const std::string& labels = "")
{
    // The order matters: `define` goes before `game`, %1 is set only after the tested lines are
    // done, and the long wait keeps the script from running on into the labels. Each piece passed
    // in must end with its own newline.
    return "*define\n" + define + "game\n*start\n" + lines + "mov %1,1\nwait 1000000\n" + labels;
}

bool runToEnd(EngineHarness& h)
{
    // Pictures the script uses have to be written before this call. The result tells whether %1
    // was reached, so a script that stops early fails the caller's ASSERT.
    h.start();
    return h.runUntil([&] { return h.var(1) == 1; });
}

// An opaque layer pixel keeps 1/32 of what lies beneath it.
uint16_t over(uint16_t below, uint16_t colour)
{
    // Expected screen colours are computed with this blend so that rounding agrees. Nested calls
    // model stacked layers: over(onBlack(RED), GREEN) is green drawn on red drawn on black.
    return blendRGB565(below, colour, 31);
}

uint16_t onBlack(uint16_t colour)
{
    return over(0, colour);
}

uint16_t screenAt(TovraneLabel& e, int x, int y)
{
    return px16(e.screen_surface, x, y);
}

// A full-width character the program's font has.
std::string wideA()
{
    // The character must be a valid two-byte code in the encoding the program was built for, so
    // the bytes differ by build. The Korean case leaves the switch and uses the return at the end,
    // which also gives the function a value on every path.
    switch (buildEncoding().kind) {
    case EncodingKind::ShiftJis: return "\x82\xA0";
    case EncodingKind::OneByte: return "\x83\x9F";
    case EncodingKind::Korean: break;
    }
    return "\xB0\xA1";
}

}  // namespace

TEST(BackgroundCommand, ColoursWithAndWithoutEffects)
{
    struct Case {
        const char* name;
        const char* lines;
        uint16_t screen;       // at (5, 5) after the lines
        uint16_t layer;        // bg_layer's pixel
        bool counter_zero;     // effect_counter afterwards
    };
    // The layer and the screen are checked apart because a command with effect 0 changes only the
    // layer: "bg white,0" leaves the screen black, and "bg black,0" after a white background
    // leaves it white. Of these cases only the timed cross-fade leaves effect_counter above zero.
    const Case cases[] = {
        {"inline instant shows at once", "bg white,1,0\n", onBlack(WHITE), WHITE, true},
        {"number 0 waits for the next refresh", "bg white,0\n", 0, WHITE, true},
        {"the defined effect 1", "bg \"#00ff00\",1\n", onBlack(GREEN), GREEN, true},
        {"a cross-fade ends on the new colour", "bg white,1,0\nbg \"#0000ff\",10,60\n", onBlack(BLUE), BLUE, false},
        {"a later change without effect stays off the screen", "bg white,1\nbg black,0\n", onBlack(WHITE), 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EngineHarness h(imageGame(c.lines));
        ASSERT_TRUE(h.ready());
        ASSERT_TRUE(runToEnd(h));
        TovraneLabel& e = h.engine();
        EXPECT_EQ(screenAt(e, 5, 5), c.screen);
        // The opposite corner is read as well, so a refresh that covered only part of the screen
        // would be noticed.
        EXPECT_EQ(screenAt(e, 319, 239), c.screen);
        ASSERT_TRUE(e.bg_layer.image);
        EXPECT_EQ(e.bg_layer.image->w, 320);
        EXPECT_EQ(e.bg_layer.image->h, 240);
        EXPECT_EQ(px16(e.bg_layer.image.get(), 7, 7), c.layer);
        EXPECT_EQ(e.bg_kind, 0);
        EXPECT_EQ(e.effect_counter == 0, c.counter_zero);
        EXPECT_FALSE(e.wait_flags & EV_EFFECT);
    }
}

TEST(BackgroundCommand, AnImageIsCentredAndTheCharactersGo)
{
    EngineHarness h(imageGame("ld c,\":c;ch.bmp\",1\nbg \"pic.bmp\",1\n"));
    ASSERT_TRUE(h.ready());
    writeFlatBMP(h, "pic.bmp", 100, 60, 0xFF0000);
    writeFlatBMP(h, "ch.bmp", 80, 200, 0x0000FF);
    ASSERT_TRUE(runToEnd(h));
    TovraneLabel& e = h.engine();
    EXPECT_EQ(e.bg_kind, 2);
    EXPECT_EQ(e.bg_layer.area_rect.x, 135);  // 50 wide after the ratio
    EXPECT_EQ(e.bg_layer.area_rect.y, 105);
    // The picture covers 135 to 184 across and 105 to 134 down, while the 40 x 100 character stood
    // below it from row 140 on. The point (160, 200) was therefore inside the character and
    // outside the picture.
    EXPECT_EQ(screenAt(e, 160, 120), onBlack(RED));
    EXPECT_EQ(screenAt(e, 5, 5), 0);
    EXPECT_EQ(screenAt(e, 160, 200), 0) << "the character was removed";
    for (const AnimationInfo& character : e.character_layers)
        EXPECT_FALSE(character.image);
}

TEST(BackgroundCommand, BgcopyKeepsTheWholeScreenAsTheBackground)
{
    // A background smaller than the screen and a sprite beside it: both stay after the sprite goes.
    EngineHarness h(imageGame("bg \"pic.bmp\",1\nlsp 1,\":c;green.bmp\",0,0\nprint 1\nbgcopy\ncsp -1\nprint 1\n"
                              "mov %2,1\nwait 200\nbgcpy\n"));
    ASSERT_TRUE(h.ready());
    writeFlatBMP(h, "pic.bmp", 100, 60, 0xFF0000);
    writeFlatBMP(h, "green.bmp", 20, 20, 0x00FF00);
    TovraneLabel& e = h.engine();
    h.start();
    ASSERT_TRUE(h.runUntil([&] { return h.var(2) == 1; }));
    EXPECT_EQ(e.bg_kind, 2);
    EXPECT_FALSE(e.sprite_layers[1].image);
    ASSERT_TRUE(e.bg_layer.image);
    EXPECT_EQ(e.bg_layer.image->w, 320);
    EXPECT_EQ(e.bg_layer.area_rect.x, 0);
    EXPECT_EQ(e.bg_layer.transparency_mode, TM_OPAQUE);
    // The copy holds the screen as it was; the sprite's refreshed area shows it over black again.
    EXPECT_EQ(px16(e.bg_layer.image.get(), 160, 120), onBlack(RED));
    EXPECT_EQ(px16(e.bg_layer.image.get(), 5, 5), onBlack(GREEN));
    // Green has now been blended twice: once as the sprite before the copy, and once more as part
    // of the background drawn over black. The copied layer itself still holds the value after one
    // blend.
    EXPECT_EQ(screenAt(e, 5, 5), over(0, onBlack(GREEN)));
    EXPECT_EQ(screenAt(e, 5, 200), 0);
    ASSERT_TRUE(h.runUntil([&] { return h.var(1) == 1; }));
    // bgcpy acts like bgcopy and takes the screen as it is now, so the twice-blended value ends up
    // in the layer.
    EXPECT_EQ(px16(e.bg_layer.image.get(), 5, 5), over(0, onBlack(GREEN)));
}

TEST(BackgroundCommand, TheEffectRunsStepByStepBeforeTheScriptGoesOn)
{
    EngineHarness h(imageGame("bg white,10,300\n"));
    ASSERT_TRUE(h.ready());
    TovraneLabel& e = h.engine();
    h.start();
    // The run stops at the first step that has advanced the counter, while the fade is still under
    // way.
    ASSERT_TRUE(h.runUntil([&] { return e.effect_counter > 0; }));
    // Equality, rather than a test of one bit, shows that the effect is the only thing the engine
    // is waiting for. %1 is still 0 because the script is held back until the fade ends.
    EXPECT_EQ(e.wait_flags, EV_EFFECT);
    EXPECT_EQ(h.var(1), 0);
    EXPECT_NE(screenAt(e, 5, 5), onBlack(WHITE));
    ASSERT_TRUE(h.runUntil([&] { return h.var(1) == 1; }));
    EXPECT_GE(e.effect_counter, 300);
    EXPECT_EQ(screenAt(e, 5, 5), onBlack(WHITE));
}

TEST(BackgroundCommand, TheTextWindowGoesFirst)
{
    // The line of text opens the window first, so that bg has something to take away before it
    // draws.
    EngineHarness h(imageGame(wideA() + "\nbg white,1\n"));
    ASSERT_TRUE(h.ready());
    ASSERT_TRUE(runToEnd(h));
    TovraneLabel& e = h.engine();
    EXPECT_EQ(e.window_shown, 0);
    EXPECT_EQ(e.display_mode, 0);
    EXPECT_EQ(screenAt(e, 5, 5), onBlack(WHITE));
}

TEST(CharacterCommands, LdPlacesEachPositionOnTheUnderline)
{
    // The y values come from placing the bottom row of the picture on the underline: 300 halves to
    // 150, and 150 - 100 + 1 = 51. Without the command the bottom row is 239, the last of the
    // screen, and y is 140.
    struct Case {
        const char* define;
        const char* lines;
        int index, x, y;
    };
    // ch.bmp (opaque) is 40 × 100 after the ratio; x = 320 × (position + 1) / 4 − 20.
    const Case cases[] = {
        {"", "ld l,\":c;ch.bmp\",1\n", 0, 60, 140},
        {"", "ld c,\":c;ch.bmp\",1\n", 1, 140, 140},
        {"", "ld r,\":c;ch.bmp\",1\n", 2, 220, 140},
        {"", "ld right,\":c;ch.bmp\",1\n", 2, 220, 140},  // only the first letter counts
        {"underline 300\n", "ld c,\":c;ch.bmp\",1\n", 1, 140, 51},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lines);
        EngineHarness h(imageGame(c.lines, c.define));
        ASSERT_TRUE(h.ready());
        writeFlatBMP(h, "ch.bmp", 80, 200, 0x0000FF);
        ASSERT_TRUE(runToEnd(h));
        TovraneLabel& e = h.engine();
        const AnimationInfo& character = e.character_layers[c.index];
        ASSERT_TRUE(character.image);
        EXPECT_TRUE(character.shown);
        EXPECT_EQ(character.area_rect.x, c.x);
        EXPECT_EQ(character.area_rect.y, c.y);
        // One point in the middle of the picture and one just left of its edge pin down where it
        // was drawn, not only the position stored in the layer.
        EXPECT_EQ(screenAt(e, c.x + 20, c.y + 50), onBlack(BLUE));
        EXPECT_EQ(screenAt(e, c.x - 1, c.y + 50), 0);
    }
}

TEST(CharacterCommands, LdWithAMissingFileOrAnotherLetter)
{
    // The unknown letter x is followed by the effect at once, with no file name between them.
    EngineHarness h(imageGame("ld c,\"none.bmp\",10,60\nbg \"nobg.bmp\",10,60\nld x,10,50\n"));
    ASSERT_TRUE(h.ready());
    testing::internal::CaptureStdout();
    const bool done = runToEnd(h);
    const std::string output = testing::internal::GetCapturedStdout();
    ASSERT_TRUE(done);
    // The steps of an effect read the arguments again but load nothing.
    for (const std::string name : {"none.bmp", "nobg.bmp"}) {
        const std::string message = " *** can't find file [" + name + "] ***";
        const size_t first = output.find(message);
        EXPECT_NE(first, std::string::npos) << output;
        // The second search starts one past the first hit, so any repeated message is found. If
        // there was no first hit, npos + 1 wraps to 0 and the search simply covers the whole
        // output.
        EXPECT_EQ(output.find(message, first + 1), std::string::npos) << output;
    }
    TovraneLabel& e = h.engine();
    EXPECT_FALSE(e.character_layers[1].image);
    EXPECT_GE(e.effect_counter, 50) << "ld x still runs its effect";
}

TEST(CharacterCommands, ClRemovesTheNamedPositions)
{
    struct Case {
        const char* line;
        bool left, centre, right;
        int min_counter;
    };
    // The letter a removes all three characters. An unknown letter removes none, but its effect
    // still runs for its 60 milliseconds, which the minimum counter checks.
    const Case cases[] = {
        {"cl a,1\n", false, false, false, 0},
        {"cl l,1\n", false, true, true, 0},
        {"cl r,1\n", true, true, false, 0},
        {"cl x,10,60\n", true, true, true, 60},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        // The first two characters are loaded with effect 0 and reach the screen only with the
        // refresh of the third. Once all three are up, the line under test runs.
        EngineHarness h(imageGame(std::string("ld l,\":c;ch.bmp\",0\nld c,\":c;ch.bmp\",0\nld r,\":c;ch.bmp\",1\n") + c.line));
        ASSERT_TRUE(h.ready());
        writeFlatBMP(h, "ch.bmp", 80, 200, 0x0000FF);
        ASSERT_TRUE(runToEnd(h));
        TovraneLabel& e = h.engine();
        EXPECT_EQ(static_cast<bool>(e.character_layers[0].image), c.left);
        EXPECT_EQ(static_cast<bool>(e.character_layers[1].image), c.centre);
        EXPECT_EQ(static_cast<bool>(e.character_layers[2].image), c.right);
        // The columns 80 and 240 are the middles of the left and right characters, which cover 60
        // to 99 and 220 to 259.
        EXPECT_EQ(screenAt(e, 80, 190), c.left ? onBlack(BLUE) : 0);
        EXPECT_EQ(screenAt(e, 240, 190), c.right ? onBlack(BLUE) : 0);
        EXPECT_GE(e.effect_counter, c.min_counter);
    }
}

TEST(CharacterCommands, HumanorderPutsTheFirstLetterInFront)
{
    struct Case {
        const char* order;
        std::array<int, 3> expected;
        uint16_t overlap;  // where left and right overlap
    };
    // The order array lists layer indexes from front to back, with -1 for places not filled. With
    // "rcl" the right picture is blended last, over the left one. A character that is not named is
    // not drawn, so "lx" shows red alone and the empty order shows nothing.
    const Case cases[] = {
        {"rcl", {2, 1, 0}, over(onBlack(RED), GREEN)},
        {"lcr", {0, 1, 2}, over(onBlack(GREEN), RED)},
        {"lx", {0, -1, -1}, onBlack(RED)},
        {"", {-1, -1, -1}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.order);
        // Both 200 wide after the ratio: left spans -20..179, right 140..339.
        EngineHarness h(imageGame(std::string("ld l,\":c;left.bmp\",0\nld r,\":c;right.bmp\",0\nhumanorder \"") + c.order +
                                  "\",1\n"));
        ASSERT_TRUE(h.ready());
        writeFlatBMP(h, "left.bmp", 400, 100, 0xFF0000);
        writeFlatBMP(h, "right.bmp", 400, 100, 0x00FF00);
        ASSERT_TRUE(runToEnd(h));
        TovraneLabel& e = h.engine();
        EXPECT_EQ(e.character_order, c.expected);
        EXPECT_EQ(screenAt(e, 160, 220), c.overlap);
    }
}

TEST(BarCommands, DrawnWidthFollowsTheValue)
{
    // The arguments are number, value, x, y, width, height, maximum and colour. The drawn width is
    // the halved full width times value / maximum: 100 x 5 / 10 = 50. A value of zero or less, a
    // maximum of zero or a width of zero gives no image, though the layer itself still exists.
    struct Case {
        const char* line;
        bool image;
        int width;
        int full_width = 100;
    };
    // Full width 200 is 100 pixels after the ratio.
    const Case cases[] = {
        {"bar 1,0,20,40,200,20,10,\"#ff0000\"\n", false, 0},
        {"bar 1,10,20,40,200,20,10,\"#ff0000\"\n", true, 100},
        {"bar 1,5,20,40,200,20,10,\"#ff0000\"\n", true, 50},
        {"bar 1,-3,20,40,200,20,10,\"#ff0000\"\n", false, 0},
        {"bar 1,5,20,40,200,20,0,\"#ff0000\"\n", false, 0},  // no maximum
        {"bar 1,5,20,40,0,20,10,\"#ff0000\"\n", false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        EngineHarness h(imageGame(std::string(c.line) + "print 1\n"));
        ASSERT_TRUE(h.ready());
        ASSERT_TRUE(runToEnd(h));
        TovraneLabel& e = h.engine();
        ASSERT_TRUE(e.bar_layers[1]);
        const AnimationInfo& bar = *e.bar_layers[1];
        EXPECT_EQ(static_cast<bool>(bar.image), c.image);
        EXPECT_EQ(bar.area_rect.x, 10);
        EXPECT_EQ(bar.area_rect.y, 20);
        EXPECT_EQ(bar.bar_full_width, c.full_width);
        if (c.image) {
            EXPECT_EQ(bar.area_rect.w, c.width);
            EXPECT_EQ(bar.image->h, 10);
            EXPECT_EQ(screenAt(e, 10, 20), onBlack(RED));
            // This is the last pixel of the bar, in its bottom row; the next check looks one
            // column further right, so a width off by one in either direction is caught.
            EXPECT_EQ(screenAt(e, 10 + c.width - 1, 29), onBlack(RED));
            EXPECT_EQ(screenAt(e, 10 + c.width, 25), 0);
        } else {
            EXPECT_EQ(screenAt(e, 10, 20), 0);
        }
    }
}

TEST(BarCommands, ReplacingClearingAndNumbersOutOfRange)
{
    EngineHarness h(imageGame("bar 2,10,0,0,200,20,10,\"#ff0000\"\nbar 2,2,0,0,200,20,10,\"#00ff00\"\nprint 1\n"
                              "mov %2,1\nwait 200\nbarclear\nprint 1\nbar 100,1,0,0,10,10,1,\"#ffffff\"\n"));
    ASSERT_TRUE(h.ready());
    TovraneLabel& e = h.engine();
    h.start();
    ASSERT_TRUE(h.runUntil([&] { return h.var(2) == 1; }));
    ASSERT_TRUE(e.bar_layers[2]);
    // The second bar replaces the first under the same number: 100 x 2 / 10 = 20 pixels. Column 50
    // lies inside the first bar's 100 pixels and outside the second's 20.
    EXPECT_EQ(e.bar_layers[2]->area_rect.w, 20);
    EXPECT_EQ(screenAt(e, 5, 5), onBlack(GREEN));
    EXPECT_EQ(screenAt(e, 50, 5), 0) << "the longer bar's area was refreshed away";
    testing::internal::CaptureStdout();
    const bool done = h.runUntil([&] { return h.var(1) == 1; });
    const std::string output = testing::internal::GetCapturedStdout();
    ASSERT_TRUE(done);
    EXPECT_FALSE(e.bar_layers[2]);
    EXPECT_EQ(screenAt(e, 5, 5), 0);
    // A number out of range is reported and skipped. That the script still reaches %1 shows it is
    // not fatal.
    EXPECT_NE(output.find(" *** bar number 100 is out of range ***"), std::string::npos) << output;
}

TEST(NumberCommands, PrnumShowsThreeCharactersAndPrnumclearRemovesThem)
{
    EngineHarness h(imageGame("prnum 3,42,20,40,16,16,\"#ff0000\"\nprnum 3,7,20,40,16,16,\"#ff0000\"\nprint 1\n"
                              "mov %2,1\nwait 200\nprnumclear\nprnum -1,1,0,0,8,8,\"#ffffff\"\n"));
    ASSERT_TRUE(h.ready());
    TovraneLabel& e = h.engine();
    h.start();
    ASSERT_TRUE(h.runUntil([&] { return h.var(2) == 1; }));
    ASSERT_TRUE(e.number_layers[3]);
    const AnimationInfo& number = *e.number_layers[3];
    // The expected text is made by the engine's own conversion with a width of 3, so the test does
    // not depend on which characters that conversion uses for padding and digits.
    std::string expected;
    e.script_h.getStringFromInteger(expected, 7, 3);
    EXPECT_EQ(number.source_name, expected);
    EXPECT_EQ(number.number_value, 7);
    EXPECT_EQ(number.transparency_mode, TM_STRING);
    // The position 20, 40 is halved to 10, 20, but the glyph size stays at the 16 given in the
    // script.
    EXPECT_EQ(number.glyph_width, 16);  // unscaled
    EXPECT_EQ(number.area_rect.x, 10);
    EXPECT_EQ(number.area_rect.y, 20);
    ASSERT_TRUE(number.image);
    // Counting red pixels over the whole area of the layer avoids relying on the shape of the
    // digit in a particular font.
    int lit = 0;
    for (int y = 20; y < 20 + number.area_rect.h; ++y)
        for (int x = 10; x < 10 + number.area_rect.w; ++x)
            lit += dominant(screenAt(e, x, y)) == 'r';
    EXPECT_GT(lit, 0);

    testing::internal::CaptureStdout();
    const bool done = h.runUntil([&] { return h.var(1) == 1; });
    const std::string output = testing::internal::GetCapturedStdout();
    ASSERT_TRUE(done);
    EXPECT_FALSE(e.number_layers[3]);
    EXPECT_NE(output.find(" *** number display -1 is out of range ***"), std::string::npos) << output;
}

TEST(QuakeCommands, LastAtLeastFourTimesTheAmplitudeAndEndUnshifted)
{
    for (const char* command : {"quake", "quakex", "quakey"}) {
        SCOPED_TRACE(command);
        EngineHarness h(imageGame("bg \"pic.bmp\",1\n" + std::string(command) + " 5,10\n"));
        ASSERT_TRUE(h.ready());
        writeFlatBMP(h, "pic.bmp", 100, 60, 0xFF0000);
        ASSERT_TRUE(runToEnd(h));
        TovraneLabel& e = h.engine();
        EXPECT_GE(e.effect_counter, 20);
        // The script asks for 10 milliseconds, but four times the amplitude of 5 is 20, and the
        // longer of the two wins.
        EXPECT_EQ(e.tmp_effect.duration, 20);
        EXPECT_EQ(e.tmp_effect.number, 5);
        EXPECT_FALSE(e.wait_flags & EV_EFFECT);
        // The four points are two opposite corners of the picture, at (135, 105) and (184, 134),
        // each with the pixel just outside it. A shake that ended even one pixel to the side would
        // change one of them.
        EXPECT_EQ(screenAt(e, 135, 105), onBlack(RED));
        EXPECT_EQ(screenAt(e, 134, 105), 0);
        EXPECT_EQ(screenAt(e, 184, 134), onBlack(RED));
        EXPECT_EQ(screenAt(e, 185, 134), 0);
    }
}

TEST(QuakeCommands, FourTimesAHugeAmplitudeIsTheLongestDuration)
{
    EngineHarness h(imageGame("quake 1000000000,10\n"));
    ASSERT_TRUE(h.ready());
    h.start();
    // The test ends once the shake has begun, since it could not wait for its end. Four times
    // 1000000000 exceeds INT_MAX, so the duration is held at that limit instead of wrapping to a
    // negative number, which would end the shake at once.
    ASSERT_TRUE(h.runUntil([&] { return h.engine().effect_counter > 0; }));
    EXPECT_EQ(h.engine().tmp_effect.duration, INT_MAX);
    EXPECT_TRUE(h.engine().wait_flags & EV_EFFECT);
}

TEST(FilterCommands, MonocroAndNegaTintAndRestore)
{
    // A white picture in the middle of the black screen.
    EngineHarness h(imageGame("bg \"pic.bmp\",1\nmonocro \"#ff0000\"\nmov %2,1\nwait 200\nmonocro off\n"
                              "mov %3,1\nwait 200\nnega 1\nmov %4,1\nwait 200\nnega 0\n"));
    ASSERT_TRUE(h.ready());
    writeFlatBMP(h, "pic.bmp", 100, 60, 0xFFFFFF);
    TovraneLabel& e = h.engine();
    h.start();
    const uint16_t white = onBlack(WHITE);
    // The tint turns the white into red alone and leaves black black.
    ASSERT_TRUE(h.runUntil([&] { return h.var(2) == 1; }));
    EXPECT_EQ(dominant(screenAt(e, 160, 120)), 'r');
    // The mask 0x07FF covers the green and blue bits, so nothing but red may be left in the pixel.
    EXPECT_EQ(screenAt(e, 160, 120) & 0x07FF, 0);
    EXPECT_EQ(e.monocro_table[255], (ColorRGB{254, 0, 0}));
    EXPECT_EQ(screenAt(e, 5, 5), 0);
    struct Step {
        int marker;
        uint16_t inside, outside;
    };
    // The steps follow the order of the script: monocro off, nega 1, nega 0. They cannot be
    // reordered, because the run only moves forward. The negative flips every bit of the finished
    // screen pixel, so the blended white becomes its complement and the untouched black becomes
    // full white.
    const Step steps[] = {{3, white, 0}, {4, static_cast<uint16_t>(white ^ 0xFFFF), WHITE}, {1, white, 0}};
    for (const Step& s : steps) {
        SCOPED_TRACE(s.marker);
        ASSERT_TRUE(h.runUntil([&] { return h.var(s.marker) == 1; }));
        EXPECT_EQ(screenAt(e, 160, 120), s.inside);
        EXPECT_EQ(screenAt(e, 5, 5), s.outside);
    }
    EXPECT_FALSE(e.monocro_flag);
    EXPECT_EQ(e.nega_mode, 0);
}

TEST(SpriteCommands, AllsphideHidesEverySpriteUntilAllspresume)
{
    // The two sprites are far apart in number, so the hiding must reach the whole range. Each
    // switch is followed by a print because the checks read the screen, which changes only with a
    // refresh.
    EngineHarness h(imageGame("lsp 1,\":c;red.bmp\",0,0\nlsp 900,\":c;red.bmp\",100,100\nprint 1\nallsphide\nprint 1\n"
                              "mov %2,1\nwait 200\nallspresume\nprint 1\n"));
    ASSERT_TRUE(h.ready());
    writeFlatBMP(h, "red.bmp", 20, 20, 0xFF0000);
    TovraneLabel& e = h.engine();
    h.start();
    ASSERT_TRUE(h.runUntil([&] { return h.var(2) == 1; }));
    EXPECT_TRUE(e.all_sprites_hidden);
    EXPECT_EQ(screenAt(e, 5, 5), 0);
    EXPECT_EQ(screenAt(e, 55, 55), 0);
    ASSERT_TRUE(h.runUntil([&] { return h.var(1) == 1; }));
    EXPECT_EQ(screenAt(e, 5, 5), onBlack(RED));
    EXPECT_EQ(screenAt(e, 55, 55), onBlack(RED));
}

TEST(SpriteCommands, SizeAndModeQueries)
{
    // Ratio 1/1: the three-cell sprite keeps its 120 × 20 pixels.
    EngineHarness h(";mode320\n" + imageGame("lsp 1,\":c/3,100,0;three.bmp\",0,0\nlsph 2,\"three.bmp\",0,0\n"
                                             "getspsize 1,%2,%3,%4\ngetspsize 2,%5,%6\n"
                                             "getspmode %7,1\ngetspmode %8,2\nmov %9,5\ngetspsize 1000,%9,%10\n"));
    ASSERT_TRUE(h.ready());
    writeFlatBMP(h, "three.bmp", 120, 20, 0x00FF00);
    testing::internal::CaptureStdout();
    const bool done = runToEnd(h);
    const std::string output = testing::internal::GetCapturedStdout();
    ASSERT_TRUE(done);
    // The width reported is that of one cell, 120 / 3 = 40. Sprite 2 has no cell count and reports
    // the full 120, and being hidden affects its mode but not its size.
    EXPECT_EQ(h.var(2), 40);
    EXPECT_EQ(h.var(3), 20);
    EXPECT_EQ(h.var(4), 3);
    EXPECT_EQ(h.var(5), 120);
    EXPECT_EQ(h.var(6), 20);
    EXPECT_EQ(h.var(7), 1);
    EXPECT_EQ(h.var(8), 0);
    EXPECT_EQ(h.var(9), 5) << "an unknown sprite leaves the variables alone";
    EXPECT_NE(output.find(" *** sprite number 1000 is out of range ***"), std::string::npos) << output;
}

TEST(SpriteCommands, SpreloadRebuildsFromTheFile)
{
    EngineHarness h(imageGame("lsp 1,\":c;one.bmp\",0,0\nprint 1\nmov %2,1\nwait 200\nspreload 1\nprint 1\n"));
    ASSERT_TRUE(h.ready());
    writeFlatBMP(h, "one.bmp", 20, 20, 0xFF0000);
    TovraneLabel& e = h.engine();
    h.start();
    ASSERT_TRUE(h.runUntil([&] { return h.var(2) == 1; }));
    EXPECT_EQ(screenAt(e, 5, 5), onBlack(RED));
    // The picture is replaced while the script sits in its wait, before spreload runs. The
    // sprite's name does not change, so green can only appear if the file is read again.
    writeFlatBMP(h, "one.bmp", 20, 20, 0x00FF00);
    ASSERT_TRUE(h.runUntil([&] { return h.var(1) == 1; }));
    EXPECT_EQ(screenAt(e, 5, 5), onBlack(GREEN));
}

namespace {

// key.bmp: column 0 holds the key colour (blue) on rows 1 to 3, column 1 is white.
void writeKeyRowsBMP(EngineHarness& h)
{
    // The key colour stops short of the first and last rows, so a test can tell whether a
    // gradation spans the rows that hold the key or the whole height.
    writeBMP((h.game().path() / "key.bmp").string(), 2, 5,
             [](int x, int y) { return x == 0 && y >= 1 && y <= 3 ? 0x0000FFu : 0xFFFFFFu; });
}

}  // namespace

TEST(SpriteCommands, RgbGradationRecoloursTheKeyRowsTopToBottom)
{
    // Ratio 1/1.
    EngineHarness h(";mode320\n" + imageGame("lsp 1,\":c;key.bmp\",0,0\n"
                                             "sp_rgb_gradation 1,0,0,0,200,100,0,0,0,255,128\n"
                                             "sp_rgb_gradation 2,0,0,0,0,0,0,0,0,255,0\n"));
    ASSERT_TRUE(h.ready());
    writeKeyRowsBMP(h);
    ASSERT_TRUE(runToEnd(h));
    AnimationInfo& sprite = h.engine().sprite_layers[1];
    ASSERT_TRUE(sprite.image);
    SDL_Surface* image = sprite.image.get();
    auto alpha = [&](int x, int y) { return sprite.alpha_plane[static_cast<size_t>(y) * image->w + x]; };
    EXPECT_EQ(px16(image, 0, 0), WHITE);
    EXPECT_EQ(px16(image, 0, 1), rgb565(0, 0, 0));
    // Three rows hold the key, so the middle one is halfway from 0, 0, 0 to 200, 100, 0, which is
    // 100, 50, 0. The first of them takes the upper colour exactly and the last the lower one.
    EXPECT_EQ(px16(image, 0, 2), rgb565(100, 50, 0));
    EXPECT_EQ(px16(image, 0, 3), rgb565(200, 100, 0));
    // The new alpha applies only to the recoloured pixels; the white neighbour in the same row
    // keeps 255.
    EXPECT_EQ(alpha(0, 2), 128);
    EXPECT_EQ(px16(image, 1, 2), WHITE);
    EXPECT_EQ(alpha(1, 2), 255);
}

// A sprite drawn twice blends from what was worked out of its pixels; the recoloured rows still
// show at the next draw.
TEST(SpriteCommands, RgbGradationShowsOnASpriteDrawnBefore)
{
    // Hiding the sprite and showing it again forces a second draw before the colours change. The
    // upper and lower colours are equal here, so every key row gets the same value and one sampled
    // row is enough.
    EngineHarness h(";mode320\n" + imageGame("lsp 1,\":c;key.bmp\",0,0\nprint 1\nvsp 1,0\nprint 1\nvsp 1,1\nprint 1\n"
                                             "mov %2,1\nwait 200\n"
                                             "sp_rgb_gradation 1,200,100,0,200,100,0,0,0,255,255\nprint 1\n"));
    ASSERT_TRUE(h.ready());
    writeKeyRowsBMP(h);
    TovraneLabel& e = h.engine();
    h.start();
    ASSERT_TRUE(h.runUntil([&] { return h.var(2) == 1; }));
    EXPECT_EQ(screenAt(e, 0, 2), onBlack(rgb565(0, 0, 255)));
    ASSERT_TRUE(h.runUntil([&] { return h.var(1) == 1; }));
    EXPECT_EQ(screenAt(e, 0, 2), onBlack(rgb565(200, 100, 0)));
    EXPECT_EQ(screenAt(e, 1, 2), onBlack(WHITE));
}

TEST(SpriteCommands, LogspMakesAShownStringSprite)
{
    // No print follows, so the checks below are about the layers and not the screen. logsp takes
    // size and colour from defaults, while logsp2 gives them itself: a glyph of 8 x 10, spacings 2
    // and 0, then one colour for each cell.
    EngineHarness h(imageGame("logsp 2,\"ab\",10,20\nlogsp2 3,\"ab\",30,40,8,10,2,0,\"#ff0000\",\"#00ff00\"\n"));
    ASSERT_TRUE(h.ready());
    ASSERT_TRUE(runToEnd(h));
    TovraneLabel& e = h.engine();
    const AnimationInfo& plain = e.sprite_layers[2];
    EXPECT_TRUE(plain.shown);
    EXPECT_EQ(plain.transparency_mode, TM_STRING);
    EXPECT_EQ(plain.area_rect.x, 10);  // unscaled
    EXPECT_EQ(plain.area_rect.y, 20);
    EXPECT_EQ(plain.cell_count, 1);
    EXPECT_EQ(plain.cell_colors[0], (ColorRGB{255, 255, 255}));
    // Without a size of its own, the sprite takes over that of the font used for text.
    EXPECT_EQ(plain.glyph_width, e.sentence_font.font_size[0]);
    EXPECT_FALSE(plain.single_line);
    EXPECT_TRUE(plain.image);
    const AnimationInfo& sized = e.sprite_layers[3];
    EXPECT_EQ(sized.cell_count, 2);
    EXPECT_EQ(sized.glyph_width, 8);
    EXPECT_EQ(sized.glyph_height, 10);
    // The pitch is the glyph width plus the spacing, 8 + 2.
    EXPECT_EQ(sized.glyph_pitch, 10);
    EXPECT_EQ(sized.cell_colors[1], (ColorRGB{0, 255, 0}));
    EXPECT_TRUE(sized.image);
}

TEST(OtherImageCommands, CaptionAndTheDisabledMoviePlayers)
{
    EngineHarness h(imageGame("caption \"My game\"\nmpegplay \"op.mpg\",1\navi \"ed.avi\",0\n"));
    ASSERT_TRUE(h.ready());
    testing::internal::CaptureStdout();
    const bool done = runToEnd(h);
    const std::string output = testing::internal::GetCapturedStdout();
    ASSERT_TRUE(done);
    EXPECT_EQ(h.engine().wm_title, "My game");
    EXPECT_EQ(h.engine().wm_icon, "My game");
    EXPECT_NE(output.find("mpegplay command is disabled.\n"), std::string::npos) << output;
    EXPECT_NE(output.find("avi command is disabled.\n"), std::string::npos) << output;
    // A disabled command must still be known to the engine: it prints its own message and the
    // script goes on, without the message for unknown commands.
    EXPECT_EQ(output.find("is not supported yet"), std::string::npos) << output;
}

TEST(GettagCommand, TakesTheTagOffTheTextLine)
{
    struct Case {
        const char* name;
        std::string define;
        std::string line;
        int number;
        const char* text;
    };
    // The first two bytes of the last tag are a separate literal because a hex escape takes in as
    // many hex digits as follow, so the 7 of "7/Ann" would become part of \x79.
    const Case cases[] = {
        {"a number and a text", "", "[3/Hello]" + wideA(), 3, "Hello"},
        {"blanks around the tag", "", "  [12/Bob]  " + wideA(), 12, "Bob"},
        {"a tag with one part", "", "[5]" + wideA(), 5, ""},
        {"no tag", "", wideA(), 0, ""},
        {"full-width brackets with zenkakko", "zenkakko\n", "\x81\x79" "7/Ann\x81\x7A" + wideA(), 7, "Ann"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // %2 and $3 start with values that no case expects, so a missing tag or part must really
        // write 0 and the empty string. The routine stands behind the long wait and is entered
        // only through pretextgosub.
        EngineHarness h(imageGame("mov %2,-1\nmov $3,\"old\"\n" + c.line + "\n", c.define + "pretextgosub *pre\n",
                                  "*pre\ngettag %2,$3\nreturn\n"));
        ASSERT_TRUE(h.ready());
        ASSERT_TRUE(runToEnd(h));
        TovraneLabel& e = h.engine();
        EXPECT_EQ(h.var(2), c.number);
        EXPECT_EQ(e.script_h.variable_data[3].str, c.text);
        ASSERT_NE(e.current_text_page, nullptr);
        // The string is built from the buffer and its length, so the check covers just the text in
        // use on the page.
        const std::string shown(e.current_text_page->buffer.data(), static_cast<size_t>(e.current_text_page->length));
        EXPECT_NE(shown.find(wideA()), std::string::npos);
        EXPECT_EQ(shown.find('['), std::string::npos) << "the tag is not shown";
    }
}

TEST(GettagCommand, AnUnclosedTagStopsAtTheLineEnd)
{
    // The third variable asks for a part the line does not have and gets an empty string. The text
    // of the second ends at the newline and does not run into the following command.
    EngineHarness h(imageGame("[4/Open\n", "pretextgosub *pre\n", "*pre\ngettag %2,$3,$4\nreturn\n"));
    ASSERT_TRUE(h.ready());
    ASSERT_TRUE(runToEnd(h));
    EXPECT_EQ(h.var(2), 4);
    EXPECT_EQ(h.engine().script_h.variable_data[3].str, "Open");
    EXPECT_EQ(h.engine().script_h.variable_data[4].str, "");
}

TEST(GettagCommand, OutsideASubroutineIsFatal)
{
    // The error ends the program, so this goes through runScript, which reports an exit status and
    // the output, and not through the engine harness used by the other tests.
    const ScriptRun run = runScript("*define\ngame\n*start\ngettag %0\nend\n");
    EXPECT_EQ(run.exit_status, 255);
    EXPECT_NE(run.output.find("gettag: not in a subroutine, i.e. pretextgosub"), std::string::npos) << run.output;
}

TEST(ImageCommandTable, EveryCommandHasItsRow)
{
    // One line per name, including the aliases that share a handler.
    const char* const lines[] = {
        "allsphide", "allspresume", "avi \"a.avi\",0", "bar 0,1,0,0,10,10,1,\"#ffffff\"", "barclear",
        "bg black,0", "bgcopy", "bgcpy", "blt 0,0,1,1,0,0,1,1", "caption \"c\"", "cl a,0", "draw", "drawbg",
        "drawbg2 10,10,100,100,0", "drawclear", "drawfill 1,2,3", "drawsp 1,0,256,0,0",
        "drawsp2 1,0,256,0,0,100,100,0", "drawtext", "getscreenshot 8,8", "getspmode %2,1",
        "getspsize 1,%2,%3", "humanorder \"lcr\",0", "ld c,\"x.bmp\",0", "logsp 1,\"a\",0,0",
        "logsp2 1,\"a\",0,0,8,8,0,0", "monocro off", "mpegplay \"m.mpg\",0", "nega 0", "ofscopy", "ofscpy",
        "prnum 0,1,0,0,8,8,\"#ffffff\"", "prnumclear", "quake 1,4", "quakex 1,4", "quakey 1,4", "repaint",
        "savescreenshot \"s.bmp\"", "savescreenshot2 \"t.bmp\"", "sp_rgb_gradation 1,0,0,0,0,0,0,0,0,0,0",
        "spreload 1",
    };
    // All the lines run as one script. None of them may write to %1, which signals the end, so the
    // query commands use %2 and %3. Effects are 0 or very short to keep the run quick.
    std::string script;
    for (const char* line : lines)
        script += std::string(line) + "\n";
    EngineHarness h(imageGame(script));
    ASSERT_TRUE(h.ready());
    testing::internal::CaptureStdout();
    const bool done = runToEnd(h);
    const std::string output = testing::internal::GetCapturedStdout();
    ASSERT_TRUE(done);
    // Messages about missing pictures are expected here and ignored; only the one for a command
    // without a handler counts.
    EXPECT_EQ(output.find("is not supported yet"), std::string::npos) << output;
    // The screenshot commands leave files behind, so they can be checked for a result as well. In
    // the list getscreenshot comes before both saves, and that order should be kept.
    EXPECT_TRUE(h.game().exists("s.bmp"));
    EXPECT_TRUE(h.game().exists("t.bmp"));
}

TEST(ImageCommandLimits, ExtremeNumbersSaturateInsteadOfOverflowing)
{
    // Under the sanitizer build each of these lines ended the program with an overflow report.
    const auto nothing = [](TovraneLabel&) {};
    struct Case {
        const char* line;
        std::function<void(TovraneLabel&)> check;
        const char* define = "";
    };
    const Case cases[] = {
        // The opacity is limited to 0..256: a wrapped sum made an opaque sprite transparent.
        {"msp 1,0,0,2147483647", [](TovraneLabel& e) { EXPECT_EQ(e.sprite_layers[1].opacity, 256); }},
        {"msp 1,0,0,-2147483648", [](TovraneLabel& e) { EXPECT_EQ(e.sprite_layers[1].opacity, 0); }},
        {"rnd %2,-2147483648", nothing},
        {"logsp2 2,\"abc\",10,10,10,10,2147483638,0", nothing},
        {"logsp2 2,\"abc\",10,10,2147483647,2147483647,2147483647", nothing},
        {"logsp2 2,\"abc\",10,10,10,2147483647,0,0", nothing},
        {"logsp2 2,\"abc\",10,10,2147483647,10,0,0", nothing},
        {"logsp2 2,\"abc\",10,10,1073741826,1073741826,0,0", nothing},
        {"lsp 3,\":s/10,10,2147483647;#FFFFFFabc\",0,0", nothing},
        {"lsp 3,\":s/10,2147483647,0;#FFFFFFabc\",0,0", nothing},
        {"prnum 1,2147483647,0,0,2147483647,2147483647,\"#FFFFFF\"", nothing},
        {"drawbg2 0,0,100,100,-2147483648", nothing},
        {"drawbg2 0,0,2147483647,2147483647,45", nothing},
        // Text of a sprite, and its shadow as far off as the script puts it.
        {"lsp 3,\":s/10,10,0;#FFFFFFabc\",0,0", nothing, "shadedistance 2147483647,2147483647\n"},
        {"lsp 3,\":s/10,10,0;#FFFFFFabc\",2147483647,2147483647", nothing, "shadedistance -2147483648,-2147483648\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        EngineHarness h(imageGame(std::string("lsp 1,\":c;#FFFFFF\",0,0\n") + c.line + "\n", c.define));
        ASSERT_TRUE(h.ready());
        testing::internal::CaptureStdout();
        const bool done = runToEnd(h);
        testing::internal::GetCapturedStdout();
        ASSERT_TRUE(done);
        c.check(h.engine());
    }
}
