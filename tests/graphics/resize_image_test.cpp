// The shrinking routine: box-filter means, 1/8-pixel sampling, corners kept, row padding zeroed,
// one-byte pixels, and enlarging without reading outside the source.
#include <gtest/gtest.h>

#include <vector>

#include "graphics/resize_image.h"

namespace {

// Runs resizeImage on a source of 4-byte pixels whose bytes are all `values[x + y * sw]`.
std::vector<unsigned char> resize4(const std::vector<unsigned char>& values, int sw, int sh, int dw, int dh,
                                   int dst_row = 0)
{
    if (dst_row == 0)
        dst_row = dw * 4;
    std::vector<unsigned char> src(static_cast<size_t>(sw) * sh * 4);
    for (size_t i = 0; i < values.size(); ++i)
        for (int k = 0; k < 4; ++k)
            src[i * 4 + k] = values[i];
    std::vector<unsigned char> dst(static_cast<size_t>(dst_row) * dh, 0xEE);
    std::vector<unsigned char> work(resizeWorkBytes(sw, sh));
    resizeImage(dst.data(), dw, dh, dst_row, src.data(), sw, sh, sw * 4, 4, work.data(), sw * 4, false);
    return dst;
}

}  // namespace

TEST(ResizeImage, HalvingAveragesNeighbourPairs)
{
    // 8 × 1 to 4 × 1: a box of two columns to the left; sample k reads filtered column 2k.
    const std::vector<unsigned char> row = {10, 20, 40, 60, 100, 200, 0, 250};
    std::vector<unsigned char> out = resize4(row, 8, 1, 4, 1);
    EXPECT_EQ(out[0], 10);             // corner, copied
    EXPECT_EQ(out[4], (20 + 40) / 2);  // filtered column 2
    EXPECT_EQ(out[8], (60 + 100) / 2);
    EXPECT_EQ(out[12], 250);  // corner, copied
    EXPECT_EQ(out[13], 250);
}

TEST(ResizeImage, BoxFilterCoversRowsToo)
{
    // 4 × 4 to 2 × 2 would be all corners; 6 × 6 to 3 × 3 leaves the centre sampled from the
    // filtered pixel (2, 2), the mean of the 2 × 2 box (1..2, 1..2).
    std::vector<unsigned char> values(36, 0);
    values[1 * 6 + 1] = 40;
    values[1 * 6 + 2] = 80;
    values[2 * 6 + 1] = 120;
    values[2 * 6 + 2] = 160;
    std::vector<unsigned char> out = resize4(values, 6, 6, 3, 3);
    EXPECT_EQ(out[(1 * 3 + 1) * 4], (40 + 80 + 120 + 160) / 4);
}

TEST(ResizeImage, UniformImagesStayUniformAndPaddingIsZeroed)
{
    std::vector<unsigned char> out = resize4(std::vector<unsigned char>(64 * 48, 77), 64, 48, 5, 3, 24);
    for (int y = 0; y < 3; ++y) {
        for (int i = 0; i < 20; ++i)
            EXPECT_EQ(out[y * 24 + i], 77) << y << "," << i;
        for (int i = 20; i < 24; ++i)
            EXPECT_EQ(out[y * 24 + i], 0) << y << "," << i;
    }
}

TEST(ResizeImage, EnlargingTakesTheEdgePixelBeyondTheLastColumn)
{
    std::vector<unsigned char> out = resize4({0, 80}, 2, 1, 4, 1);
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(out[4], 40);  // halfway between the two source pixels
    EXPECT_EQ(out[8], 80);
    EXPECT_EQ(out[12], 80);
}

TEST(ResizeImage, PaletteImagesTakeTheNearestByte)
{
    const std::vector<unsigned char> src = {1, 2, 3, 4, 5, 6, 7, 8};
    std::vector<unsigned char> dst(4, 0);
    std::vector<unsigned char> work(resizeWorkBytes(8, 1));
    resizeImage(dst.data(), 4, 1, 4, src.data(), 8, 1, 8, 1, work.data(), 8, true);
    EXPECT_EQ(dst, (std::vector<unsigned char>{1, 3, 5, 8}));
}

TEST(ResizeImage, AnEmptyDestinationIsLeftAlone)
{
    std::vector<unsigned char> out = resize4({1, 2, 3, 4}, 2, 2, 0, 1, 4);
    EXPECT_EQ(out, std::vector<unsigned char>(4, 0xEE));
}
