// The window's place under X11, through the window SDL reports: the frame the window manager put
// around it is what stands on the screen, so that is what is read and moved.
#include "platform/WindowPlace.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>

namespace {

// Runs `use` with SDL's X11 display and its top-level window, under SDL's lock.
template <typename Use>
bool withX11Window(Use use)
{
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWMInfo(&info) != 1 || info.subsystem != SDL_SYSWM_X11 || !info.info.x11.display)
        return false;
    info.info.x11.lock_func();
    use(info.info.x11.display, info.info.x11.wmwindow);
    info.info.x11.unlock_func();
    return true;
}

// The window's ancestor just below the root: the window manager's frame, or the window itself.
Window outermost(Display* display, Window window)
{
    for (;;) {
        Window root = 0, parent = 0, *children = nullptr;
        unsigned count = 0;
        if (!XQueryTree(display, window, &root, &parent, &children, &count))
            return window;
        if (children)
            XFree(children);
        if (parent == 0 || parent == root)
            return window;
        window = parent;
    }
}

}  // namespace

std::optional<WindowPlace> currentWindowPlace()
{
    std::optional<WindowPlace> place;
    withX11Window([&](Display* display, Window window) {
        XWindowAttributes attributes;
        if (XGetWindowAttributes(display, outermost(display, window), &attributes))
            place = WindowPlace{attributes.x, attributes.y};
    });
    return place;
}

void moveWindowTo(const WindowPlace& place)
{
    // Without a gravity hint a window manager puts the frame's corner where the window is moved.
    withX11Window([&](Display* display, Window window) {
        XMoveWindow(display, window, place.x, place.y);
        XFlush(display);
    });
}
