// The spread-RGB565 blend primitive and the colour conversions, pixel by pixel.
#include <gtest/gtest.h>

#include <random>

#include "graphics/PixelBlend.h"

namespace {

struct BlendCase {
    uint16_t dst, src;
    uint32_t weight;
    uint16_t expected;
};

TEST(PixelBlend, BlendsAllThreeChannelsAtOnce)
{
    const BlendCase cases[] = {
        {0x0000, 0x001F, 31, 0x001E},  // an opaque layer pixel keeps 1/32 of black: blue 30, not 31
        {0x0000, 0x001F, 32, 0x001F},  // weight 32 is exactly the source
        {0x1234, 0xFFFF, 0, 0x1234},   // weight 0 is exactly the destination
        {0xFFFF, 0x0000, 16, 0x7BEF},  // halfway down in every channel (the subtraction wraps)
        {0x0000, 0xFFFF, 16, 0x7BEF},
        {0xF800, 0x07E0, 8, 0xB9E0},   // red falls while green rises, no bleed between channels
        {0x07E0, 0xF800, 31, 0xF020},
        {0x8410, 0x4208, 20, 0x5ACB},
    };
    for (const BlendCase& c : cases)
        EXPECT_EQ(blendRGB565(c.dst, c.src, c.weight), c.expected)
            << std::hex << c.dst << " -> " << c.src << " weight " << std::dec << c.weight;
}

TEST(PixelBlend, ConversionsTruncate)
{
    EXPECT_EQ(rgb565(0xFF, 0xFF, 0xFF), 0xFFFF);
    EXPECT_EQ(rgb565(0x12, 0x34, 0x56), (2 << 11) | (13 << 5) | 10);
    EXPECT_EQ(rgb565FromARGB(0xFF123456), rgb565(0x12, 0x34, 0x56));
    EXPECT_EQ(rgb565FromARGB(0x00070307), 0);  // alpha ignored, low bits dropped
}

TEST(PixelBlend, LayerWeightIsAtMost31)
{
    EXPECT_EQ(layerWeight(255, 256), 31u);
    EXPECT_EQ(layerWeight(128, 256), 16u);
    EXPECT_EQ(layerWeight(255, 128), 15u);
    EXPECT_EQ(layerWeight(0, 256), 0u);
}

}  // namespace

TEST(PixelBlend, APairScaledInOneWordEqualsTwoBlendsOntoBlack)
{
    std::mt19937 random(16);
    for (uint32_t weight = 0; weight <= 32; ++weight)
        for (int n = 0; n < 2000; ++n) {
            const uint32_t pair = n == 0 ? 0xFFFFFFFF : random();
            const uint32_t scaled = scalePairRGB565(pair, weight);
            ASSERT_EQ(scaled & 0xFFFF, blendRGB565(0, static_cast<uint16_t>(pair), weight)) << weight << " " << pair;
            ASSERT_EQ(scaled >> 16, blendRGB565(0, static_cast<uint16_t>(pair >> 16), weight)) << weight << " " << pair;
        }
}

TEST(PixelBlend, APairBlendedInOneWordEqualsTwoBlends)
{
    std::mt19937 random(16);
    for (uint32_t weight = 0; weight <= 32; ++weight)
        for (int n = 0; n < 4000; ++n) {
            // The extremes first: every channel from full to empty and back.
            const uint32_t dst = n == 0 ? 0xFFFFFFFF : (n == 1 ? 0 : random());
            const uint32_t src = n == 0 ? 0 : (n == 1 ? 0xFFFFFFFF : random());
            const uint32_t blended = blendPairRGB565(dst, src, weight);
            ASSERT_EQ(blended & 0xFFFF, blendRGB565(static_cast<uint16_t>(dst), static_cast<uint16_t>(src), weight))
                << weight << " " << dst << " " << src;
            ASSERT_EQ(blended >> 16, blendRGB565(static_cast<uint16_t>(dst >> 16), static_cast<uint16_t>(src >> 16), weight))
                << weight << " " << dst << " " << src;
        }
}
