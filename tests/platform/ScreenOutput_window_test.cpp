// The real program on a 1920 x 1080 desktop under Xvfb, with real input through xdotool: the window's
// size at each scale, a screenshot of every picture pixel as a block, the game's own size unshrunk,
// pointer positions reaching the script, and the full screen scaled and centred on black.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>

#include "graphics/ImageFiles.h"
#include "platform/PictureFixtures.h"
#include "platform/ScreenOutput.h"
#include "support/Process.h"
#include "support/TestSupport.h"
#include "support/VirtualDisplay.h"
#include "support/XWindow.h"

namespace {

const char* const DESKTOP = "1920x1080x24";

void sleepMs(int ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// The program on a game of its own, in a window of the test's X server.
class RunningGame {
public:
    RunningGame(const VirtualDisplay& x, const std::string& script, const std::vector<std::string>& options,
                int image_w = 0, int image_h = 0)
    {
        game_.write("0.txt", script);
        if (image_w > 0)
            writeBMP((game_.path() / "pattern.bmp").string(), image_w, image_h, pattern);
        output_ = (game_.path() / "stdout.txt").string();
        std::vector<std::string> args = {"-r", game_.str(), "-f", encodingFontPath()};
        args.insert(args.end(), options.begin(), options.end());
        program_ = std::make_unique<ChildProcess>(
            programPath(), args, game_.str(),
            std::vector<std::string>{"DISPLAY=" + x.name(), "SDL_VIDEODRIVER=x11", "SDL_AUDIODRIVER=dummy"}, output_);
        display_ = x.display();
    }

    // Waits until the game sets this caption (it does once it is ready for what the test does next).
    Window waitForCaption(const std::string& caption)
    {
        window_ = waitForWindow(display_, caption.c_str(), 20000);
        return window_;
    }
    Window window() const { return window_; }
    std::string output() const { return readFile(output_); }
    const TempDir& game() const { return game_; }
    int waitForExit() { return program_->wait(20000); }
    // Global variable %(200 + i) as the game wrote it when it ended.
    int globalVariable(int i) const
    {
        const std::string bytes = game_.read("gloval.sav");
        if (bytes.size() < static_cast<size_t>(i) * 5 + 4)
            return -1;
        const auto* p = reinterpret_cast<const unsigned char*>(bytes.data()) + i * 5;
        return static_cast<int>(p[0] | p[1] << 8 | p[2] << 16 | static_cast<unsigned>(p[3]) << 24);
    }

private:
    TempDir game_;
    std::string output_;
    std::unique_ptr<ChildProcess> program_;
    Display* display_ = nullptr;
    Window window_ = 0;
};

// A game showing the pattern image and waiting; its caption says when the image is on the screen.
std::string patternGame(const std::string& header)
{
    return header + "*define\ngame\n*start\nbg \"pattern.bmp\",1\ncaption \"shown\"\nwait 60000\nend\n";
}

// Screenshot pixels that differ from the picture pixel they show, `scale` times as large with its
// corner at (left, top); pixels outside the picture must be black.
int pixelsNotShowingThePattern(const Screenshot& shot, int picture_w, int picture_h, int scale, int left, int top)
{
    int differing = 0;
    for (int y = 0; y < shot.height; ++y)
        for (int x = 0; x < shot.width; ++x) {
            const uint32_t seen = shot.at(x, y);
            const int px = (x - left) / scale, py = (y - top) / scale;
            const bool inside = x >= left && y >= top && px < picture_w && py < picture_h;
            if (!inside) {
                differing += seen != 0;
                continue;
            }
            differing += rgb565Of(seen) != overBlack(pattern(px, py));
        }
    return differing;
}

std::string clickCaption(size_t i)
{
    return "click " + std::to_string(i);
}

// A game that records the script coordinates of the pointer at each of `clicks` clicks in
// %200, %201, %202 ... and then ends; before each click its caption says which click it waits for.
std::string pointerGame(int clicks)
{
    std::string script = "*define\nglobalon\ngame\n*start\n";
    for (int i = 0; i < clicks; ++i)
        script += "caption \"" + clickCaption(static_cast<size_t>(i)) + "\"\nclick\ngetmousepos %" +
                  std::to_string(200 + 2 * i) + ",%" + std::to_string(201 + 2 * i) + "\n";
    return script + "end\n";
}

struct PointerCase {
    int x, y;                // where the pointer goes, in window (or screen) pixels
    int script_x, script_y;  // what getmousepos reports
};

// Moves the pointer and clicks at each position once the game waits for that click; with
// `in_window` the positions are window pixels, else screen pixels.
void clickAt(const VirtualDisplay& x, RunningGame& game, bool in_window, const std::vector<PointerCase>& cases)
{
    for (size_t i = 0; i < cases.size(); ++i) {
        const Window window = game.waitForCaption(clickCaption(i));
        ASSERT_NE(window, 0u) << game.output();
        std::vector<std::string> move = {"mousemove"};
        if (in_window)
            move.insert(move.end(), {"--window", std::to_string(window)});
        move.push_back(std::to_string(cases[i].x));
        move.push_back(std::to_string(cases[i].y));
        ASSERT_TRUE(xdotool(x, move));
        ASSERT_TRUE(xdotool(x, {"click", "1"}));
    }
}

}  // namespace

class ScreenOutputWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!windowSizeOptionsApply())
            GTEST_SKIP() << "no window on this target";
        x_ = std::make_unique<VirtualDisplay>(DESKTOP);
        ASSERT_NE(x_->display(), nullptr) << "Xvfb did not start (is the xvfb package installed?)";
    }

    const VirtualDisplay& x() const { return *x_; }

