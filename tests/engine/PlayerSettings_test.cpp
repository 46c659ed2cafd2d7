// The player's settings file: what a good file gives, what a damaged one still gives, and the
// text written back.
#include <gtest/gtest.h>

#include "engine/PlayerSettings.h"

TEST(PlayerSettings, ReadsGoodLinesAndPassesOverDamagedOnes)
{
    struct Case {
        const char* text;
        std::optional<int> automode_time, window_scale;
        bool high_contrast;
        const char* why;
    };
    const Case cases[] = {
        {"", std::nullopt, std::nullopt, false, "no file text: defaults"},
        {"automode_time=2500\nwindow_scale=2\nhigh_contrast_menus=1\n", 2500, 2, true, "every setting"},
        {"# comment\n\n  window_scale = 4 \r\n", std::nullopt, 4, false, "comments, blanks and CR"},
        {"automode_time=499\nwindow_scale=9\nhigh_contrast_menus=2\n", std::nullopt, std::nullopt, false,
         "values out of range"},
        {"automode_time=3000ms\nwindow_scale=\nhigh_contrast_menus=yes\n", std::nullopt, std::nullopt, false,
         "values that are no whole number"},
        {"automode_time=99999999999999999999\n", std::nullopt, std::nullopt, false, "a number too large for int"},
        {"volume=3\nwindow_scale\n=2\nhigh_contrast_menus=1", std::nullopt, std::nullopt, true,
         "unknown names and lines without a name or value; the last line without its newline"},
        {"window_scale=2\nwindow_scale=3\n", std::nullopt, 3, false, "the last of two lines counts"},
        {"self_voicing=1\n", std::nullopt, std::nullopt, false, "reading aloud, which is no contrast"},
        {"\xFF\xFE\x01window_scale=2", std::nullopt, std::nullopt, false, "binary junk before a name"},
    };
    for (const Case& c : cases) {
        const PlayerSettings s = parsePlayerSettings(c.text);
        EXPECT_EQ(s.automode_time, c.automode_time) << c.why;
        EXPECT_EQ(s.window_scale, c.window_scale) << c.why;
        EXPECT_EQ(s.high_contrast_menus, c.high_contrast) << c.why;
    }
}

TEST(PlayerSettings, WhatIsWrittenReadsBackTheSame)
{
    PlayerSettings s;
    s.automode_time = 4500;
    s.window_scale = 2;
    s.high_contrast_menus = true;
    s.self_voicing = true;
    const PlayerSettings back = parsePlayerSettings(formatPlayerSettings(s));
    EXPECT_EQ(back.automode_time, 4500);
    EXPECT_EQ(back.window_scale, 2);
    EXPECT_TRUE(back.high_contrast_menus);
    EXPECT_TRUE(back.self_voicing);
    EXPECT_FALSE(parsePlayerSettings("self_voicing=on\n").self_voicing) << "0 or 1 only";
    EXPECT_EQ(formatPlayerSettings(PlayerSettings{}).find("automode_time"), std::string::npos)
        << "a setting never made is not written";
}
