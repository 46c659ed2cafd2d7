// Where the desktop window stands on the screen, read and set through the window system, so that
// leaving the full screen puts it back where the player had it. SDL itself cannot tell.
#pragma once

#include <optional>

struct WindowPlace {
    int x = 0, y = 0;  // the outer corner of the window with its frame, in screen pixels
};

// None when the window system is not X11 or there is no window.
std::optional<WindowPlace> currentWindowPlace();
void moveWindowTo(const WindowPlace& place);
