// The player's desktop controls in the real program, in a real window under Xvfb with real keys
// and clicks: what the window shows and what the program writes.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include <SDL_image.h>
#include <X11/Xutil.h>
#include <filesystem>

#include "graphics/Surface.h"
#include "graphics/ImageFiles.h"
#include "support/PlayerWindow.h"
#include "text/Encoding.h"

namespace {

constexpr uint32_t PANEL_GREY = 0x202020;

size_t countPixels(const std::vector<uint32_t>& picture, uint32_t colour)
{
    return static_cast<size_t>(std::count(picture.begin(), picture.end(), colour));
}

size_t countLightPixels(const std::vector<uint32_t>& picture)
{
    return static_cast<size_t>(std::count_if(picture.begin(), picture.end(), [](uint32_t p) {
        return (p >> 16 & 0xFF) > 0xC0 && (p >> 8 & 0xFF) > 0xC0 && (p & 0xFF) > 0xC0;
    }));
}

size_t differingPixels(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b)
{
    if (a.size() != b.size())
        return std::max(a.size(), b.size());
    size_t differing = 0;
    for (size_t i = 0; i < a.size(); ++i)
        differing += a[i] != b[i];
    return differing;
}

// The same picture but for the edges of glyphs: text the system screens redraw from the page
// record blends its edges a little differently from text drawn as it is shown.
bool samePictureButGlyphEdges(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b)
{
    return !a.empty() && differingPixels(a, b) < a.size() / 200;
}

}  // namespace

TEST(DesktopControlsWindow, AScriptErrorIsShownInTheWindowUntilAKeyThenTheProgramExitsAsBefore)
{
    // Text in the define section is a fatal script error.
    PlayerWindow g("*define\nbg black,1\n`abc`\ngame\n*start\nwait 100000\n");
    ASSERT_TRUE(g.ready()) << g.output();
    const std::vector<uint32_t> panel = g.settle();
    ASSERT_FALSE(panel.empty());
    EXPECT_GT(countPixels(panel, PANEL_GREY), panel.size() / 2) << "a plain dark panel";
    EXPECT_GT(countLightPixels(panel), 200u) << "with the message written on it";
    EXPECT_EQ(g.wait(1500), -1) << "the panel waits for the player:\n" << g.output();

    ASSERT_TRUE(g.key("space"));
    EXPECT_EQ(g.wait(10000), 255) << g.output();
    EXPECT_NE(g.output().find(" *** Parse error at "), std::string::npos) << g.output();
}

namespace {

// One text line ending in a click wait, in this program's encoding.
std::string clickWaitLine()
{
    switch (buildEncoding().kind) {
    case EncodingKind::OneByte: return "`ab`@\n";
    case EncodingKind::Korean: return "\xB0\xA1\xB0\xA2@\n";
    case EncodingKind::ShiftJis: break;
    }
    return "\x82\xA0\x82\xA2@\n";
}

// Pixels of the top right corner (the state mark's place, 60 x 16 picture pixels) that differ from
// the corner's own corner pixel: none where the game's plain background shows.
size_t markedInTopRightCorner(const std::vector<uint32_t>& picture, int width, int height, int scale)
{
    const uint32_t plain = picture[static_cast<size_t>(width) - 1];
    size_t marked = 0;
    for (int y = 0; y < 16 * scale && y < height; ++y)
        for (int x = width - 60 * scale; x < width; ++x)
            marked += picture[static_cast<size_t>(y) * width + x] != plain;
    return marked;
}

}  // namespace

