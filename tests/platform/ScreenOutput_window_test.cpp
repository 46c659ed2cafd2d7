// The real program on a 1920 x 1080 desktop under Xvfb, with real input through xdotool: the window's
// size at each scale, a screenshot of every picture pixel as a block, the game's own size unshrunk
// and the handheld's halved, pointer positions reaching the script, a resized window, the full
// screen scaled and centred on black and the window back where it was after it, and the frames of
// a cross-fade.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <functional>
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
                int image_w = 0, int image_h = 0, const std::function<uint32_t(int, int)>& image = pattern)
    {
        game_.write("0.txt", script);
        if (image_w > 0)
            writeBMP((game_.path() / "pattern.bmp").string(), image_w, image_h, image);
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
        // The game at its own size, at the largest scale inside 90 % of 1920 x 1080.
        {"", {}, {1280, 960}},
        {";mode320\n", {}, {1280, 960}},
        {";mode800\n", {}, {800, 600}},
        {";mode400\n", {}, {1200, 900}},
        {"", {"--native"}, {1280, 960}},  // the default, asked for
        {"", {"--scale", "1"}, {640, 480}},
        {"", {"--handheld-size"}, {1280, 960}},
        {"", {"--handheld-size", "--scale", "2"}, {640, 480}},
        {"", {"--handheld-size", "--scale", "5"}, {1600, 1200}},  // asked for: larger than the desktop is allowed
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
        const char* header;
        std::vector<std::string> options;
        int width, height, scale;
    };
    const Case cases[] = {
        {";mode320\n", {"--scale", "2"}, 320, 240, 2},
        {";mode320\n", {}, 320, 240, 4},
        // A 640 x 480 game at its own size, its image unshrunk: by default every pixel a 2 x 2
        // block, at scale 1 one to one.
        {"", {}, 640, 480, 2},
        {"", {"--scale", "1"}, 640, 480, 1},
    };
    for (const Case& c : cases) {
        RunningGame game(x(), patternGame(c.header), c.options, c.width, c.height);
        ASSERT_NE(game.waitForCaption("shown"), 0u) << game.output();
        const Screenshot shot = takeScreenshot(x().display(), game.window());
        ASSERT_EQ(shot.width, c.width * c.scale);
        ASSERT_EQ(shot.height, c.height * c.scale);
        EXPECT_EQ(pixelsNotShowingThePattern(shot, c.width, c.height, c.scale, 0, 0), 0)
            << c.width << " x " << c.height << " at scale " << c.scale;
        requestClose(x().display(), game.window());
        EXPECT_EQ(game.waitForExit(), 0) << game.output();
    }
}

TEST_F(ScreenOutputWindow, AtTheHandheldSizeA640x480GameShowsItsImageHalved)
{
    // Cells of 32 x 32 image pixels in colours of their own: halved they are 16 x 16 picture
    // pixels, whose inner part keeps the cell's colour whatever the shrinking filter does at edges.
    const auto cell = [](int x, int y) { return pattern(x / 32 * 9, y / 32 * 13); };
    RunningGame game(x(), patternGame(""), {"--handheld-size"}, 640, 480, cell);
    ASSERT_NE(game.waitForCaption("shown"), 0u) << game.output();
    const Screenshot shot = takeScreenshot(x().display(), game.window());
    ASSERT_EQ(shot.width, 1280);
    ASSERT_EQ(shot.height, 960);
    int not_blocks = 0, wrong_colours = 0;
    for (int py = 0; py < 240; ++py)
        for (int px = 0; px < 320; ++px) {
            const uint32_t corner = shot.at(px * 4, py * 4);
            for (int dy = 0; dy < 4; ++dy)
                for (int dx = 0; dx < 4; ++dx)
                    not_blocks += shot.at(px * 4 + dx, py * 4 + dy) != corner;
            const bool inner = px % 16 >= 2 && px % 16 < 14 && py % 16 >= 2 && py % 16 < 14;
            if (inner)
                wrong_colours += rgb565Of(corner) != overBlack(cell(px * 2, py * 2));
        }
    EXPECT_EQ(not_blocks, 0);
    EXPECT_EQ(wrong_colours, 0);
    requestClose(x().display(), game.window());
    EXPECT_EQ(game.waitForExit(), 0) << game.output();
}

