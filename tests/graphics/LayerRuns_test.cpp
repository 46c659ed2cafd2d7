// Runs of a layer image against the per-pixel row loops they stand in for: every window of every
// row of random images, whose alpha has stretches of each kind, of every length, with the weights
// on both sides of the transparent and opaque limits.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "graphics/LayerRuns.h"
#include "graphics/PixelBlend.h"

namespace {

// Checks LayerRuns against blendLayerRow, the plain loop it must equal bit for bit, using random
// pictures and target rows. A picture keeps its colours and its alpha in separate arrays with
// different row lengths, and LayerRuns::make takes both. Further tests compare the weighted blend
// helpers with blendRGB565, and check that the memory counted by LayerRuns returns to its old
// level and that oversized or empty images are refused.
struct Picture {
    int w, h, pitch;
    std::vector<uint16_t> pixels;
    std::vector<uint8_t> alpha;
};

// Alpha values at and next to the limits of weight 0 and weight 31 at full opacity.
constexpr uint8_t EDGE_ALPHAS[] = {0, 7, 8, 247, 248, 255};

// The generator is passed by reference and advances with each draw, so a test's later data depends
// on the order of the calls before it.
Picture randomPicture(std::mt19937& random, int w, int h)
{
    // Colour rows are three pixels longer than the picture is wide while alpha rows are packed, so
    // code that uses one row length for both arrays reads the wrong pixels.
    Picture p{w, h, w + 3, {}, {}};
    p.pixels.resize(static_cast<size_t>(p.pitch) * h);
    for (uint16_t& pixel : p.pixels)
        pixel = static_cast<uint16_t>(random());
    p.alpha.resize(static_cast<size_t>(w) * h);
    for (int y = 0; y < h; ++y) {
        int left = 0;
        uint8_t value = 0;
        bool soft = false;
        for (int x = 0; x < w; ++x) {
            // A draw of 0 to 9 makes a stretch of 1 to 10 pixels, because the pixel that triggers
            // the draw belongs to it too. The counter starts afresh on each row. About a third of
            // the stretches are soft, with a new alpha at each pixel; the others repeat one edge
            // value.
            if (left-- <= 0) {
                left = static_cast<int>(random() % 10);
                soft = random() % 3 == 0;
                value = EDGE_ALPHAS[random() % std::size(EDGE_ALPHAS)];
            }
            p.alpha[static_cast<size_t>(y) * w + x] = soft ? static_cast<uint8_t>(random()) : value;
        }
    }
    return p;
}

// Maps each alpha to its blend weight at opacity 256, from 0 for alpha 0 to 31 for alpha 255. The
// reference loop takes this table as an argument, whereas the runs are made without it.
std::vector<uint32_t> fullOpacityWeights()
{
    std::vector<uint32_t> weight_of(256);
    for (int a = 0; a < 256; ++a)
        weight_of[a] = layerWeight(static_cast<uint8_t>(a), 256);
    return weight_of;
}

std::vector<uint16_t> randomRow(std::mt19937& random, int n)
{
    std::vector<uint16_t> row(static_cast<size_t>(n));
    for (uint16_t& pixel : row)
        pixel = static_cast<uint16_t>(random());
    return row;
}

}  // namespace

TEST(LayerRuns, EveryWindowOfEveryRowMatchesTheRowLoops)
{
    std::mt19937 random(5);
    const std::vector<uint32_t> weight_of = fullOpacityWeights();
    for (const int w : {1, 2, 3, 4, 5, 9, 31, 64, 150}) {
        const Picture p = randomPicture(random, w, 6);
        auto runs = LayerRuns::make(p.pixels.data(), p.pitch, p.alpha.data(), p.w, p.h);
        ASSERT_TRUE(runs);
        for (int y = 0; y < p.h; ++y)
            for (int from = 0; from < w; ++from)
                for (int n = 1; from + n <= w; ++n) {
                    SCOPED_TRACE(testing::Message() << "width " << w << " row " << y << " columns " << from << "+" << n);
                    const uint16_t* source = p.pixels.data() + static_cast<size_t>(y) * p.pitch;
                    const uint8_t* alpha = p.alpha.data() + static_cast<size_t>(y) * w;
                    const std::vector<uint16_t> target = randomRow(random, n);

                    std::vector<uint16_t> expected = target, got = target;
                    blendLayerRow(expected.data(), source + from, alpha + from, n, weight_of.data());
                    runs->blendRow(got.data(), source, y, from, n);
                    ASSERT_EQ(got, expected);

                    std::vector<uint16_t> black(static_cast<size_t>(n), 0);
                    blendLayerRow(black.data(), source + from, alpha + from, n, weight_of.data());
                    got = target;
                    runs->rowOverBlack(got.data(), y, from, n);
                    ASSERT_EQ(got, black);
                }
    }
}