TEST(DesktopControlsWindow, TheSkipMarkIsInTheWindowButNotInTheScriptsScreenshot)
{
    PlayerWindow g("*define\ngame\n*start\nbg white,1\n" + clickWaitLine() +
                 "getscreenshot 320,240\nsavescreenshot \"shot.bmp\"\n*idle\nwait 50\ngoto *idle\n");
    ASSERT_TRUE(g.ready()) << g.output();
    const std::vector<uint32_t> waiting = g.settle();
    ASSERT_FALSE(waiting.empty());
    const int height = static_cast<int>(waiting.size()) / g.width();
    EXPECT_EQ(markedInTopRightCorner(waiting, g.width(), height, g.scale()), 0u) << "no mark before skipping";

    ASSERT_TRUE(g.key("s"));
    for (int i = 0; i < 100 && !g.game().exists("shot.bmp"); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const std::vector<uint32_t> skipping = g.picture();
    EXPECT_GT(markedInTopRightCorner(skipping, g.width(), height, g.scale()), 100u) << "the Skip mark";

    ASSERT_TRUE(g.game().exists("shot.bmp")) << g.output();
    SurfacePtr shot(SDL_LoadBMP((g.game().path() / "shot.bmp").c_str()));
    ASSERT_TRUE(shot);
    ASSERT_EQ(shot->w, 320);
    SurfacePtr rgb(SDL_CreateRGBSurface(SDL_SWSURFACE, 320, 240, 32, 0xFF0000, 0xFF00, 0xFF, 0));
    SDL_BlitSurface(shot.get(), nullptr, rgb.get(), nullptr);
    std::vector<uint32_t> shot_pixels(static_cast<const uint32_t*>(rgb->pixels),
                                      static_cast<const uint32_t*>(rgb->pixels) + 320 * 240);
    for (uint32_t& p : shot_pixels)
        p &= 0xFFFFFF;
    EXPECT_EQ(markedInTopRightCorner(shot_pixels, 320, 240, 1), 0u) << "the screenshot holds no mark";
}

namespace {

// The music volume "envdata" holds: stored as 100 - volume, three ints before the file's end.
int storedMusicVolume(const TempDir& game)
{
    const std::string file = game.read("envdata");
    if (file.size() < 12)
        return -1;
    const size_t at = file.size() - 12;
    uint32_t stored = 0;
    for (int i = 0; i < 4; ++i)
        stored |= static_cast<uint32_t>(static_cast<uint8_t>(file[at + i])) << (8 * i);
    return 100 - static_cast<int>(stored);
}

const std::string TEXT_WAIT_GAME = "*define\ngame\n*start\nbg \"#3060C0\",1\n";

// Cursor images of three equal cells: the game's own cursor, which looks the same all the time,
// so pictures taken a moment apart can be compared pixel for pixel.
void writeStillCursors(const TempDir& game)
{
    for (const char* name : {"cursor0.bmp", "cursor1.bmp"})
        writeBMP((game.path() / name).string(), 3 * 16, 16, [](int x, int) { return (x % 16) < 8 ? 0xFFFFFFu : 0x000000u; });
}

}  // namespace

TEST(DesktopControlsWindow, TheKeyboardAloneTurnsTheMusicDownInTheSettingsAndEscapeLeavesThePictureAsItWas)
{
    PlayerWindow g(TEXT_WAIT_GAME + clickWaitLine() + "mov %0,1\n" + clickWaitLine() + "end\n", {}, {}, writeStillCursors);
    ASSERT_TRUE(g.ready()) << g.output();
    const std::vector<uint32_t> before = g.settle();
    ASSERT_FALSE(before.empty());

    ASSERT_TRUE(g.key("F2"));
    const std::vector<uint32_t> settings = g.settle(before);
    ASSERT_FALSE(settings.empty()) << "F2 opens the settings";
    EXPECT_GT(countPixels(settings, PANEL_GREY), settings.size() / 2);

    // Text speed, auto-mode delay, then the music volume: one step down.
    for (const char* key : {"Down", "Down", "Left"})
        ASSERT_TRUE(g.key(key));
    ASSERT_TRUE(g.key("Escape"));
    EXPECT_EQ(g.settle(settings), before) << "the picture exactly as before the settings";

    ASSERT_TRUE(g.key("q"));
    EXPECT_EQ(g.wait(10000), 0) << g.output();
    EXPECT_EQ(storedMusicVolume(g.game()), 90);
}

TEST(DesktopControlsWindow, F1ShowsTheKeysAndAnyKeyTakesThemAway)
{
    PlayerWindow g(TEXT_WAIT_GAME + clickWaitLine() + "wait 100000\n", {}, {}, writeStillCursors);
    ASSERT_TRUE(g.ready()) << g.output();
    const std::vector<uint32_t> before = g.settle();
    ASSERT_FALSE(before.empty());

    ASSERT_TRUE(g.key("F1"));
    const std::vector<uint32_t> help = g.settle(before);
    ASSERT_FALSE(help.empty()) << "F1 opens the key help";
    EXPECT_GT(countPixels(help, PANEL_GREY), help.size() / 2);
    EXPECT_GT(countLightPixels(help), 2000u) << "lines of text";

    // Escape closes the help and nothing else: no right-click menu follows.
    ASSERT_TRUE(g.key("Escape"));
    EXPECT_EQ(g.settle(help), before);
    ASSERT_TRUE(g.key("F1"));
    ASSERT_FALSE(g.settle(before).empty());
    ASSERT_TRUE(g.clickAt(160, 120));
    EXPECT_EQ(g.settle(help), before) << "a click closes it too, and does not advance the text";
}

TEST(DesktopControlsWindow, HAndTheMiddleButtonHideTheTextWindowUntilTheNextClickOrKey)
{
    PlayerWindow g(TEXT_WAIT_GAME + clickWaitLine() + "mov %0,1\n" + clickWaitLine() + "wait 100000\n", {}, {},
                 writeStillCursors);
    ASSERT_TRUE(g.ready()) << g.output();
    const std::vector<uint32_t> before = g.settle();
    ASSERT_FALSE(before.empty());
    const uint32_t background = before.back();  // the bottom right corner: the tinted window

    ASSERT_TRUE(g.key("h"));
    const std::vector<uint32_t> hidden = g.settle(before);
    ASSERT_FALSE(hidden.empty()) << "h hides the window";
    EXPECT_EQ(countPixels(hidden, hidden.front()), hidden.size()) << "the plain background alone, no text";
    EXPECT_NE(hidden.front(), background) << "and no tint";

    ASSERT_TRUE(g.clickAt(160, 120));
    const std::vector<uint32_t> back = g.settle(hidden);
    EXPECT_TRUE(samePictureButGlyphEdges(back, before))
        << "a click brings the window back and does not advance the text: " << differingPixels(back, before);

    ASSERT_TRUE(g.clickAt(160, 120, 2));
    EXPECT_EQ(g.settle(back), hidden) << "the middle button hides it as h does";
    ASSERT_TRUE(g.key("x"));
    EXPECT_TRUE(samePictureButGlyphEdges(g.settle(hidden), before)) << "any key brings it back";
}

TEST(DesktopControlsWindow, F12WritesAPngWhosePixelsAreTheWindowsAndSaysSo)
{
    PlayerWindow g(TEXT_WAIT_GAME + "bg \"#C08040\",1\n" + clickWaitLine() + "wait 100000\n", {}, {}, writeStillCursors);
    ASSERT_TRUE(g.ready()) << g.output();
    const std::vector<uint32_t> before = g.settle();
    ASSERT_FALSE(before.empty());

    ASSERT_TRUE(g.key("F12"));
    const std::vector<uint32_t> noticed = g.settle(before);
    EXPECT_GT(differingPixels(noticed, before), 0u) << "the notice shows";
    std::filesystem::path shot;
    for (int i = 0; i < 50 && shot.empty(); ++i) {
        if (std::filesystem::is_directory(g.game().path() / "screenshots"))
            for (const auto& entry : std::filesystem::directory_iterator(g.game().path() / "screenshots"))
                if (entry.path().extension() == ".png")
                    shot = entry.path();
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_FALSE(shot.empty()) << g.output();
    EXPECT_NE(g.output().find("Screenshot saved to "), std::string::npos);
    EXPECT_NE(shot.filename().string().find("screenshot-"), std::string::npos);

    SurfacePtr png(IMG_Load(shot.c_str()));
    ASSERT_TRUE(png) << IMG_GetError();
    const int height = static_cast<int>(before.size()) / g.width();
    ASSERT_EQ(png->w, g.width());
    ASSERT_EQ(png->h, height);
    SurfacePtr rgb(SDL_CreateRGBSurface(SDL_SWSURFACE, png->w, png->h, 32, 0xFF0000, 0xFF00, 0xFF, 0));
    SDL_BlitSurface(png.get(), nullptr, rgb.get(), nullptr);
    size_t differing = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < g.width(); ++x)
            differing += (row32(rgb.get(), y)[x] & 0xFFFFFF) != before[static_cast<size_t>(y) * g.width() + x];
    EXPECT_EQ(differing, 0u) << "the file holds the window's picture, without the notice";
}

TEST(DesktopControlsWindow, TheWindowHasOurIcon)
{
    PlayerWindow g(TEXT_WAIT_GAME + "wait 100000\n");
    ASSERT_TRUE(g.ready()) << g.output();
    XWMHints* hints = XGetWMHints(g.display().display(), g.window());
    ASSERT_NE(hints, nullptr);
    const bool has_icon = (hints->flags & IconPixmapHint) != 0;
    const Pixmap icon = hints->icon_pixmap;
    XFree(hints);
    ASSERT_TRUE(has_icon);
    Window root;
    int x, y;
    unsigned w = 0, h = 0, border, depth;
    ASSERT_TRUE(XGetGeometry(g.display().display(), icon, &root, &x, &y, &w, &h, &border, &depth));
    EXPECT_EQ(w, 32u);
    EXPECT_EQ(h, 32u);
}
