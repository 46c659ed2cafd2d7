// Looking at and driving a real window under the test's X server: finding it by title, its size,
// its pixels, closing it as a window manager would, and real pointer and key input through xdotool.
#pragma once

#include <X11/Xlib.h>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "support/VirtualDisplay.h"

// The first window below parent, depth first, for which `matches` holds; 0 when there is none.
Window findWindowWhere(Display* display, Window parent, const std::function<bool(Window)>& matches);
// Polls for such a window; 0 when none appears in time.
Window waitForWindowWhere(Display* display, const std::function<bool(Window)>& matches, int timeout_ms);

Window findWindowNamed(Display* display, Window parent, const char* title);
// Polls for a window of that title; 0 when none appears in time.
Window waitForWindow(Display* display, const char* title, int timeout_ms);

// What a window manager sends when the user clicks the close button.
void requestClose(Display* display, Window window);

struct WindowSize {
    int width = 0, height = 0;
};
WindowSize windowSize(Display* display, Window window);

// The pixels of a window as 0xRRGGBB, row by row, as a screenshot shows them.
struct Screenshot {
    int width = 0, height = 0;
    std::vector<uint32_t> pixels;
    uint32_t at(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};
Screenshot takeScreenshot(Display* display, Window window);

// The next picture `capture` gives that differs from `unlike` and then holds still for a moment
// (four captures 60 ms apart); empty on a time-out of ten seconds.
std::vector<uint32_t> settledPicture(const std::function<std::vector<uint32_t>()>& capture,
                                     const std::vector<uint32_t>& unlike);

// Runs xdotool with `args` on the display and waits for it; true when it succeeded.
bool xdotool(const VirtualDisplay& x, const std::vector<std::string>& args);
