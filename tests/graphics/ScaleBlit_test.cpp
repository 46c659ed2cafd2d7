// Nearest-neighbour enlargement: every source pixel becomes a whole block, only the asked-for
// area is written, and nothing is written outside the target.
#include <gtest/gtest.h>

#include "graphics/ScaleBlit.h"
#include "graphics/SurfaceFixtures.h"

namespace {

// Checks scaleBlit16 by describing, for every target pixel, which source pixel it should show or
// that it should still hold this fill value. Sources come from numbered(), whose pixels all
// differ, so a shifted or swapped block is noticed. pixelsDiffering then compares the whole
// target, which covers the copied area and the pixels around it in one pass.
constexpr uint16_t UNTOUCHED = 0xBEEF;

// The value is y * 100 + x + 1, so the pixel at (3, 2) holds 204. Values stay distinct while the
// width is at most 100, and none is 0.
SurfacePtr numbered(int w, int h)
{
    SurfacePtr s = make16(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            setPx16(s.get(), x, y, static_cast<uint16_t>(y * 100 + x + 1));
    return s;
}

// Target pixels that differ from what `expected(x, y)` says.
template <typename Expected>
int pixelsDiffering(SDL_Surface* dst, Expected expected)
{
    int differing = 0;
    for (int y = 0; y < dst->h; ++y)
        for (int x = 0; x < dst->w; ++x)
            differing += px16(dst, x, y) != expected(x, y);
    // A count instead of a bool, so a failure tells how much of the target is wrong.
    return differing;
}

}  // namespace

TEST(ScaleBlit, EveryPixelBecomesAScaleByScaleBlock)
{
    for (int scale : {1, 2, 3, 4, 5}) {
        SurfacePtr src = numbered(7, 5);
        // Leaves one column free on the left, two on the right and two rows on top, while the
        // blocks end exactly at the bottom row.
        SurfacePtr dst = make16(7 * scale + 3, 5 * scale + 2, UNTOUCHED);
        scaleBlit16(src.get(), SDL_Rect{0, 0, 7, 5}, dst.get(), 1, 2, scale);
        EXPECT_EQ(pixelsDiffering(dst.get(),
                                  [&](int x, int y) {
                                      const bool inside = x >= 1 && x < 1 + 7 * scale && y >= 2 && y < 2 + 5 * scale;
                                      // At scale 3, target pixel (5, 9) maps to source pixel (4 /
                                      // 3, 7 / 3) = (1, 2), value 202.
                                      return inside ? px16(src.get(), (x - 1) / scale, (y - 2) / scale) : UNTOUCHED;
                                  }),
                  0)
            << "scale " << scale;
    }
}

TEST(ScaleBlit, OnlyTheRectangleIsWrittenAtItsScaledPlace)
{
    SurfacePtr src = numbered(10, 8);
    SurfacePtr dst = make16(30, 24, UNTOUCHED);
    // The target position is the rectangle's corner times the scale, (4 × 3, 3 × 3) = (12, 9), so
    // dividing a target coordinate by 3 gives the source coordinate directly.
    scaleBlit16(src.get(), SDL_Rect{4, 3, 2, 3}, dst.get(), 12, 9, 3);
    EXPECT_EQ(pixelsDiffering(dst.get(),
                              [&](int x, int y) {
                                  const bool inside = x >= 12 && x < 18 && y >= 9 && y < 18;
                                  return inside ? px16(src.get(), x / 3, y / 3) : UNTOUCHED;
                              }),
              0);
}

TEST(ScaleBlit, ClipsToTheSourceAndToWholeBlocksOfTheTarget)
{
    SurfacePtr src = numbered(4, 4);
    // The rectangle reaches past the source, and the target holds only two blocks each way.
    SurfacePtr dst = make16(7, 7, UNTOUCHED);
    // Only 2 × 2 source pixels remain from (2, 2) on, and (7 - 1) / 3 = 2 blocks fit, so the copy
    // fills columns and rows 1 to 6 and leaves row 0 and column 0 alone.
    scaleBlit16(src.get(), SDL_Rect{2, 2, 10, 10}, dst.get(), 1, 1, 3);
    EXPECT_EQ(pixelsDiffering(dst.get(),
                              [&](int x, int y) {
                                  const bool inside = x >= 1 && y >= 1;
                                  return inside ? px16(src.get(), 2 + (x - 1) / 3, 2 + (y - 1) / 3) : UNTOUCHED;
                              }),
              0);
    // Entirely outside: nothing happens.
    scaleBlit16(src.get(), SDL_Rect{0, 0, 4, 4}, dst.get(), 7, 0, 2);
    // The call above starts at column 7, the first one past the target's width.
    EXPECT_EQ(px16(dst.get(), 0, 0), UNTOUCHED);
}
