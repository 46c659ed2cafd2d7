// The real program in a real window under Xvfb: the window's size and title, and what closing it writes.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <chrono>
#include <csignal>
#include <cstring>
#include <thread>

#include "support/Process.h"
#include "support/TestSupport.h"
#include "support/VirtualDisplay.h"

namespace {

// Searches depth first below parent, without testing parent itself, and returns 0 when no title
// matches exactly. The recursion matters because the named window need not be a direct child of
// the root.
Window findWindowNamed(Display* display, Window parent, const char* title)
{
    Window root, parent_return;
    Window* children = nullptr;
    unsigned int count = 0;
    // A failed query counts as not found, so one branch that cannot be read does not end the whole
    // search.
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
        if (!found)
            found = findWindowNamed(display, children[i], title);
    }
    // Xlib allocates the child list and each fetched name, and the caller must release both; the
    // list may be null when there are no children.
    if (children)
        XFree(children);
    return found;
}

// Polls every 50 ms because the program opens its window in its own time. Returns 0 at the
// deadline, and a timeout of zero means no search at all.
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

// What a window manager sends when the user clicks the close button.
void requestClose(Display* display, Window window)
{
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    // Format 32 makes Xlib read the data as longs, which is why the atom goes into data.l.
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    // An empty event mask delivers the event to the client that created the window. The flush is
    // needed because Xlib buffers requests and nothing here waits for a reply.
    XSendEvent(display, window, False, NoEventMask, &event);
    XFlush(display);
}

}  // namespace

TEST(Window, OpensAt320x240AndClosingWritesThePersistentFiles)
{
    VirtualDisplay x;
    ASSERT_NE(x.display(), nullptr) << "Xvfb did not start (is the xvfb package installed?)";

    TempDir game;
    // globalon comes before game, and %200 is the first variable expected in the file checked at
    // the end.
    game.write("0.txt",
               "*define\n"
               "globalon\n"
               "game\n"
               "*start\n"
               "mov %200,42\n"
               "wait 60000\n"
               "end\n");
    std::string output = (game.path() / "stdout.txt").string();
    ChildProcess program(programPath(), {"-r", game.str(), "-f", encodingFontPath()}, game.str(),
                         {"DISPLAY=" + x.name(), "SDL_VIDEODRIVER=x11", "SDL_AUDIODRIVER=dummy"}, output);
    ASSERT_TRUE(program.started());

    Window window = waitForWindow(x.display(), "Tovrane", 20000);
    ASSERT_NE(window, 0u) << readFile(output);
    XWindowAttributes attributes;
    ASSERT_TRUE(XGetWindowAttributes(x.display(), window, &attributes));
    EXPECT_EQ(attributes.width, 320);
    EXPECT_EQ(attributes.height, 240);

    // Give the script time to reach its wait, then close the window as a user would.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    requestClose(x.display(), window);
    EXPECT_EQ(program.wait(20000), 0) << readFile(output);

    std::string global = game.read("gloval.sav");
    // Five bytes for each variable from 200 to 4095: 3896 * 5 = 19480.
    ASSERT_EQ(global.size(), (4096u - 200u) * 5u);
    // 42 is 0x2a, stored low byte first. The explicit length of 5 is needed, since the literal
    // would otherwise end at its first zero byte.
    EXPECT_EQ(global.substr(0, 5), std::string("\x2a\x00\x00\x00\x00", 5));
}
