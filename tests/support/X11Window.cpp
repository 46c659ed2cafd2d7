// The program's window seen from the test: finding it, its picture, real input through xdotool.
#include "support/X11Window.h"

#include <X11/Xutil.h>

#include <chrono>
#include <cstring>
#include <thread>

#include "support/Process.h"

// Finds a window by title in the X window tree, reads its pixels and sends it input. A test
// typically waits for the window, captures a picture, acts through xdotool, and then waits for a
// steady picture unlike the first. Both waits poll until a deadline and report a time-out by an
// empty result, 0 or no pixels, not by an error.
Window findWindowNamed(Display* display, Window parent, const char* title)
{
    Window root, parent_return;
    Window* children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display, parent, &root, &parent_return, &children, &count))
        return 0;
    Window found = 0;
    for (unsigned int i = 0; i < count && !found; ++i) {
        char* name = nullptr;
        if (XFetchName(display, children[i], &name) && name) {
            if (std::strcmp(name, title) == 0)
                found = children[i];
            XFree(name);
        }
        // The child's own title is tested before its descendants, since a window manager or
        // toolkit may nest the titled window deeper.
        if (!found)
            found = findWindowNamed(display, children[i], title);
    }
    // The child list belongs to the caller after XQueryTree and is released on each level of the
    // recursion.
    if (children)
        XFree(children);
    return found;
}

Window waitForWindow(Display* display, const char* title, int timeout_ms)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (std::chrono::steady_clock::now() < deadline) {
        if (Window window = findWindowNamed(display, DefaultRootWindow(display), title))
            return window;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return 0;
}

std::vector<uint32_t> capturePicture(Display* display, Window window)
{
    XWindowAttributes attributes;
    // XGetImage on a window that is not viewable raises an X error, which by default ends the
    // process, so the map state is checked first.
    if (!XGetWindowAttributes(display, window, &attributes) || attributes.map_state != IsViewable)
        return {};
    XImage* image = XGetImage(display, window, 0, 0, static_cast<unsigned>(attributes.width),
                              static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
    if (!image)
        return {};
    std::vector<uint32_t> pixels;
    pixels.reserve(static_cast<size_t>(attributes.width) * static_cast<size_t>(attributes.height));
    // The mask drops any bits above the 24 colour bits, so that two captures compare equal when
    // their colours do.
    for (int y = 0; y < attributes.height; ++y)
        for (int x = 0; x < attributes.width; ++x)
            pixels.push_back(static_cast<uint32_t>(XGetPixel(image, x, y)) & 0xFFFFFF);
    XDestroyImage(image);
    return pixels;
}

uint32_t pictureAt(const std::vector<uint32_t>& picture, int width, int x, int y)
{
    return picture[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)];
}

std::vector<uint32_t> waitForSteadyPicture(Display* display, Window window, const std::vector<uint32_t>& unlike,
                                           int timeout_ms)
{
    constexpr int STEADY_CAPTURES = 4;  // taken 60 ms apart
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    std::vector<uint32_t> last;
    int same = 0;
    while (std::chrono::steady_clock::now() < deadline) {
        std::vector<uint32_t> now = capturePicture(display, window);
        // The first sight of a picture only becomes `last`; four matches after it are needed, so
        // five equal captures in a row. One different, empty or `unlike` capture starts the count
        // again. An empty `unlike` accepts any picture.
        if (!now.empty() && now != unlike && now == last) {
            if (++same >= STEADY_CAPTURES)
                return now;
        } else {
            same = 0;
        }
        // Kept even when the capture was rejected, because the next one is compared with its
        // direct predecessor.
        last = std::move(now);
        std::this_thread::sleep_for(std::chrono::milliseconds(60));
    }
    return {};
}

bool xdotool(const std::string& display_name, const std::vector<std::string>& args)
{
    // DISPLAY points the tool at the test's own server. A tool that does not start, fails or takes
    // over ten seconds counts as failure.
    ChildProcess run("/usr/bin/xdotool", args, "/", {"DISPLAY=" + display_name}, "/dev/null");
    return run.started() && run.wait(10000) == 0;
}