// Several rows in one call, into a target whose rows are wider than the image, whole and cut to
// a window: each row as the row loop gives it, and nothing outside the window touched.
TEST(LayerRuns, BlocksOfRowsMatchTheRowLoops)
{
    std::mt19937 random(13);
    const std::vector<uint32_t> weight_of = fullOpacityWeights();
    const Picture p = randomPicture(random, 45, 12);
    auto runs = LayerRuns::make(p.pixels.data(), p.pitch, p.alpha.data(), p.w, p.h);
    ASSERT_TRUE(runs);
    constexpr int TARGET_PITCH = 51;
    struct Window {
        int first, count, from, n;
    };
    for (const Window& window : {Window{0, 12, 0, 45}, Window{3, 7, 0, 45}, Window{2, 9, 5, 31}, Window{11, 1, 1, 44}}) {
        SCOPED_TRACE(testing::Message() << "rows " << window.first << "+" << window.count << " columns " << window.from
                                        << "+" << window.n);
        const std::vector<uint16_t> target = randomRow(random, TARGET_PITCH * window.count);
        std::vector<uint16_t> expected = target, got = target;
        for (int j = 0; j < window.count; ++j) {
            const int y = window.first + j;
            blendLayerRow(&expected[static_cast<size_t>(j) * TARGET_PITCH],
                          p.pixels.data() + static_cast<size_t>(y) * p.pitch + window.from,
                          p.alpha.data() + static_cast<size_t>(y) * p.w + window.from, window.n, weight_of.data());
        }
        runs->blendRows(got.data(), TARGET_PITCH, p.pixels.data() + static_cast<size_t>(window.first) * p.pitch,
                        p.pitch, window.first, window.count, window.from, window.n);
        ASSERT_EQ(got, expected);
    }
}

TEST(LayerRuns, WeightedBlendsEqualThePlainOnesForEveryColourAndWeight)
{
    std::mt19937 random(7);
    for (int i = 0; i < 200000; ++i) {
        const auto d = static_cast<uint16_t>(random()), s = static_cast<uint16_t>(random());
        const auto d2 = static_cast<uint16_t>(random()), s2 = static_cast<uint16_t>(random());
        const uint32_t weight = random() % 33, weight2 = random() % 33;
        const uint32_t soft = blendSoftPair(d | uint32_t{d2} << 16, softPair(s, weight, s2, weight2));
        ASSERT_EQ(soft & 0xFFFF, blendRGB565(d, s, weight)) << weight;
        ASSERT_EQ(soft >> 16, blendRGB565(d2, s2, weight2)) << weight2;
        const uint32_t pair = blendWeightedOpaquePair(d | uint32_t{d2} << 16, weightedOpaquePair(s | uint32_t{s2} << 16));
        ASSERT_EQ(pair & 0xFFFF, blendRGB565(d, s, 31));
        ASSERT_EQ(pair >> 16, blendRGB565(d2, s2, 31));
    }
}

TEST(LayerRuns, TheirMemoryIsCountedAndLimited)
{
    std::mt19937 random(9);
    // Compared with a starting value instead of zero, so the test doesn't depend on what else is
    // counted at that moment.
    const size_t before = LayerRuns::bytesInUse();
    {
        // The inner block ends the life of `runs`, which must give its bytes back before the count
        // is read again.
        const Picture p = randomPicture(random, 40, 30);
        auto runs = LayerRuns::make(p.pixels.data(), p.pitch, p.alpha.data(), p.w, p.h);
        ASSERT_TRUE(runs);
        EXPECT_GT(LayerRuns::bytesInUse(), before);
    }
    EXPECT_EQ(LayerRuns::bytesInUse(), before);

    // An image whose runs could pass the limit gets none; it is refused before it is read.
    const uint16_t pixel = 0;
    const uint8_t alpha = 255;
    // The pointers cover a single pixel, while the call claims 16384 × 4096 = 67108864, so any
    // reading ahead of the refusal would leave the variables. The call after it covers an image of
    // width 0.
    EXPECT_FALSE(LayerRuns::make(&pixel, 16384, &alpha, 16384, 4096));
    EXPECT_FALSE(LayerRuns::make(&pixel, 1, &alpha, 0, 1));
    EXPECT_EQ(LayerRuns::bytesInUse(), before);
}

// Rows made a few at a time, in uneven parts, give the very runs of one making: every row blends
// the same once made, and the memory set aside at the start is given back to the exact size.
TEST(LayerRuns, RunsMadeInPartsEqualRunsMadeAtOnce)
{
    std::mt19937 random(29);
    const Picture p = randomPicture(random, 37, 23);
    auto whole = LayerRuns::make(p.pixels.data(), p.pitch, p.alpha.data(), p.w, p.h);
    const size_t before = LayerRuns::bytesInUse();
    auto parts = LayerRuns::start(p.w, p.h);
    ASSERT_TRUE(parts);
    EXPECT_EQ(parts->rowsMade(), 0);
    const size_t set_aside = LayerRuns::bytesInUse() - before;
    for (const int rows : {1, 0, 3, 2, 7, 1, 100}) {
        const int made_before = parts->rowsMade();
        parts->makeRows(p.pixels.data(), p.pitch, p.alpha.data(), rows);
        EXPECT_EQ(parts->rowsMade(), std::min(p.h, made_before + rows));
        for (int y = 0; y < parts->rowsMade(); ++y) {
            const std::vector<uint16_t> target = randomRow(random, p.w);
            std::vector<uint16_t> expected = target, got = target;
            whole->blendRow(expected.data(), p.pixels.data() + static_cast<size_t>(y) * p.pitch, y, 0, p.w);
            parts->blendRow(got.data(), p.pixels.data() + static_cast<size_t>(y) * p.pitch, y, 0, p.w);
            ASSERT_EQ(got, expected) << "row " << y << " after " << parts->rowsMade() << " rows";
            whole->rowOverBlack(expected.data(), y, 3, p.w - 5);
            parts->rowOverBlack(got.data(), y, 3, p.w - 5);
            ASSERT_EQ(got, expected) << "row " << y << " over black";
        }
    }
    EXPECT_TRUE(parts->complete());
    const size_t kept = LayerRuns::bytesInUse() - before;
    EXPECT_GT(kept, 0u);
    EXPECT_LT(kept, set_aside);
    parts.reset();
    EXPECT_EQ(LayerRuns::bytesInUse(), before);
}
