// The rollback history: newest last, stepping back takes the newer states off, and the page and
// byte limits drop the oldest.
#include <gtest/gtest.h>

#include "engine/RollbackHistory.h"

namespace {

// A state of `size` bytes, each its tag.
std::vector<uint8_t> state(uint8_t tag, size_t size = 4)
{
    return std::vector<uint8_t>(size, tag);
}

void record(RollbackHistory& history, const std::vector<uint8_t>& bytes)
{
    history.record(bytes.data(), bytes.size());
}

}  // namespace

TEST(RollbackHistory, StepsBackToTheStateThatManyPagesBeforeTheNewest)
{
    struct Case {
        size_t recorded, back;
        int expected;  // tag of the state given, -1 none
        size_t left;
    };
    const Case table[] = {
        {5, 1, 3, 3},  // the page before the newest; the newest and that one are taken off
        {5, 0, 4, 4},  // the newest itself (the current page recorded nothing yet)
        {5, 4, 0, 0},
        {5, 5, -1, 5},  // deeper than the history: nothing changes
        {1, 1, -1, 1},
        {0, 0, -1, 0},
    };
    for (const Case& c : table) {
        RollbackHistory history;
        for (size_t i = 0; i < c.recorded; ++i)
            record(history, state(static_cast<uint8_t>(i)));
        const std::optional<std::vector<uint8_t>> got = history.stepBack(c.back);
        if (c.expected < 0)
            EXPECT_FALSE(got) << c.recorded << " back " << c.back;
        else
            EXPECT_EQ(got, state(static_cast<uint8_t>(c.expected))) << c.recorded << " back " << c.back;
        EXPECT_EQ(history.pages(), c.left) << c.recorded << " back " << c.back;
        EXPECT_EQ(history.bytes(), c.left * 4);
    }
}

TEST(RollbackHistory, KeepsTheNewestHundredPages)
{
    RollbackHistory history;
    for (int i = 0; i < 105; ++i)
        record(history, state(static_cast<uint8_t>(i)));
    EXPECT_EQ(history.pages(), 100u);
    EXPECT_EQ(history.stepBack(99), state(5));
    EXPECT_EQ(history.pages(), 0u);
}

TEST(RollbackHistory, KeepsNoMoreBytesThanItsLimit)
{
    RollbackHistory history(100, 10);
    record(history, state(1));
    record(history, state(2));
    record(history, state(3));  // 12 bytes: the oldest goes
    EXPECT_EQ(history.pages(), 2u);
    EXPECT_EQ(history.bytes(), 8u);
    // A state larger than the whole limit cannot be kept, and nothing before it can be reached.
    record(history, state(4, 11));
    EXPECT_EQ(history.pages(), 0u);
    EXPECT_EQ(history.bytes(), 0u);
    record(history, state(5));
    EXPECT_FALSE(history.stepBack(1));
}

TEST(RollbackHistory, TheDefaultLimitIsThirtyTwoMegabytes)
{
    RollbackHistory history;
    const std::vector<uint8_t> megabyte = state(7, 1u << 20);
    for (int i = 0; i < 40; ++i)
        record(history, megabyte);
    EXPECT_EQ(history.pages(), 32u);
    EXPECT_EQ(history.bytes(), 32u << 20);
}
