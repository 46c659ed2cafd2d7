// The real program running one game in a real window of the test's own X server (Xvfb), with its
// picture read back and real pointer and key input through xdotool.
#pragma once

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "support/Process.h"
#include "support/TestSupport.h"
#include "support/VirtualDisplay.h"
#include "support/XWindow.h"

// A point of the game's 320 x 240 picture.
struct Point {
    int x, y;
};

// The program running one game in a window of the test's own X server.
class WindowGame {
public:
    // `args` come after the game directory and the font on the command line.
    explicit WindowGame(const std::string& script, std::vector<std::string> args = {}) : args_(std::move(args))
    {
        game_.write("0.txt", script);
        start();
    }
    explicit WindowGame(const std::filesystem::path& directory)
    {
        std::filesystem::copy(directory, game_.path(), std::filesystem::copy_options::recursive);
        start();
    }

    bool ready() const { return window_ != 0; }
    const VirtualDisplay& display() const { return x_; }
    const TempDir& game() const { return game_; }
    std::string output() const { return readFile(output_); }

    // The window's pixels, row by row; empty while it is not on the screen.
    std::vector<uint32_t> picture() const
    {
        XWindowAttributes attributes;
        if (!XGetWindowAttributes(x_.display(), window_, &attributes) || attributes.map_state != IsViewable)
            return {};
        return takeScreenshot(x_.display(), window_).pixels;
    }
    // The pixel at (x, y) of the game's 320 x 240 picture, however large the window shows it.
    uint32_t pixel(const std::vector<uint32_t>& picture, int x, int y) const
    {
        const size_t at = static_cast<size_t>(y * width_ / 320) * static_cast<size_t>(width_) + x * width_ / 320;
        return at < picture.size() ? picture[at] : 0;
    }
    // The first steady picture for which `wanted` holds; empty on a time-out.
    template <typename Wanted>
    std::vector<uint32_t> settleOn(Wanted wanted) const
    {
        std::vector<uint32_t> picture = settle();
        for (int i = 0; i < 10 && !picture.empty() && !wanted(picture); ++i)
            picture = settle(picture);
        return !picture.empty() && wanted(picture) ? picture : std::vector<uint32_t>{};
    }
    // The next picture that differs from `unlike` and then holds still for a moment; empty on a
    // time-out (a picture that keeps moving never settles).
    std::vector<uint32_t> settle(const std::vector<uint32_t>& unlike = {}) const
    {
        return settledPicture([this] { return picture(); }, unlike);
    }

    bool moveTo(Point at) const
    {
        return xdotool(x_, {"mousemove", "--window", std::to_string(window_), std::to_string(at.x * width_ / 320),
                                   std::to_string(at.y * width_ / 320)});
    }
    bool click(int button) const { return xdotool(x_, {"click", std::to_string(button)}); }
    // Points at `at`, lets the highlight settle, clicks, and returns the picture that follows.
    std::vector<uint32_t> clickAt(Point at, int button = 1) const
    {
        if (!moveTo(at))
            return {};
        const std::vector<uint32_t> pointed = settle();
        if (!click(button))
            return {};
        return settle(pointed);
    }
    // Presses the keys one after another (each press waits for the pointer the arrows move), then
    // returns the picture that follows the last when it differs from `before`.
    std::vector<uint32_t> keys(const std::vector<std::string>& names, const std::vector<uint32_t>& before) const
    {
        for (const std::string& name : names) {
            if (!xdotool(x_, {"key", name}))
                return {};
            std::this_thread::sleep_for(std::chrono::milliseconds(120));
        }
        return settle(before);
    }

    int wait(int timeout_ms) { return program_->wait(timeout_ms); }
    // Waits for the game directory to hold `name`.
    bool waitForFile(const std::string& name) const
    {
        for (int i = 0; i < 100 && !game_.exists(name); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        return game_.exists(name);
    }

private:
    void start()
    {
        if (!x_.display())
            return;
        output_ = game_.path() / "stdout.txt";
        program_ = std::make_unique<ChildProcess>(
            programPath(), arguments(), game_.str(),
            std::vector<std::string>{"DISPLAY=" + x_.name(), "SDL_VIDEODRIVER=x11", "SDL_AUDIODRIVER=dummy"},
            output_.string());
        window_ = waitForWindow(x_.display(), "Tovrane", 20000);
        if (window_)
            width_ = windowSize(x_.display(), window_).width;
        // Keys go to the window, wherever the arrows move the pointer.
        if (window_)
            xdotool(x_, {"windowfocus", std::to_string(window_)});
        moveTo({300, 20});
    }

    std::vector<std::string> arguments() const
    {
        std::vector<std::string> all = {"-r", game_.str(), "-f", encodingFontPath()};
        all.insert(all.end(), args_.begin(), args_.end());
        return all;
    }

    std::vector<std::string> args_;
    VirtualDisplay x_;
    TempDir game_;
    std::filesystem::path output_;
    std::unique_ptr<ChildProcess> program_;
    Window window_ = 0;
    int width_ = 320;
};

// The record of global variable `no` (from 200) in "gloval.sav": the number, then a 0 byte.
inline int globalVariable(const TempDir& game, int no)
{
    const std::string file = game.read("gloval.sav");
    const size_t at = static_cast<size_t>(no - 200) * 5;
    if (file.size() < at + 4)
        return -1;
    return static_cast<int>(static_cast<uint8_t>(file[at]) | static_cast<uint8_t>(file[at + 1]) << 8 |
                            static_cast<uint8_t>(file[at + 2]) << 16 | static_cast<uint32_t>(static_cast<uint8_t>(file[at + 3])) << 24);
}