TEST_F(ScreenOutputWindow, PointerPositionsReachTheScriptInItsCoordinates)
{
    // A 640 x 480 game: at the handheld size the picture is 320 x 240 and script coordinates are
    // twice its pixels; at its own size they are its pixels.
    struct Case {
        std::vector<std::string> options;
        std::vector<PointerCase> clicks;
    };
    const Case cases[] = {
        {{"--handheld-size", "--scale", "2"}, {{201, 101, 200, 100}, {639, 479, 638, 478}, {1, 1, 0, 0}}},
        {{"--handheld-size", "--scale", "3"}, {{302, 152, 200, 100}, {959, 719, 638, 478}, {2, 2, 0, 0}}},
        {{}, {{401, 201, 200, 100}, {1279, 959, 639, 479}, {1, 1, 0, 0}}},
    };
    for (const Case& c : cases) {
        RunningGame game(x(), pointerGame(static_cast<int>(c.clicks.size())), c.options);
        clickAt(x(), game, true, c.clicks);
        ASSERT_EQ(game.waitForExit(), 0) << game.output();
        for (size_t i = 0; i < c.clicks.size(); ++i) {
            const std::string options = ::testing::PrintToString(c.options);
            EXPECT_EQ(game.globalVariable(static_cast<int>(2 * i)), c.clicks[i].script_x) << options << " click " << i;
            EXPECT_EQ(game.globalVariable(static_cast<int>(2 * i + 1)), c.clicks[i].script_y) << options << " click " << i;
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
    RunningGame game(x(), pointerGame(4), {"--fullscreen", "--handheld-size"});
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
    RunningGame game(x(), pointerGame(1), {"--scale", "3", "--handheld-size"});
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

namespace {

template <typename Condition>
bool waitUntil(Condition condition, int timeout_ms = 5000)
{
    for (int waited = 0; waited < timeout_ms; waited += 20) {
        if (condition())
            return true;
        sleepMs(20);
    }
    return condition();
}

// Where a window's top-left pixel is on the screen.
std::pair<int, int> screenPosition(Display* display, Window window)
{
    int x = -1, y = -1;
    Window child;
    XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &x, &y, &child);
    return {x, y};
}

// A pattern game that records the script coordinates of one click in %200 and %201 and ends.
std::string patternClickGame()
{
    return ";mode320\n*define\nglobalon\ngame\n*start\nbg \"pattern.bmp\",1\ncaption \"" + clickCaption(0) +
           "\"\nclick\ngetmousepos %200,%201\nend\n";
}

// Openbox on the test's display, up once it has announced itself on the root window.
class WindowManager {
public:
    explicit WindowManager(const VirtualDisplay& x)
        : process_("/usr/bin/openbox", {}, "/", {"DISPLAY=" + x.name()}, "/dev/null")
    {
        Display* display = x.display();
        const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False);
        running_ = process_.started() && waitUntil([&] {
            Atom type;
            int format;
            unsigned long items = 0, left;
            unsigned char* data = nullptr;
            XGetWindowProperty(display, DefaultRootWindow(display), check, 0, 1, False, AnyPropertyType, &type,
                               &format, &items, &left, &data);
            if (data)
                XFree(data);
            return items > 0;
        });
    }
    ~WindowManager() { process_.signal(SIGTERM); }
    bool running() const { return running_; }

private:
    ChildProcess process_;
    bool running_ = false;
};

}  // namespace

TEST_F(ScreenOutputWindow, AResizedWindowShowsTheLargestWholeScaleCentredOnBlack)
{
    struct Case {
        int width, height;
        int scale, left, top;
        PointerCase click;  // the pointer in window pixels, reported in picture pixels
    };
    const Case cases[] = {
        {1000, 800, 3, 20, 40, {20 + 3 * 100 + 2, 40 + 3 * 50 + 1, 100, 50}},
        {1920, 1000, 4, 320, 20, {320 + 4 * 319 + 3, 20 + 4 * 239 + 3, 319, 239}},
        {200, 150, 1, 0, 0, {150, 100, 150, 100}},  // smaller than the picture: cut at right and bottom
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        RunningGame game(x(), patternClickGame(), {}, 320, 240);
        const Window window = game.waitForCaption(clickCaption(0));
        ASSERT_NE(window, 0u) << game.output();
        ASSERT_TRUE(xdotool(x(), {"windowsize", std::to_string(window), std::to_string(c.width), std::to_string(c.height)}));
        EXPECT_TRUE(waitUntil([&] {
            const Screenshot shot = takeScreenshot(x().display(), window);
            return shot.width == c.width && shot.height == c.height &&
                   pixelsNotShowingThePattern(shot, 320, 240, c.scale, c.left, c.top) == 0;
        }));
        clickAt(x(), game, true, {c.click});
        ASSERT_EQ(game.waitForExit(), 0) << game.output();
        EXPECT_EQ(game.globalVariable(0), c.click.script_x);
        EXPECT_EQ(game.globalVariable(1), c.click.script_y);
    }
}

TEST_F(ScreenOutputWindow, AfterTheFullScreenTheWindowIsBackAtItsSizeAndPlace)
{
    WindowManager manager(x());
    ASSERT_TRUE(manager.running()) << "openbox did not start (is the openbox package installed?)";
    Display* display = x().display();
    RunningGame game(x(), patternClickGame(), {}, 320, 240);
    const Window window = game.waitForCaption(clickCaption(0));
    ASSERT_NE(window, 0u) << game.output();
    ASSERT_TRUE(xdotool(x(), {"windowsize", std::to_string(window), "1000", "800"}));
    ASSERT_TRUE(xdotool(x(), {"windowmove", std::to_string(window), "300", "200"}));
    ASSERT_TRUE(waitUntil([&] {
        const WindowSize size = windowSize(display, window);
        return size.width == 1000 && size.height == 800 && screenPosition(display, window).first > 200;
    }));
    sleepMs(200);  // the window manager's last configure
    const std::pair<int, int> place = screenPosition(display, window);

    ASSERT_TRUE(xdotool(x(), {"key", "f"}));
    EXPECT_TRUE(waitUntil([&] {
        return pixelsNotShowingThePattern(takeScreenshot(display, DefaultRootWindow(display)), 320, 240, 4, 320, 60) == 0;
    }));
    ASSERT_TRUE(xdotool(x(), {"key", "f"}));
    EXPECT_TRUE(waitUntil([&] {
        const WindowSize size = windowSize(display, window);
        return size.width == 1000 && size.height == 800 && screenPosition(display, window) == place;
    })) << "at " << screenPosition(display, window).first << "," << screenPosition(display, window).second
        << " instead of " << place.first << "," << place.second;
    EXPECT_TRUE(waitUntil([&] {
        return pixelsNotShowingThePattern(takeScreenshot(display, window), 320, 240, 3, 20, 40) == 0;
    }));
    requestClose(display, window);
    EXPECT_EQ(game.waitForExit(), 0) << game.output();
}

TEST_F(ScreenOutputWindow, EveryFrameOfACrossFadeIsOneBlendOfItsTwoScenes)
{
    // From black to the pattern in three seconds; each frame seen must be the composed blend of
    // the two at one weight, whole (no part of another frame), and the last the pattern itself.
    const std::string script = ";mode320\n*define\neffect 2,10,3000\ngame\n*start\nbg black,1\ncaption \"fading\"\n"
                               "bg \"pattern.bmp\",2\ncaption \"faded\"\nwait 60000\nend\n";
    RunningGame game(x(), script, {}, 320, 240);
    const Window window = game.waitForCaption("fading");
    ASSERT_NE(window, 0u) << game.output();
    Display* display = x().display();
    const auto weightOf = [](const Screenshot& shot) {
        for (uint32_t weight = 0; weight <= 32; ++weight) {
            bool all = shot.width == 1280 && shot.height == 960;
            for (int y = 0; y < shot.height && all; ++y)
                for (int x = 0; x < shot.width && all; ++x)
                    all = rgb565Of(shot.at(x, y)) == blendRGB565(0, overBlack(pattern(x / 4, y / 4)), weight);
            if (all)
                return static_cast<int>(weight);
        }
        return -1;
    };
    std::vector<int> weights;
    while (!findWindowNamed(display, DefaultRootWindow(display), "faded") && weights.size() < 200) {
        weights.push_back(weightOf(takeScreenshot(display, window)));
        sleepMs(50);
    }
    EXPECT_EQ(std::count(weights.begin(), weights.end(), -1), 0) << ::testing::PrintToString(weights);
    EXPECT_GE(std::count_if(weights.begin(), weights.end(), [](int w) { return w > 0 && w < 32; }), 3)
        << "too few frames seen during the fade: " << ::testing::PrintToString(weights);
    EXPECT_TRUE(std::is_sorted(weights.begin(), weights.end())) << ::testing::PrintToString(weights);
    EXPECT_EQ(pixelsNotShowingThePattern(takeScreenshot(display, window), 320, 240, 4, 0, 0), 0);
    requestClose(display, window);
    EXPECT_EQ(game.waitForExit(), 0) << game.output();
}
