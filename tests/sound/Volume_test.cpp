// Volumes scaled by the master volume: the mixer's arithmetic, and no overflow for any input.
#include <gtest/gtest.h>

#include <climits>

#include "sound/Volume.h"

TEST(Volume, ScalingByTheMasterVolumeTruncatesAndNeverOverflows)
{
    struct Case {
        int volume, main, scale, divisor, expected;
    };
    const Case cases[] = {
        {100, 70, 128, 10000, 89},        // a sample channel at full volume
        {50, 70, 1, 100, 35},             // the music player's percentage
        {100, 100, 128, 10000, 128},
        {0, 70, 128, 10000, 0},
        {-20, 70, 1, 100, -14},           // truncation towards zero
        {2000000000, 100, 128, 10000, INT_MAX},
        {INT_MIN, 100, 1, 1, INT_MIN},
    };
    const int saved = main_volume;
    for (const Case& c : cases) {
        main_volume = c.main;
        EXPECT_EQ(scaleByMainVolume(c.volume, c.scale, c.divisor), c.expected) << c.volume << " " << c.main;
    }
    main_volume = saved;
}
