// Finding the program's window on the test's X server, taking its picture, and driving it with
// real input through xdotool.
#pragma once

#include <X11/Xlib.h>

#include <cstdint>
#include <string>
#include <vector>

// The first window below `parent` whose title is `title`; 0 when there is none.
Window findWindowNamed(Display* display, Window parent, const char* title);

// Waits for a window titled `title` to appear; 0 on a time-out.
Window waitForWindow(Display* display, const char* title, int timeout_ms);

// The window's pixels, row by row; empty when it cannot be read.
std::vector<uint32_t> capturePicture(Display* display, Window window);

// The pixel at (x, y) of a picture taken from a window `width` pixels wide, as 0xRRGGBB.
uint32_t pictureAt(const std::vector<uint32_t>& picture, int width, int x, int y);

// Waits until the window shows a picture other than `unlike` that then stays the same for a
// moment, and returns it; empty on a time-out (a picture that keeps moving never settles).
std::vector<uint32_t> waitForSteadyPicture(Display* display, Window window, const std::vector<uint32_t>& unlike,
                                           int timeout_ms = 10000);

// Runs xdotool with `args` on the display; true when it succeeded.
bool xdotool(const std::string& display_name, const std::vector<std::string>& args);
