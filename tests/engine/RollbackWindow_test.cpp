// Rollback, quick save and the thumbnails beside saves in the real program: a real window under
// the test's X server, real keys and clicks through xdotool, the picture read back from the window.
#include <gtest/gtest.h>

#include <SDL_image.h>

#include <array>

#include "graphics/ImageFiles.h"
#include "graphics/Surface.h"
#include "sound/SoundFixtures.h"
#include "support/WindowGame.h"
#include "text/TextTestSupport.h"

namespace {

using text_test::A;
using text_test::B;

// A small text window at the bottom, drawn at once: the picture above it is the scene alone.
const char* const WINDOW = "setwindow 8,400,20,2,24,24,0,2,0,1,1,\"#FFFFFF\",0,384,639,479\n";

const std::array<const char*, 5> COLOURS = {"#FF0000", "#00FF00", "#0000FF", "#FFFF00", "#00FFFF"};
const std::array<uint32_t, 5> PIXELS = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00, 0x00FFFF};

// Page n: its background, %1 = n, %201 (global) counting pages shown, music "mK.wav".
std::string page(int n, const std::string& text = A() + B())
{
    const int k = (n - 1) % 5;
    return "bg \"" + std::string(COLOURS[static_cast<size_t>(k)]) + "\",1\nadd %1,1\nadd %201,1\nbgm \"m" +
           std::to_string(k + 1) + ".wav\"\n" + text + "\\\n";
}

std::string game(const std::string& body)
{
    return "*define\nglobalon\nrmenu \"Save\",save,\"Load\",load\nsavenumber 3\nsavename \"<S>\",\"<L>\",\"Slot\"\n" +
           std::string(WINDOW) + "game\n*start\n" + body + "mov %200,%1\nend\n";
}

std::string fivePages()
{
    std::string body;
    for (int n = 1; n <= 5; ++n)
        body += page(n);
    return game(body);
}

void putMusic(const WindowGame& g)
{
    for (int k = 1; k <= 5; ++k)
        g.game().write("m" + std::to_string(k) + ".wav", makeWaveMs(300));
}

// Red and blue stripes 6 script pixels (3 picture pixels) wide.
void writeBmpStripes(const WindowGame& g)
{
    writeBMP((g.game().path() / "stripes.bmp").string(), 640, 480,
             [](int x, int) { return (x / 6) % 2 ? 0x0000FFu : 0xFF0000u; });
}

bool near(uint32_t a, uint32_t b, int tolerance = 12)
{
    for (int shift : {0, 8, 16}) {
        const int d = static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF);
        if (d > tolerance || d < -tolerance)
            return false;
    }
    return true;
}

// Whether the pixel shows one of the pure colours: bright where it is full, dark where it is none.
bool looksLike(uint32_t pixel, uint32_t rgb)
{
    for (int shift : {0, 8, 16}) {
        const uint32_t got = (pixel >> shift) & 0xFF;
        if (((rgb >> shift) & 0xFF) != 0 ? got < 160 : got > 64)
            return false;
    }
    return true;
}

// The next steady picture whose top left shows background colour `rgb`; empty on a time-out.
std::vector<uint32_t> showing(const WindowGame& g, uint32_t rgb)
{
    return g.settleOn([&](const std::vector<uint32_t>& p) { return looksLike(g.pixel(p, 4, 4), rgb); });
}

// Clicks and waits for the page of colour `rgb`.
std::vector<uint32_t> clickTo(const WindowGame& g, uint32_t rgb)
{
    return g.click(1) ? showing(g, rgb) : std::vector<uint32_t>{};
}

std::vector<uint32_t> keyTo(const WindowGame& g, const std::string& key, uint32_t rgb)
{
    return xdotool(g.display(), {"key", key}) ? showing(g, rgb) : std::vector<uint32_t>{};
}

// Waits for the program to print `text`.
bool printed(const WindowGame& g, const std::string& text)
{
    for (int i = 0; i < 40 && g.output().find(text) == std::string::npos; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    return g.output().find(text) != std::string::npos;
}

// Clicks through the remaining pages until the program ends.
void playToTheEnd(WindowGame& g)
{
    for (int i = 0; i < 20; ++i) {
        if (g.wait(300) == 0)
            return;
        g.click(1);
    }
    ASSERT_EQ(g.wait(5000), 0) << g.output();
}

}  // namespace

