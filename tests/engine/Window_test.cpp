// The real program in a real window under Xvfb: the window's size and title, and what closing it writes.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <chrono>
#include <csignal>
#include <cstring>
#include <string>
#include <thread>

#include "support/Process.h"
#include "support/TestSupport.h"
#include "support/VirtualDisplay.h"
#include "text/Encoding.h"

namespace {

// The bytes of a window's text property, as they are stored; empty when it has none.
std::string textProperty(Display* display, Window window, const char* name)
{
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char* data = nullptr;
    std::string text;
    if (XGetWindowProperty(display, window, XInternAtom(display, name, False), 0, 1024, False, AnyPropertyType,
                           &type, &format, &count, &after, &data) == Success && data) {
        if (format == 8)
            text.assign(reinterpret_cast<const char*>(data), count);
        XFree(data);
    }
    return text;
}

// The first window, depth first, whose property `name` holds exactly `value`.
Window findWindowWith(Display* display, Window parent, const char* name, const std::string& value)
{
    Window root, parent_return;
    Window* children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display, parent, &root, &parent_return, &children, &count))
        return 0;
    Window found = 0;
    for (unsigned int i = 0; i < count && !found; ++i) {
        if (textProperty(display, children[i], name) == value)
            found = children[i];
        else
            found = findWindowWith(display, children[i], name, value);
    }
    if (children)
        XFree(children);
    return found;
}

Window waitForWindow(Display* display, const std::string& title, int timeout_ms, const char* property = "WM_NAME")
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (std::chrono::steady_clock::now() < deadline) {
        if (Window window = findWindowWith(display, DefaultRootWindow(display), property, title))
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
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, window, False, NoEventMask, &event);
    XFlush(display);
}

}  // namespace

TEST(Window, OpensAt320x240AndClosingWritesThePersistentFiles)
{
    VirtualDisplay x;
    ASSERT_NE(x.display(), nullptr) << "Xvfb did not start (is the xvfb package installed?)";

    TempDir game;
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
    ASSERT_EQ(global.size(), (4096u - 200u) * 5u);
    EXPECT_EQ(global.substr(0, 5), std::string("\x2a\x00\x00\x00\x00", 5));
}

// A title in each program's own characters, and the same title in UTF-8.
struct Title {
    std::string script, utf8;
};

Title titleOfThisProgram()
{
    switch (buildEncoding().kind) {
    case EncodingKind::ShiftJis:  // a Japanese title
        return {"\x93\xFA\x96\x7B\x8C\xEA\x83\x5E\x83\x43\x83\x67\x83\x8B",
                "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\xE3\x82\xBF\xE3\x82\xA4\xE3\x83\x88\xE3\x83\xAB"};
    case EncodingKind::Korean:  // a Korean title
        return {"\xC7\xD1\xB1\xB9\xBE\xEE \xC1\xA6\xB8\xF1",
                "\xED\x95\x9C\xEA\xB5\xAD\xEC\x96\xB4 \xEC\xA0\x9C\xEB\xAA\xA9"};
    case EncodingKind::OneByte:
        break;
    }
    return {"Caf\xE9 Cr\xE8me", "Caf\xC3\xA9 Cr\xC3\xA8me"};  // accented letters
}

TEST(Window, TheCaptionReachesTheDesktopInUtf8)
{
    VirtualDisplay x;
    ASSERT_NE(x.display(), nullptr) << "Xvfb did not start (is the xvfb package installed?)";

    const Title title = titleOfThisProgram();
    TempDir game;
    game.write("0.txt", "*define\ncaption \"" + title.script + "\"\ngame\n*start\nwait 60000\nend\n");
    std::string output = (game.path() / "stdout.txt").string();
    ChildProcess program(programPath(), {"-r", game.str(), "-f", encodingFontPath()}, game.str(),
                         {"DISPLAY=" + x.name(), "SDL_VIDEODRIVER=x11", "SDL_AUDIODRIVER=dummy"}, output);
    ASSERT_TRUE(program.started());

    Window window = waitForWindow(x.display(), title.utf8, 20000, "_NET_WM_NAME");
    ASSERT_NE(window, 0u) << "no window titled in UTF-8; " << readFile(output);
    EXPECT_EQ(textProperty(x.display(), window, "_NET_WM_ICON_NAME"), title.utf8);
    requestClose(x.display(), window);
    EXPECT_EQ(program.wait(20000), 0) << readFile(output);
}
