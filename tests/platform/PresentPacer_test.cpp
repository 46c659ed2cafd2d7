// The rhythm of paced presents: at most 60 a second however fast frames come, none dropped when
// they come slower, and no burst after a pause.
#include <gtest/gtest.h>

#include "platform/PresentPacer.h"

namespace {

// Frames offered every `step_us` for `duration_us`; how many were let through.
int admittedOver(PresentPacer& pacer, uint64_t start_us, uint64_t step_us, uint64_t duration_us)
{
    int admitted = 0;
    for (uint64_t t = start_us; t < start_us + duration_us; t += step_us)
        admitted += pacer.admit(t);
    return admitted;
}

}  // namespace

TEST(PresentPacer, FramesFasterThanSixtyASecondAreThinnedToSixty)
{
    struct Case {
        uint64_t step_us;
        int low, high;  // frames let through in two seconds
    };
    const Case cases[] = {
        {8000, 115, 121},  // an effect's steps: 250 offered
        {1000, 119, 121},
        {16000, 115, 121},
        {20000, 100, 100},  // slower than the display: every one
        {100000, 20, 20},
    };
    for (const Case& c : cases) {
        PresentPacer pacer;
        const int admitted = admittedOver(pacer, 5000000, c.step_us, 2000000);
        EXPECT_GE(admitted, c.low) << c.step_us;
        EXPECT_LE(admitted, c.high) << c.step_us;
    }
}

TEST(PresentPacer, APauseLetsTheNextFrameThroughButNoBurst)
{
    PresentPacer pacer;
    EXPECT_TRUE(pacer.admit(1000000));
    EXPECT_FALSE(pacer.admit(1008000));
    EXPECT_TRUE(pacer.admit(3000000));
    EXPECT_FALSE(pacer.admit(3001000));
    EXPECT_FALSE(pacer.admit(3016000));
    EXPECT_TRUE(pacer.admit(3017000));
}

TEST(PresentPacer, FramesShownRegardlessCountTowardsTheRate)
{
    PresentPacer pacer;
    pacer.shown(1000000);
    EXPECT_FALSE(pacer.admit(1008000));
    EXPECT_TRUE(pacer.admit(1017000));
}

TEST(PresentPacer, TheUpdatesOfOneFrameCountOnce)
{
    // A flush shows each changed rectangle with its own update.
    PresentPacer pacer;
    pacer.shown(1000000);
    pacer.shown(1001000);
    pacer.shown(1002000);
    EXPECT_FALSE(pacer.admit(1010000));
    EXPECT_TRUE(pacer.admit(1017000));
}