TEST(RollbackWindow, BackspaceTwiceShowsThePageThreeBackWithItsVariablesAndMusic)
{
    WindowGame g(fivePages());
    ASSERT_TRUE(g.ready()) << g.output();
    putMusic(g);
    ASSERT_FALSE(showing(g, PIXELS[0]).empty()) << g.output();
    for (size_t k = 1; k < 5; ++k)
        ASSERT_FALSE(clickTo(g, PIXELS[k]).empty()) << k;

    ASSERT_FALSE(keyTo(g, "BackSpace", PIXELS[3]).empty()) << g.output();
    const std::vector<uint32_t> third = keyTo(g, "BackSpace", PIXELS[2]);
    ASSERT_FALSE(third.empty()) << g.output();
    EXPECT_TRUE(looksLike(g.pixel(third, 300, 100), PIXELS[2]));

    // The music is page 3's again: a quick save made now holds its name.
    ASSERT_TRUE(xdotool(g.display(), {"key", "F5"}));
    ASSERT_TRUE(g.waitForFile("quick.dat")) << g.output();
    const std::string quick = g.game().read("quick.dat");
    EXPECT_NE(quick.find("m3.wav"), std::string::npos);
    EXPECT_EQ(quick.find("m5.wav"), std::string::npos);

    // Pages 4 and 5 come again; %1 went back to 3 with page 3, so it ends at 5, while the global
    // page count keeps every page shown.
    ASSERT_FALSE(clickTo(g, PIXELS[3]).empty());
    ASSERT_FALSE(clickTo(g, PIXELS[4]).empty());
    playToTheEnd(g);
    EXPECT_EQ(globalVariable(g.game(), 200), 5) << g.output();
    EXPECT_EQ(globalVariable(g.game(), 201), 7) << g.output();
}

TEST(RollbackWindow, AChoiceTakenRolledBackPastAndTakenDifferently)
{
    // %202 is the branch; %203 counts how often "One" was taken.
    const std::string body = page(1) + "select \"One\",*one,\"Two\",*two\n*one\nmov %202,1\nadd %203,1\n"
                             "goto *after\n*two\nmov %202,2\n*after\n" + page(2) + "mov %1,%202\n";
    WindowGame g(game(body));
    ASSERT_TRUE(g.ready()) << g.output();
    putMusic(g);
    const std::vector<uint32_t> first = showing(g, PIXELS[0]);
    ASSERT_FALSE(first.empty()) << g.output();
    // The choices are buttons: Down twice reaches the last, Up the one before it.
    ASSERT_TRUE(g.click(1));
    const std::vector<uint32_t> choice = g.settle(first);
    ASSERT_FALSE(choice.empty());
    ASSERT_FALSE(g.keys({"Down", "Down", "Up", "Return"}, choice).empty());
    ASSERT_FALSE(showing(g, PIXELS[1]).empty()) << g.output();

    const std::vector<uint32_t> again = keyTo(g, "BackSpace", PIXELS[0]);
    ASSERT_FALSE(again.empty()) << g.output();
    ASSERT_FALSE(g.keys({"Down", "Down", "Return"}, again).empty());
    ASSERT_FALSE(showing(g, PIXELS[1]).empty()) << g.output();
    playToTheEnd(g);
    EXPECT_EQ(globalVariable(g.game(), 200), 2) << g.output();
    EXPECT_EQ(globalVariable(g.game(), 203), 1) << g.output();
}

