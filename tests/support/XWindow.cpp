// Finding, measuring, photographing and driving windows under the test's X server.
#include "support/XWindow.h"

#include <X11/Xutil.h>
#include <chrono>
#include <cstring>
#include <functional>
#include <thread>

#include "support/Process.h"

// Searches the X window tree with a caller's predicate, and measures, captures, closes and drives
// the window found. The title searches are thin wrappers that pass hasName as the predicate, so
// the tree walk and the polling exist once. Searches that fail return 0, and a failed measurement
// or capture returns an empty value.
Window findWindowWhere(Display* display, Window parent, const std::function<bool(Window)>& matches)
{
    Window root, parent_return;
    Window* children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display, parent, &root, &parent_return, &children, &count))
        return 0;
    Window found = 0;
    // A child is tested before its descendants, and the loop ends at the first match, so a
    // matching parent wins over a matching window inside it.
    for (unsigned int i = 0; i < count && !found; ++i)
        found = matches(children[i]) ? children[i] : findWindowWhere(display, children[i], matches);
    if (children)
        XFree(children);
    return found;
}

Window waitForWindowWhere(Display* display, const std::function<bool(Window)>& matches, int timeout_ms)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (std::chrono::steady_clock::now() < deadline) {
        // The whole tree is searched again from the root each time, as windows may be created or
        // renamed between polls.
        if (Window window = findWindowWhere(display, DefaultRootWindow(display), matches))
            return window;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return 0;
}

namespace {

bool hasName(Display* display, Window window, const char* title)
{
    char* name = nullptr;
    // A window without a title has no name to fetch and simply does not match.
    if (!XFetchName(display, window, &name) || !name)
        return false;
    const bool same = std::strcmp(name, title) == 0;
    XFree(name);
    return same;
}

}  // namespace

Window findWindowNamed(Display* display, Window parent, const char* title)
{
    return findWindowWhere(display, parent, [&](Window w) { return hasName(display, w, title); });
}

Window waitForWindow(Display* display, const char* title, int timeout_ms)
{
    return waitForWindowWhere(display, [&](Window w) { return hasName(display, w, title); }, timeout_ms);
}

void requestClose(Display* display, Window window)
{
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    // Format 32 means the payload is read as longs, which is why the atoms go into data.l.
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    // With an empty event mask the server delivers the event to the client that created the
    // window. The program can then close in its own way instead of being disconnected.
    XSendEvent(display, window, False, NoEventMask, &event);
    // Xlib buffers requests, so without the flush the message could stay unsent while the test
    // waits for its effect.
    XFlush(display);
}

WindowSize windowSize(Display* display, Window window)
{
    XWindowAttributes attributes;
    // A failed query gives 0 by 0, the defaults of WindowSize.
    if (!XGetWindowAttributes(display, window, &attributes))
        return {};
    return {attributes.width, attributes.height};
}

Screenshot takeScreenshot(Display* display, Window window)
{
    Screenshot shot;
    const WindowSize size = windowSize(display, window);
    XImage* image = XGetImage(display, window, 0, 0, static_cast<unsigned>(size.width),
                              static_cast<unsigned>(size.height), AllPlanes, ZPixmap);
    if (!image)
        return shot;
    // The size is filled in only once the image exists, so a failed screenshot has zero width and
    // height to match its empty pixels.
    shot.width = size.width;
    shot.height = size.height;
    shot.pixels.resize(static_cast<size_t>(size.width) * size.height);
    // Rows are stored without padding: in a picture 640 wide, (3, 2) is element 2 * 640 + 3 =
    // 1283, the same formula at() uses.
    for (int y = 0; y < size.height; ++y)
        for (int x = 0; x < size.width; ++x)
            shot.pixels[static_cast<size_t>(y) * size.width + x] = static_cast<uint32_t>(XGetPixel(image, x, y)) & 0xFFFFFF;
    XDestroyImage(image);
    return shot;
}

bool xdotool(const VirtualDisplay& x, const std::vector<std::string>& args)
{
    ChildProcess tool("/usr/bin/xdotool", args, "/", {"DISPLAY=" + x.name()}, "/dev/null");
    return tool.started() && tool.wait(10000) == 0;
}

std::vector<uint32_t> settledPicture(const std::function<std::vector<uint32_t>()>& capture,
                                     const std::vector<uint32_t>& unlike)
{
    constexpr int STEADY_CAPTURES = 4;  // taken 60 ms apart
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    std::vector<uint32_t> last;
    int same = 0;
    while (std::chrono::steady_clock::now() < deadline) {
        std::vector<uint32_t> now = capture();
        same = !now.empty() && now != unlike && now == last ? same + 1 : 0;
        if (same >= STEADY_CAPTURES)
            return now;
        last = std::move(now);
        std::this_thread::sleep_for(std::chrono::milliseconds(60));
    }
    return {};
}
