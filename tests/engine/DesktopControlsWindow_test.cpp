// The player's desktop controls in the real program, in a real window under Xvfb with real keys
// and clicks: what the window shows and what the program writes.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "support/WindowGame.h"

namespace {

constexpr uint32_t PANEL_GREY = 0x202020;

size_t countPixels(const std::vector<uint32_t>& picture, uint32_t colour)
{
    return static_cast<size_t>(std::count(picture.begin(), picture.end(), colour));
}

size_t countLightPixels(const std::vector<uint32_t>& picture)
{
    return static_cast<size_t>(std::count_if(picture.begin(), picture.end(), [](uint32_t p) {
        return (p >> 16 & 0xFF) > 0xC0 && (p >> 8 & 0xFF) > 0xC0 && (p & 0xFF) > 0xC0;
    }));
}

}  // namespace

TEST(DesktopControlsWindow, AScriptErrorIsShownInTheWindowUntilAKeyThenTheProgramExitsAsBefore)
{
    // Text in the define section is a fatal script error.
    WindowGame g("*define\nbg black,1\n`abc`\ngame\n*start\nwait 100000\n");
    ASSERT_TRUE(g.ready()) << g.output();
    const std::vector<uint32_t> panel = g.settle();
    ASSERT_FALSE(panel.empty());
    EXPECT_GT(countPixels(panel, PANEL_GREY), panel.size() / 2) << "a plain dark panel";
    EXPECT_GT(countLightPixels(panel), 200u) << "with the message written on it";
    EXPECT_EQ(g.wait(1500), -1) << "the panel waits for the player:\n" << g.output();

    ASSERT_TRUE(g.key("space"));
    EXPECT_EQ(g.wait(10000), 255) << g.output();
    EXPECT_NE(g.output().find(" *** Parse error at "), std::string::npos) << g.output();
}