TEST(RollbackWindow, AHundredPagesAreKeptAndSaveoffStopsTheWayBack)
{
    // 105 pages, coloured by their number; the hundred newest can be returned to.
    std::string loop = "for %2=1 to 105\nadd %1,1\nmov %3,%1 mod 5\n";
    for (int k = 0; k < 5; ++k)
        loop += "if %3==" + std::to_string((k + 1) % 5) + " bg \"" + COLOURS[static_cast<size_t>(k)] + "\",1\n";
    loop += A() + "\\\nnext\n";
    {
        WindowGame g(game(loop));
        ASSERT_TRUE(g.ready()) << g.output();
        ASSERT_FALSE(showing(g, PIXELS[0]).empty()) << g.output();
        // Each page is drawn at once, well within the time between two clicks.
        ASSERT_TRUE(xdotool(g.display(), {"click", "--repeat", "104", "--delay", "70", "1"}));
        ASSERT_FALSE(showing(g, PIXELS[4]).empty()) << g.output();
        // 99 steps reach page 6, the oldest kept; three more change nothing.
        ASSERT_TRUE(xdotool(g.display(), {"key", "--repeat", "102", "--delay", "60", "BackSpace"}));
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        ASSERT_FALSE(showing(g, PIXELS[0]).empty()) << g.output();
        ASSERT_FALSE(clickTo(g, PIXELS[1]).empty());
    }

    std::string body;
    for (int n = 1; n <= 5; ++n)
        body += (n == 3 ? "saveoff\n" : n == 4 ? "saveon\n" : "") + page(n);
    WindowGame g(game(body));
    ASSERT_TRUE(g.ready()) << g.output();
    putMusic(g);
    ASSERT_FALSE(showing(g, PIXELS[0]).empty()) << g.output();
    for (size_t k = 1; k < 5; ++k)
        ASSERT_FALSE(clickTo(g, PIXELS[k]).empty()) << k;
    ASSERT_FALSE(keyTo(g, "BackSpace", PIXELS[3]).empty());
    ASSERT_TRUE(xdotool(g.display(), {"key", "BackSpace"}));
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_FALSE(showing(g, PIXELS[3]).empty());
}

TEST(RollbackWindow, F5SavesWithAQuarterSizePictureAndF9LoadsIt)
{
    // Page 2 shows red and blue stripes 3 pixels wide, so that every block of four mixes them.
    const std::string body = page(1) + "bg \"stripes.bmp\",1\nadd %1,1\n" + A() + "\\\n" + page(3) + page(4);
    // Composed at 320 x 240, so that the thumbnail's blocks are whole pixels of the picture the test reads.
    WindowGame g(game(body), {"--handheld-size"});
    ASSERT_TRUE(g.ready()) << g.output();
    putMusic(g);
    writeBmpStripes(g);
    const std::vector<uint32_t> first = showing(g, PIXELS[0]);
    ASSERT_FALSE(first.empty()) << g.output();

    // Nothing to load yet.
    ASSERT_TRUE(xdotool(g.display(), {"key", "F9"}));
    EXPECT_TRUE(printed(g, "No quick save")) << g.output();
    EXPECT_FALSE(showing(g, PIXELS[0]).empty());

    ASSERT_TRUE(g.click(1));
    const std::vector<uint32_t> stripes = g.settle(first);
    ASSERT_FALSE(stripes.empty());
    ASSERT_TRUE(xdotool(g.display(), {"key", "F5"}));
    ASSERT_TRUE(g.waitForFile("quick.png")) << g.output();
    EXPECT_TRUE(printed(g, "Saved")) << g.output();

    SurfacePtr png(IMG_Load((g.game().path() / "quick.png").c_str()));
    ASSERT_TRUE(png);
    ASSERT_EQ(png->w, 80);
    ASSERT_EQ(png->h, 60);
    SurfacePtr rgb(SDL_CreateRGBSurface(SDL_SWSURFACE, 80, 60, 32, 0xFF0000, 0xFF00, 0xFF, 0));
    ASSERT_EQ(SDL_BlitSurface(png.get(), nullptr, rgb.get(), nullptr), 0);
    // Above the text window the picture is the scene: each thumbnail pixel is its block's mean.
    int checked = 0;
    for (int ty = 0; ty < 46; ++ty) {
        for (int tx = 0; tx < 80; ++tx) {
            std::array<int, 3> sum{};
            for (int dy = 0; dy < 4; ++dy)
                for (int dx = 0; dx < 4; ++dx) {
                    const uint32_t p = g.pixel(stripes, tx * 4 + dx, ty * 4 + dy);
                    sum[0] += p >> 16 & 0xFF;
                    sum[1] += p >> 8 & 0xFF;
                    sum[2] += p & 0xFF;
                }
            const uint32_t mean = static_cast<uint32_t>(sum[0] / 16) << 16 | static_cast<uint32_t>(sum[1] / 16) << 8 |
                                  static_cast<uint32_t>(sum[2] / 16);
            const uint32_t got = row32(rgb.get(), ty)[tx] & 0xFFFFFF;
            ASSERT_TRUE(near(got, mean)) << tx << "," << ty << ": " << std::hex << got << " against " << mean;
            ++checked;
        }
    }
    EXPECT_EQ(checked, 80 * 46);

    // Two pages on, F9 brings back the striped page, and the game goes on from it.
    ASSERT_FALSE(clickTo(g, PIXELS[2]).empty());
    ASSERT_FALSE(clickTo(g, PIXELS[3]).empty());
    ASSERT_TRUE(xdotool(g.display(), {"key", "F9"}));
    const std::vector<uint32_t> loaded = g.settleOn([&](const std::vector<uint32_t>& p) { return p == stripes; });
    EXPECT_FALSE(loaded.empty());
    ASSERT_FALSE(clickTo(g, PIXELS[2]).empty());
    ASSERT_FALSE(clickTo(g, PIXELS[3]).empty());
    playToTheEnd(g);
    EXPECT_EQ(globalVariable(g.game(), 200), 4) << g.output();
}

