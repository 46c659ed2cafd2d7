// High-contrast menus: with the setting on, the right-click menu, the save list and the yes/no
// dialog are light text on an opaque black panel of at least 7:1; off, the game's colours stay.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/SystemMenuTestSupport.h"

namespace {

double channelLuminance(int c)
{
    const double v = c / 255.0;
    return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
}

double luminance(uint16_t p)
{
    const int r = (p >> 11) << 3 | (p >> 13), g = ((p >> 5) & 0x3F) << 2 | ((p >> 9) & 3), b = (p & 0x1F) << 3 | ((p >> 2) & 7);
    return 0.2126 * channelLuminance(r) + 0.7152 * channelLuminance(g) + 0.0722 * channelLuminance(b);
}

struct PanelLook {
    int black = 0;          // pixels of the panel itself
    double brightest = 0;   // the text's strongest luminance
    int light = 0;          // pixels at 7:1 or more against the panel
};

PanelLook lookOf(TovraneLabel& e)
{
    PanelLook look;
    SDL_Surface* s = e.accumulation_surface.get();
    for (int y = 0; y < s->h; ++y)
        for (int x = 0; x < s->w; ++x) {
            const uint16_t p = reinterpret_cast<const uint16_t*>(static_cast<const uint8_t*>(s->pixels) + y * s->pitch)[x];
            look.black += p == 0;
            look.brightest = std::max(look.brightest, luminance(p));
            look.light += (luminance(p) + 0.05) / 0.05 >= 7.0;
        }
    return look;
}

double contrast(double lighter, double darker)
{
    return (lighter + 0.05) / (darker + 0.05);
}

// A bright background and a bright menu window colour, under which the usual menus are light.
const std::string GAME = "*define\nrmenu \"Save\",save,\"End\",end\nmenusetwindow 26,28,0,0,1,1,#E0E0E0\n"
                         "game\n*start\nbg \"#F0F0F0\",1\n" + wide(0) + "@\nwait 1000000\n";

}  // namespace

TEST(HighContrastMenus, TheMenuTheSaveListAndTheDialogAreLightOnOpaqueBlack)
{
    EngineHarness h(GAME);
    ASSERT_TRUE(h.ready());
    TovraneLabel& e = h.engine();
    e.player_settings.high_contrast_menus = true;
    h.start();
    ASSERT_TRUE(runToClickWait(h));

    rightClick(h);
    ASSERT_TRUE(h.runUntil([&] { return inSystemScreen(e, SYSTEM_CALL_MENU); }));
    const int pixels = e.screen_width * e.screen_height;
    PanelLook menu = lookOf(e);
    EXPECT_GT(menu.black, pixels * 9 / 10) << "an opaque black panel";
    EXPECT_GE(contrast(menu.brightest, 0), 7.0);
    EXPECT_GT(menu.light, 40) << "its text is light";

    // The save list, then the dialog of its first slot.
    ASSERT_TRUE(clickButton(h, 1));
    ASSERT_TRUE(h.runUntil([&] { return inSystemScreen(e, SYSTEM_CALL_SAVE); }));
    PanelLook list = lookOf(e);
    EXPECT_GT(list.black, pixels * 8 / 10);
    EXPECT_GE(contrast(list.brightest, 0), 7.0);
    EXPECT_GT(list.light, 40) << "its text is light";

    ASSERT_TRUE(clickButton(h, 1));
    ASSERT_TRUE(h.runUntil([&] { return inSystemScreen(e, SYSTEM_CALL_YESNO); }));
    PanelLook dialog = lookOf(e);
    EXPECT_GT(dialog.black, pixels * 8 / 10);
    EXPECT_GE(contrast(dialog.brightest, 0), 7.0);
    EXPECT_GT(dialog.light, 40) << "its text is light";

    // No, then out of the list and the menu.
    ASSERT_TRUE(clickButton(h, 2));
    for (int i = 0; i < 3 && e.in_system_call; ++i) {
        rightClick(h);
        h.runUntil([&] { return !e.in_system_call; }, 1000);
    }
    ASSERT_FALSE(e.in_system_call);
    EXPECT_EQ(e.menu_font.window_color, (ColorRGB{0xE0, 0xE0, 0xE0})) << "the game's colours come back";
}

TEST(HighContrastMenus, OffTheMenuKeepsTheGamesWindowColour)
{
    EngineHarness h(GAME);
    ASSERT_TRUE(h.ready());
    TovraneLabel& e = h.engine();
    h.start();
    ASSERT_TRUE(runToClickWait(h));
    rightClick(h);
    ASSERT_TRUE(h.runUntil([&] { return inSystemScreen(e, SYSTEM_CALL_MENU); }));
    EXPECT_EQ(lookOf(e).black, 0) << "the light tint of the game's menu window, no black panel";
}