private:
    std::unique_ptr<VirtualDisplay> x_;
};

TEST_F(ScreenOutputWindow, TheWindowIsThePictureTimesItsScale)
{
    struct Case {
        const char* header;
        std::vector<std::string> options;
        WindowSize size;
    };
    const Case cases[] = {
        {"", {}, {960, 720}},                        // the largest scale inside 3/4 of 1920 x 1080
        {"", {"--scale", "2"}, {640, 480}},
        {"", {"--scale", "5"}, {1600, 1200}},        // asked for: larger than the desktop is allowed
        {"", {"--native"}, {640, 480}},              // a 640 x 480 game at its own size gets scale 1
        {";mode800\n", {"--native"}, {800, 600}},
        {";mode320\n", {"--native"}, {960, 720}},
        {"", {"--native", "--scale", "2"}, {1280, 960}},
    };
    for (const Case& c : cases) {
        RunningGame game(x(), patternGame(c.header), c.options);
        ASSERT_NE(game.waitForCaption("shown"), 0u) << game.output();
        const WindowSize size = windowSize(x().display(), game.window());
        EXPECT_EQ(size.width, c.size.width) << ::testing::PrintToString(c.options) << c.header;
        EXPECT_EQ(size.height, c.size.height) << ::testing::PrintToString(c.options) << c.header;
        requestClose(x().display(), game.window());
        EXPECT_EQ(game.waitForExit(), 0) << game.output();
    }
}

TEST_F(ScreenOutputWindow, AScreenshotShowsEveryPicturePixelAsABlock)
{
    struct Case {
        std::vector<std::string> options;
        int scale;
    };
    const Case cases[] = {{{"--scale", "2"}, 2}, {{}, 3}};
    for (const Case& c : cases) {
        RunningGame game(x(), patternGame(";mode320\n"), c.options, 320, 240);
        ASSERT_NE(game.waitForCaption("shown"), 0u) << game.output();
        const Screenshot shot = takeScreenshot(x().display(), game.window());
        ASSERT_EQ(shot.width, 320 * c.scale);
        ASSERT_EQ(shot.height, 240 * c.scale);
        EXPECT_EQ(pixelsNotShowingThePattern(shot, 320, 240, c.scale, 0, 0), 0) << "scale " << c.scale;
        requestClose(x().display(), game.window());
        EXPECT_EQ(game.waitForExit(), 0) << game.output();
    }
}

TEST_F(ScreenOutputWindow, AtItsOwnSizeA640x480GameShowsItsImageUnshrunk)
{
    RunningGame game(x(), patternGame(""), {"--native"}, 640, 480);
    ASSERT_NE(game.waitForCaption("shown"), 0u) << game.output();
    const Screenshot shot = takeScreenshot(x().display(), game.window());
    ASSERT_EQ(shot.width, 640);
    ASSERT_EQ(shot.height, 480);
    EXPECT_EQ(pixelsNotShowingThePattern(shot, 640, 480, 1, 0, 0), 0);
    requestClose(x().display(), game.window());
    EXPECT_EQ(game.waitForExit(), 0) << game.output();
}

