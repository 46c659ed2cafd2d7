// cmake --install on the desktop: the menu entry, the icons and the demo game with its launcher,
// which plays the installed demo.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <thread>

#include "support/Process.h"
#include "support/TestSupport.h"

namespace fs = std::filesystem;

TEST(DesktopInstall, TheTreeHoldsTheMenuEntryTheIconsAndTheDemoWhichItsLauncherPlays)
{
    TempDir prefix;
    const std::string command = std::string("cmake --install '") + TOVRANE_BUILD_DIR + "' --prefix '" + prefix.str() +
                                "' > '" + (prefix.path() / "install.log").string() + "' 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << readFile(prefix.path() / "install.log");

    const std::string entry = prefix.read("share/applications/tovrane.desktop");
    for (const char* line : {"[Desktop Entry]\n", "Type=Application\n", "Exec=tovrane-demo\n", "Icon=tovrane\n"})
        EXPECT_NE(entry.find(line), std::string::npos) << line;
    for (const char* size : {"32x32", "48x48", "64x64"})
        EXPECT_EQ(prefix.read(std::string("share/icons/hicolor/") + size + "/apps/tovrane.png").substr(1, 3), "PNG")
            << size;
    EXPECT_TRUE(prefix.exists("share/tovrane/demo/0.txt"));
    EXPECT_TRUE(prefix.exists("share/tovrane/demo/autoplay.txt"));
    const fs::path launcher = prefix.path() / "bin/tovrane-demo";
    ASSERT_TRUE(fs::exists(launcher));
    EXPECT_NE(fs::status(launcher).permissions() & fs::perms::owner_exec, fs::perms::none);

    // The launcher finds the demo beside it and starts it; a quit signal ends it as usual.
    TempDir run;
    const std::string output = (run.path() / "stdout.txt").string();
    ChildProcess demo(launcher.string(), {}, run.str(),
                      {"SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy", "XDG_DATA_HOME=" + run.str()}, output);
    ASSERT_TRUE(demo.started());
    for (int i = 0; i < 200 && readFile(output).find("Audio:") == std::string::npos; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    demo.signal(SIGTERM);
    EXPECT_EQ(demo.wait(10000), 0) << readFile(output);
    const std::string text = readFile(output);
    EXPECT_NE(text.find("Audio:"), std::string::npos) << text;
    EXPECT_EQ(text.find("No script"), std::string::npos) << text;
    EXPECT_EQ(text.find("can't open"), std::string::npos) << text;
}
