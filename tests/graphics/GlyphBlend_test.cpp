// A glyph's coverage painted in one colour onto a plain 16-bit surface.
#include <gtest/gtest.h>

#include "graphics/GlyphBlend.h"
#include "graphics/PixelBlend.h"
#include "graphics/SurfaceFixtures.h"

namespace {

const ColorRGB WHITE{0xFF, 0xFF, 0xFF};

TEST(AlphaBlend32, CoverageShiftedByThreeIsTheWeight)
{
    SurfacePtr glyph = make8({{0, 7, 8, 128, 255}});
    SurfacePtr target = make16(5, 1);
    alphaBlend32(target.get(), SDL_Rect{0, 0, 5, 1}, glyph.get(), WHITE, nullptr, false);
    // The weight is coverage >> 3, so 7 still gives 0 and 8 gives 1. Full coverage reaches 31 of
    // 32, hence white over black ends just below white.
    const uint32_t weights[] = {0, 0, 1, 16, 31};
    for (int x = 0; x < 5; ++x)
        EXPECT_EQ(px16(target.get(), x, 0), blendRGB565(0, 0xFFFF, weights[x])) << x;
}

TEST(AlphaBlend32, ClipsAndTurnsLikeTheLayerBlender)
{
    SurfacePtr glyph = make8({{255, 0, 0}, {255, 255, 0}});
    SurfacePtr target = make16(3, 3);  // odd width
    // Turned: 2 wide, 3 high, placed one column to the left of the surface.
    alphaBlend32(target.get(), SDL_Rect{-1, 0, 2, 3}, glyph.get(), WHITE, nullptr, true);
    const uint16_t on = blendRGB565(0, 0xFFFF, 31);
    // Turned clockwise, glyph row 0 becomes the right column, read downwards as 255, 0, 0. The
    // left column falls at x = -1 and is cut, so the right one appears at column 0. Column 1 lies
    // past the turned glyph.
    EXPECT_EQ(px16(target.get(), 0, 0), on);
    EXPECT_EQ(px16(target.get(), 0, 1), 0);
    EXPECT_EQ(px16(target.get(), 0, 2), 0);
    EXPECT_EQ(px16(target.get(), 1, 0), 0);

    SurfacePtr clipped = make16(3, 3);
    // The clip leaves just the pixel (1, 1), where the glyph has full coverage. Its other covered
    // pixels are cut away.
    const SDL_Rect clip{1, 1, 1, 1};
    alphaBlend32(clipped.get(), SDL_Rect{0, 0, 3, 2}, glyph.get(), WHITE, &clip, false);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 3; ++x)
            EXPECT_EQ(px16(clipped.get(), x, y), x == 1 && y == 1 ? on : 0) << x << "," << y;
}

TEST(AlphaBlend32, NeverReadsPastTheGlyphOrWritesPastTheTarget)
{
    SurfacePtr glyph = make8({{255, 255}, {255, 255}});
    GuardedSurface target(4, 4);
    // The rectangle asks for 50 × 50 but the glyph has 2 × 2 pixels, and from (3, 3) a single
    // target pixel remains. The count stays at 1 after the second call, whose clip misses the
    // target.
    alphaBlend32(target.get(), SDL_Rect{3, 3, 50, 50}, glyph.get(), WHITE, nullptr, false);
    EXPECT_EQ(target.changedPixels(), 1);
    const SDL_Rect far_clip{100, 100, 5, 5};
    alphaBlend32(target.get(), SDL_Rect{0, 0, 2, 2}, glyph.get(), WHITE, &far_clip, false);
    EXPECT_EQ(target.changedPixels(), 1);
    EXPECT_TRUE(target.guardsIntact());
}

}  // namespace
