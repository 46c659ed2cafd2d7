// The window title as the desktop reads it: a caption in each program's own characters reaches
// the window's UTF-8 title properties.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <chrono>
#include <csignal>
#include <string>
#include <thread>

#include "support/Process.h"
#include "support/TestSupport.h"
#include "support/VirtualDisplay.h"
#include "support/XWindow.h"
#include "text/Encoding.h"

namespace {

// The bytes of a window's text property as they are stored; empty when it has none.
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

// A legacy name property (WM_NAME, WM_ICON_NAME) decoded to UTF-8 as a window list decodes it,
// whatever its type (STRING, COMPOUND_TEXT); empty when it cannot be read.
std::string legacyName(Display* display, Window window, Status (*get)(Display*, Window, XTextProperty*))
{
    XTextProperty property{};
    if (!get(display, window, &property) || !property.value)
        return "";
    char** list = nullptr;
    int count = 0;
    std::string text;
    if (Xutf8TextPropertyToTextList(display, &property, &list, &count) == Success && count > 0)
        text = list[0];
    if (list)
        XFreeStringList(list);
    XFree(property.value);
    return text;
}

// A title in this program's own characters, and the same title in UTF-8.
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

}  // namespace

TEST(WindowTitle, TheCaptionReachesTheDesktopInUtf8)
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

    Window window = waitForWindowWhere(
        x.display(), [&](Window w) { return textProperty(x.display(), w, "_NET_WM_NAME") == title.utf8; }, 20000);
    ASSERT_NE(window, 0u) << "no window titled in UTF-8; " << readFile(output);
    EXPECT_EQ(textProperty(x.display(), window, "_NET_WM_ICON_NAME"), title.utf8);
    // Window lists that read only the legacy names decode them to the same title.
    EXPECT_EQ(legacyName(x.display(), window, XGetWMName), title.utf8);
    EXPECT_EQ(legacyName(x.display(), window, XGetWMIconName), title.utf8);
    // A termination signal ends the game as closing its window does.
    program.signal(SIGTERM);
    EXPECT_EQ(program.wait(20000), 0) << readFile(output);
}
