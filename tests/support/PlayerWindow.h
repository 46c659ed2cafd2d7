// The real program on a game of the test's own, in a window of the test's own X server, driven
// with real keys and clicks (xdotool) and looked at through the X server's picture of the window.
#pragma once

#include <X11/Xlib.h>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "support/Process.h"
#include "support/TestSupport.h"
#include "support/VirtualDisplay.h"

class PlayerWindow {
public:
    // Writes `script` as the game's 0.txt, lets `prepare` add files to the game, and starts the
    // program with `args` after -r and -f, and `env` added.
    explicit PlayerWindow(const std::string& script, const std::vector<std::string>& args = {},
                        const std::vector<std::string>& env = {},
                        const std::function<void(const TempDir&)>& prepare = nullptr);

    bool ready() const { return window_ != 0; }
    const VirtualDisplay& display() const { return x_; }
    const TempDir& game() const { return game_; }
    Window window() const { return window_; }
    std::string output() const { return readFile(output_); }
    int width() const { return width_; }
    int scale() const { return width_ / 320; }

    // The window's pixels as 0xRRGGBB, row by row; empty while it is not on the screen.
    std::vector<uint32_t> picture() const;
    // The next picture that differs from `unlike` and then holds still for a moment; empty on a
    // time-out.
    std::vector<uint32_t> settle(const std::vector<uint32_t>& unlike = {}) const;
    // Presses a key (xdotool's name) and lets the program take it.
    bool key(const std::string& name) const;
    // Clicks mouse button `button` at (x, y) of the 320 x 240 picture.
    bool clickAt(int x, int y, int button = 1) const;

    // Waits up to timeout_ms for the program's exit status (-1 on a time-out).
    int wait(int timeout_ms) { return program_ ? program_->wait(timeout_ms) : -1; }

private:
    VirtualDisplay x_;
    TempDir game_;
    std::filesystem::path output_;
    std::unique_ptr<ChildProcess> program_;
    Window window_ = 0;
    int width_ = 320;
};
