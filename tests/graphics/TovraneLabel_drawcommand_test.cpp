// The direct drawing commands run from scripts: fills, layers drawn into the composed picture and
// shown by draw, blt's straight, scaled, mirrored and clipped copies, and screenshots as BMP files.
#include <gtest/gtest.h>

#include "graphics/ImageFiles.h"
#include "graphics/SurfaceFixtures.h"

namespace {

constexpr uint16_t WHITE = 0xFFFF;
constexpr uint16_t RED = 0xF800;
constexpr uint16_t GREEN = 0x07E0;

// Ratio 1/1 so that script coordinates are screen pixels.
std::string drawGame(const std::string& lines)
{
    // The closing lines are the signal and the parking place: %1 becomes 1 once the tested
    // commands are through, and the long wait keeps the script from running on while the test
    // reads the surfaces. The text is joined as it is, so `lines` must end with a newline.
    return ";mode320\n*define\ngame\n*start\n" + lines + "mov %1,1\nwait 1000000\n";
}

bool runToEnd(EngineHarness& h)
{
    // Files and layers that the script uses have to be in place before this call, since the
    // commands run from here on.
    h.start();
    return h.runUntil([&] { return h.var(1) == 1; });
}

// The picture on display, as opposed to composedAt, which reads the one still being put together.
// Comparing the two shows whether a command presents its result or leaves that to draw.
uint16_t screenAt(TovraneLabel& e, int x, int y)
{
    return px16(e.screen_surface, x, y);
}

uint16_t composedAt(TovraneLabel& e, int x, int y)
{
    return px16(e.accumulation_surface.get(), x, y);
}

// The btndef picture, as the button commands would leave it: w × h, each column its own colour.
uint16_t sourceColumn(int x)
{
    // The offset keeps every column different from 0, the value of a cleared pixel, so column 0
    // can be told from an untouched one. Column 3 is 0x1003 and column 39 is 0x1027.
    return static_cast<uint16_t>(0x1000 + x);
}

void setButtonSource(TovraneLabel& e, int w, int h)
{
    AnimationInfo& source = e.button_source_layer;
    source.remove();
    source.cell_count = 1;
    // The pixels are written directly and the layer is opaque, so a copy can be compared by exact
    // value.
    source.transparency_mode = TM_OPAQUE;
    source.allocImage(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            setPx16(source.image.get(), x, y, sourceColumn(x));
}

}  // namespace

TEST(DrawCommands, FillsAndCopiesReachTheScreenOnlyWithDraw)
{
    // The variables %2 and %3 mark the two stages, and each wait of 200 ms holds the script there
    // long enough for the test to look before the next command changes the pictures.
    EngineHarness h(drawGame("bg white,1\ndrawfill 255,0,0\nmov %2,1\nwait 200\ndraw\nmov %3,1\nwait 200\n"
                             "drawclear\nofscopy\n"));
    ASSERT_TRUE(h.ready());
    TovraneLabel& e = h.engine();
    h.start();
    ASSERT_TRUE(h.runUntil([&] { return h.var(2) == 1; }));
    // The fill is in the composed picture but not yet on the screen; this holds only until draw
    // runs.
    EXPECT_EQ(composedAt(e, 10, 10), RED);
    EXPECT_NE(screenAt(e, 10, 10), RED);
    ASSERT_TRUE(h.runUntil([&] { return h.var(3) == 1; }));
    EXPECT_EQ(screenAt(e, 10, 10), RED);
    EXPECT_EQ(screenAt(e, 319, 239), RED);
    // Presenting the picture uses up the dirty area, so nothing is left over for a later refresh.
    EXPECT_EQ(e.dirty_rect.area, 0);
    ASSERT_TRUE(h.runUntil([&] { return h.var(1) == 1; }));
    EXPECT_EQ(composedAt(e, 10, 10), RED) << "ofscopy brings the screen back";
}

TEST(DrawCommands, DrawspDrawsAnyCellAndKeepsTheSpritesOwn)
{
    // Two cells of 10: red, then green.
    EngineHarness h(drawGame("lsph 1,\":c/2,100,0;two.bmp\",0,0\ndrawclear\ndrawsp 1,1,256,50,60\n"
                             "drawsp2 1,0,256,200,100,200,100,0\ndrawtext\ndrawbg\n"));
    ASSERT_TRUE(h.ready());
    // The file goes into the game directory after the harness has made it and before runToEnd
    // starts the script that loads it. The colours are given as 0xRRGGBB.
    writeBMP((h.game().path() / "two.bmp").string(), 20, 10, [](int x, int) { return x < 10 ? 0xFF0000u : 0x00FF00u; });
    ASSERT_TRUE(runToEnd(h));
    TovraneLabel& e = h.engine();
    // Cell 1 was drawn by drawsp, but the sprite's own cell is still the one it was loaded with.
    EXPECT_EQ(e.sprite_layers[1].cell_index, 0);
    // drawbg blends the black background over everything at weight 31 of 32.
    EXPECT_EQ(composedAt(e, 55, 65), blendRGB565(blendRGB565(0, GREEN, 31), 0, 31));
    // The cell is 10 wide and drawn at x 50, so it covers columns 50 to 59; the pixels on either
    // side stay black.
    EXPECT_EQ(composedAt(e, 49, 65), 0);
    EXPECT_EQ(composedAt(e, 60, 65), 0);
    // Twice as wide about (200, 100): columns 190..209.
    EXPECT_EQ(composedAt(e, 191, 100), blendRGB565(blendRGB565(0, RED, 31), 0, 31));
    EXPECT_EQ(composedAt(e, 208, 100), blendRGB565(blendRGB565(0, RED, 31), 0, 31));
    EXPECT_EQ(composedAt(e, 188, 100), 0);
    // The height is not scaled, so the 10 rows lie around y 100 and row 90 is above them.
    EXPECT_EQ(composedAt(e, 200, 90), 0);
}

TEST(BltCommand, CopiesScalesMirrorsAndClips)
{
    struct Case {
        const char* name;
        const char* line;
        bool straight;                      // to the screen only, not the composed picture
        std::vector<std::array<int, 3>> pixels;  // x, y, source column (-1 = untouched)
    };
    // The arguments are the destination x, y, width and height, then the same for the source.
    // Equal sizes give a straight copy; otherwise the column is scaled: with 20 pixels from 10
    // columns, x 19 reads column 9. A source width of -10 from column 9 runs backwards, so x 10
    // reads 9 - 5 = 4. A source starting at -5 leaves the first five destination columns
    // untouched.
    const Case cases[] = {
        {"same size", "blt 10,20,5,5,3,0,5,5\n", true, {{10, 20, 3}, {14, 24, 7}, {15, 20, -1}, {9, 20, -1}}},
        {"twice as wide", "blt 0,0,20,4,0,0,10,4\n", false, {{0, 0, 0}, {1, 0, 0}, {2, 0, 1}, {19, 3, 9}, {20, 0, -1}}},
        {"mirrored source", "blt 0,0,20,2,9,0,-10,2\n", false, {{0, 0, 9}, {19, 1, 0}, {10, 0, 4}}},
        {"source cut on the left", "blt 0,0,10,10,-5,0,10,10\n", true, {{4, 0, -1}, {5, 0, 0}, {9, 9, 4}, {10, 0, -1}}},
        {"source cut on the right", "blt 0,0,8,2,36,0,8,2\n", true, {{0, 0, 36}, {3, 0, 39}, {4, 0, -1}}},
        {"destination cut by the screen", "blt 315,0,10,2,0,0,10,2\n", true, {{315, 0, 0}, {319, 1, 4}}},
        {"nothing outside the image", "blt 0,0,10,10,50,0,10,10\n", true, {{0, 0, -1}}},
        {"a mirrored destination copies nothing", "blt 0,0,-10,2,9,0,-10,2\n", false, {{0, 0, -1}, {5, 1, -1}}},
        {"zero sizes copy nothing", "blt 0,0,0,2,0,0,10,2\n", true, {{0, 0, -1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both pictures are cleared to black first, so a pixel of 0 afterwards means that blt did
        // not write it.
        EngineHarness h(drawGame(std::string("drawclear\ndraw\n") + c.line));
        ASSERT_TRUE(h.ready());
        TovraneLabel& e = h.engine();
        // The 40 × 30 size sets the cuts in the table: a source of 8 columns from 36 has only 36
        // to 39 to give, and one from 50 has none.
        setButtonSource(e, 40, 30);
        ASSERT_TRUE(runToEnd(h));
        for (const auto& [x, y, column] : c.pixels) {
            SCOPED_TRACE(std::to_string(x) + "," + std::to_string(y));
            const uint16_t expected = column < 0 ? 0 : sourceColumn(column);
            EXPECT_EQ(screenAt(e, x, y), expected);
            // A straight copy goes past the composed picture, which stays black, while a scaled
            // one must show the same pixel in both.
            EXPECT_EQ(composedAt(e, x, y), c.straight ? 0 : expected);
        }
    }
}

// No picture is set here, so the command has to return without reading a source; the black screen
// shows that it drew nothing.
TEST(BltCommand, WithoutAButtonPictureNothingHappens)
{
    EngineHarness h(drawGame("drawclear\ndraw\nblt 0,0,10,10,0,0,10,10\n"));
    ASSERT_TRUE(h.ready());
    ASSERT_TRUE(runToEnd(h));
    EXPECT_EQ(screenAt(h.engine(), 5, 5), 0);
}

TEST(ScreenshotCommands, TheScreenScaledIntoABMPFile)
{
    EngineHarness h(drawGame("bg white,1\ngetscreenshot 32,24\nsavescreenshot \"shot.bmp\"\n"
                             "savescreenshot2 \"sub\\two.BMP\"\n"));
    ASSERT_TRUE(h.ready());
    // The directory must exist beforehand, as saving does not create it; the nodir case further
    // down expects that failure.
    std::filesystem::create_directory(h.game().path() / "sub");
    ASSERT_TRUE(runToEnd(h));
    TovraneLabel& e = h.engine();
    ASSERT_TRUE(e.screenshot_surface);
    EXPECT_EQ(e.screenshot_surface->w, 32);
    EXPECT_EQ(e.screenshot_surface->format->BitsPerPixel, 32);
    // The second name was written in the script with a backslash and an upper-case extension; it
    // has to arrive as a file inside sub.
    for (const char* name : {"shot.bmp", "sub/two.BMP"}) {
        SCOPED_TRACE(name);
        SurfacePtr saved(SDL_LoadBMP((h.game().path() / name).string().c_str()));
        ASSERT_TRUE(saved);
        EXPECT_EQ(saved->w, 32);
        EXPECT_EQ(saved->h, 24);
        // The loaded file may have another pixel layout, and row32 reads whole 32-bit pixels, so
        // the picture is converted to a known 32-bit format first.
        SurfacePtr rgb(SDL_ConvertSurface(saved.get(), e.image_surface->format, SDL_SWSURFACE));
        Uint8 r, g, b;
        SDL_GetRGB(row32(rgb.get(), 12)[16], rgb->format, &r, &g, &b);
        // White has passed through the 16-bit screen and the scaling, so the check asks for nearly
        // white and not for exactly 255.
        EXPECT_GE(r, 230);
        EXPECT_GE(g, 230);
        EXPECT_GE(b, 230);
    }
}

TEST(ScreenshotCommands, RefusedNamesWriteNothing)
{
    struct Case {
        const char* lines;
        const char* message;
        const char* file;
    };
    // Only the first case lacks a getscreenshot. The others take one, so that the refusal comes
    // from the name: a wrong extension, a path that leaves the game directory, or a directory that
    // does not exist.
    const Case cases[] = {
        {"savescreenshot \"early.bmp\"\n", "savescreenshot: no screenshot has been taken", "early.bmp"},
        {"getscreenshot 0,0\nsavescreenshot \"shot.png\"\n", "savescreenshot: file shot.png is not supported.\n",
         "shot.png"},
        {"getscreenshot 8,8\nsavescreenshot \"..\\out.bmp\"\n", "lies outside the game directory", "../out.bmp"},
        {"getscreenshot 8,8\nsavescreenshot \"/tmp/out.bmp\"\n", "lies outside the game directory", "/tmp/out.bmp"},
        {"getscreenshot 8,8\nsavescreenshot \"nodir/out.bmp\"\n", "cannot be written", "nodir/out.bmp"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lines);
        EngineHarness h(drawGame(c.lines));
        ASSERT_TRUE(h.ready());
        testing::internal::CaptureStdout();
        const bool done = runToEnd(h);
        // The capture ends before the assertion below, which may leave the test; a capture left
        // open would swallow the output of later tests.
        const std::string output = testing::internal::GetCapturedStdout();
        // A refused name is reported but does not stop the script, so it still reaches its last
        // line.
        ASSERT_TRUE(done);
        EXPECT_NE(output.find(c.message), std::string::npos) << output;
        // Joining an absolute path to the game directory yields the absolute path alone, and a
        // file of that name in /tmp could come from elsewhere, so its absence is not checked.
        if (c.file[0] != '/')
            EXPECT_FALSE(std::filesystem::exists(h.game().path() / c.file));
    }
}

TEST(ScreenshotCommands, SizesBeyondTheImageLimitsAreRefused)
{
    struct Case {
        const char* size;
        bool taken;
    };
    const Case cases[] = {
        {"20000,20000", false},
        {"16384,1", false},  // wider than a surface's row can be
        {"16383,2", true},
        {"1,16385", false},
        {"1,16384", true},
        {"8193,8192", false},  // each side within the limit, the pixels beyond 64 M
        {"2147483647,2147483647", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        EngineHarness h(drawGame(std::string("getscreenshot 4,4\ngetscreenshot ") + c.size +
                                 "\nsavescreenshot \"shot.bmp\"\n"));
        ASSERT_TRUE(h.ready());
        testing::internal::CaptureStdout();
        const bool done = runToEnd(h);
        const std::string output = testing::internal::GetCapturedStdout();
        ASSERT_TRUE(done);
        EXPECT_EQ(h.game().exists("shot.bmp"), c.taken);
        if (!c.taken) {
            // The earlier screenshot is gone too, so no stale picture is written under the name.
            EXPECT_NE(output.find("getscreenshot: no screenshot of "), std::string::npos) << output;
            EXPECT_NE(output.find("savescreenshot: no screenshot has been taken"), std::string::npos) << output;
            EXPECT_FALSE(h.engine().screenshot_surface);
        }
    }
}

TEST(ScreenshotCommands, ASizeOfZeroIsOnePixelAndAnEqualSizeKeepsTheSurface)
{
    EngineHarness h(drawGame("getscreenshot 0,0\nmov %2,1\nwait 200\ngetscreenshot 1,1\n"));
    ASSERT_TRUE(h.ready());
    TovraneLabel& e = h.engine();
    h.start();
    ASSERT_TRUE(h.runUntil([&] { return h.var(2) == 1; }));
    ASSERT_TRUE(e.screenshot_surface);
    EXPECT_EQ(e.screenshot_surface->w, 1);
    EXPECT_EQ(e.screenshot_surface->h, 1);
    // Kept for comparing addresses only. The first command made a 1 × 1 surface, so the second,
    // asking for 1,1, finds the size already right and must leave the same object in place.
    const SDL_Surface* first = e.screenshot_surface.get();
    ASSERT_TRUE(h.runUntil([&] { return h.var(1) == 1; }));
    EXPECT_EQ(e.screenshot_surface.get(), first);
}