TEST(RollbackWindow, TheLoadMenuShowsAUsedSlotsThumbnailAndNoneForAnOldSave)
{
    WindowGame g(fivePages());
    ASSERT_TRUE(g.ready()) << g.output();
    putMusic(g);
    ASSERT_FALSE(showing(g, PIXELS[0]).empty()) << g.output();
    const std::vector<uint32_t> green = clickTo(g, PIXELS[1]);
    ASSERT_FALSE(green.empty());

    // Save, slot 1 (from the last slot, two up), yes.
    std::vector<uint32_t> now = g.keys({"Escape"}, green);
    now = g.keys({"Down", "Down", "Up", "Return"}, now);
    now = g.keys({"Down", "Down", "Down", "Up", "Up", "Return"}, now);
    ASSERT_FALSE(now.empty());
    now = g.keys({"Down", "Up", "Return"}, now);
    ASSERT_TRUE(g.waitForFile("save1.png")) << g.output();
    EXPECT_EQ(g.game().read("save1.line"), A() + B() + "\n");
    // An old save: the same file, nothing beside it.
    g.game().write("save2.dat", g.game().read("save1.dat"));

    const std::vector<uint32_t> blue = clickTo(g, PIXELS[2]);
    ASSERT_FALSE(blue.empty());
    auto greenPixels = [&](const std::vector<uint32_t>& p) {
        int n = 0;
        for (uint32_t pixel : p)
            n += looksLike(pixel, PIXELS[1]);
        return n;
    };
    // The first line is written in a near-black box.
    auto boxPixels = [&](const std::vector<uint32_t>& p) {
        int n = 0;
        for (uint32_t pixel : p) {
            const uint32_t r = pixel >> 16 & 0xFF, g = pixel >> 8 & 0xFF, b = pixel & 0xFF;
            n += r == g && g == b && r >= 0x18 && r <= 0x28;
        }
        return n;
    };
    EXPECT_EQ(greenPixels(blue), 0);
    // Load, then the pointer on slot 1: its page's green and its line show beside the list.
    now = g.keys({"Escape"}, blue);
    now = g.keys({"Down", "Down", "Return"}, now);
    ASSERT_FALSE(now.empty());
    now = g.keys({"Down", "Down", "Down", "Up", "Up"}, now);
    ASSERT_FALSE(now.empty());
    const int area_scale = static_cast<int>(now.size() / (320 * 240));  // window pixels per picture pixel
    EXPECT_GT(greenPixels(now), 20 * 15 * area_scale) << g.output();
    const int line_box = boxPixels(now);
    // Slot 2, the old save: nothing beside the list.
    now = g.keys({"Down"}, now);
    ASSERT_FALSE(now.empty());
    EXPECT_EQ(greenPixels(now), 0);
    EXPECT_GT(line_box, boxPixels(now) + 10 * 10 * area_scale);
    // And loading it works as before.
    now = g.keys({"Return"}, now);
    now = g.keys({"Down", "Up", "Return"}, now);
    EXPECT_FALSE(showing(g, PIXELS[1]).empty()) << g.output();
}
