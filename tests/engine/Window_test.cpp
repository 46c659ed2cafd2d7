// The real program in a real window under Xvfb: the window's size and title, and what closing it writes.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <chrono>
#include <thread>

#include "support/Process.h"
#include "support/TestSupport.h"
#include "support/VirtualDisplay.h"
#include "support/XWindow.h"

TEST(Window, OpensAt320x240AtTheHandheldSizeAndClosingWritesThePersistentFiles)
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
    // On a 640 x 480 desktop the handheld's picture fits only at scale 1.
    ChildProcess program(programPath(), {"-r", game.str(), "-f", encodingFontPath(), "--handheld-size"}, game.str(),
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

// However the window goes away, and whether the script waits or runs on without waiting, the game
// ends through its quit path: exit status 0 and the persistent files written.
TEST(Window, ClosingOrDestroyingTheWindowEndsAWaitingOrABusyGame)
{
    struct Case {
        const char* name;
        const char* body;
        bool destroy;  // destroy the window instead of asking it to close
    };
    const Case cases[] = {
        {"close request while waiting", "wait 60000\n", false},
        {"close request in a goto loop", "*spin\ninc %201\ngoto *spin\n", false},
        {"window destroyed while waiting", "wait 60000\n", true},
        {"window destroyed in a goto loop", "*spin\ninc %201\ngoto *spin\n", true},
    };
    VirtualDisplay x;
    ASSERT_NE(x.display(), nullptr) << "Xvfb did not start (is the xvfb package installed?)";
    for (const Case& c : cases) {
        TempDir game;
        game.write("0.txt", std::string("*define\nglobalon\ngame\n*start\nmov %200,42\n") + c.body + "end\n");
        std::string output = (game.path() / "stdout.txt").string();
        ChildProcess program(programPath(), {"-r", game.str(), "-f", encodingFontPath()}, game.str(),
                             {"DISPLAY=" + x.name(), "SDL_VIDEODRIVER=x11", "SDL_AUDIODRIVER=dummy"}, output);
        ASSERT_TRUE(program.started()) << c.name;
        Window window = waitForWindow(x.display(), "Tovrane", 20000);
        ASSERT_NE(window, 0u) << c.name << ": " << readFile(output);
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        if (c.destroy)
            ASSERT_TRUE(xdotool(x, {"windowclose", std::to_string(window)})) << c.name;
        else
            requestClose(x.display(), window);
        ASSERT_EQ(program.wait(20000), 0) << c.name << ": " << readFile(output);
        std::string global = game.read("gloval.sav");
        ASSERT_EQ(global.size(), (4096u - 200u) * 5u) << c.name;
        EXPECT_EQ(global.substr(0, 5), std::string("\x2a\x00\x00\x00\x00", 5)) << c.name;
        EXPECT_TRUE(game.exists("envdata")) << c.name;
    }
}