TEST_F(ScreenOutputWindow, PointerPositionsReachTheScriptInItsCoordinates)
{
    // A 640 x 480 game: the picture is 320 x 240, script coordinates are twice its pixels.
    struct Case {
        std::vector<std::string> options;
        std::vector<PointerCase> clicks;
    };
    const Case cases[] = {
        {{"--scale", "2"}, {{201, 101, 200, 100}, {639, 479, 638, 478}, {1, 1, 0, 0}}},
        {{"--scale", "3"}, {{302, 152, 200, 100}, {959, 719, 638, 478}, {2, 2, 0, 0}}},
    };
    for (const Case& c : cases) {
        RunningGame game(x(), pointerGame(static_cast<int>(c.clicks.size())), c.options);
        clickAt(x(), game, true, c.clicks);
        ASSERT_EQ(game.waitForExit(), 0) << game.output();
        for (size_t i = 0; i < c.clicks.size(); ++i) {
            EXPECT_EQ(game.globalVariable(static_cast<int>(2 * i)), c.clicks[i].script_x) << c.options[1] << " click " << i;
            EXPECT_EQ(game.globalVariable(static_cast<int>(2 * i + 1)), c.clicks[i].script_y) << c.options[1] << " click " << i;
        }
    }
}

TEST_F(ScreenOutputWindow, FullScreenFillsTheDesktopScaledAndCentredOnBlack)
{
    // 320 x 240 on 1920 x 1080: scale 4, at (320, 60).
    RunningGame game(x(), patternGame(";mode320\n"), {"--fullscreen"}, 320, 240);
    ASSERT_NE(game.waitForCaption("shown"), 0u) << game.output();
    const Screenshot shot = takeScreenshot(x().display(), DefaultRootWindow(x().display()));
    ASSERT_EQ(shot.width, 1920);
    ASSERT_EQ(shot.height, 1080);
    EXPECT_EQ(pixelsNotShowingThePattern(shot, 320, 240, 4, 320, 60), 0);
    requestClose(x().display(), game.window());
    EXPECT_EQ(game.waitForExit(), 0) << game.output();
}

TEST_F(ScreenOutputWindow, InFullScreenPointerPositionsMapThroughTheBorders)
{
    RunningGame game(x(), pointerGame(4), {"--fullscreen"});
    // Scale 4 at (320, 60); clicks on the black borders count as clicks on the picture's edge.
    clickAt(x(), game, false,
            {{320 + 400 + 3, 60 + 200 + 3, 200, 100}, {5, 5, 0, 0}, {1910, 1075, 638, 478}, {1599, 60, 638, 0}});
    ASSERT_EQ(game.waitForExit(), 0) << game.output();
    const int expected[] = {200, 100, 0, 0, 638, 478, 638, 0};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(game.globalVariable(i), expected[i]) << "variable " << 200 + i;
}

TEST_F(ScreenOutputWindow, LeavingFullScreenRestoresTheWindowWithThePointerOverTheSamePixel)
{
    RunningGame game(x(), pointerGame(1), {"--scale", "3"});
    ASSERT_NE(game.waitForCaption(clickCaption(0)), 0u) << game.output();
    Display* display = x().display();
    // Picture pixel (100, 50).
    ASSERT_TRUE(xdotool(x(), {"mousemove", "--window", std::to_string(game.window()), "301", "151"}));
    ASSERT_TRUE(xdotool(x(), {"key", "f"}));
    // The full screen of scale 4 at (320, 60) puts the pointer over the same picture pixel.
    const auto pointerIn = [&](Window window) {
        Window root, child;
        int root_x = -1, root_y = -1, window_x = -1, window_y = -1;
        unsigned int mask;
        XQueryPointer(display, window, &root, &child, &root_x, &root_y, &window_x, &window_y, &mask);
        return std::pair{window_x, window_y};
    };
    const auto inFullScreen = [&] { return pointerIn(DefaultRootWindow(display)) == std::pair{320 + 400, 60 + 200}; };
    for (int i = 0; i < 200 && !inFullScreen(); ++i)
        sleepMs(20);
    EXPECT_TRUE(inFullScreen());

    ASSERT_TRUE(xdotool(x(), {"key", "f"}));
    const auto backInWindow = [&] { return pointerIn(game.window()) == std::pair{300, 150}; };
    for (int i = 0; i < 200 && !backInWindow(); ++i)
        sleepMs(20);
    const WindowSize size = windowSize(display, game.window());
    EXPECT_EQ(size.width, 960);
    EXPECT_EQ(size.height, 720);
    const auto [window_x, window_y] = pointerIn(game.window());
    EXPECT_EQ(window_x / 3, 100);
    EXPECT_EQ(window_y / 3, 50);

    // The script sees the same position.
    ASSERT_TRUE(xdotool(x(), {"click", "1"}));
    ASSERT_EQ(game.waitForExit(), 0) << game.output();
    EXPECT_EQ(game.globalVariable(0), 200);
    EXPECT_EQ(game.globalVariable(1), 100);
}
