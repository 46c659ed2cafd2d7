// Nearest-neighbour enlargement: every source pixel becomes a whole block, only the asked-for
// area is written, nothing is written outside the target, and pixels reach a target of another
// format converted on the way.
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

namespace {

// The pixel at (x, y) of a surface of any depth, as stored.
Uint32 rawPixel(SDL_Surface* s, int x, int y)
{
    const uint8_t* p = static_cast<const uint8_t*>(s->pixels) + y * s->pitch + x * s->format->BytesPerPixel;
    switch (s->format->BytesPerPixel) {
    case 1:
        return *p;
    case 2:
        return *reinterpret_cast<const uint16_t*>(p);
    case 3:
        return SDL_BYTEORDER == SDL_LIL_ENDIAN ? p[0] | p[1] << 8 | p[2] << 16 : p[2] | p[1] << 8 | p[0] << 16;
    default:
        return *reinterpret_cast<const uint32_t*>(p);
    }
}

}  // namespace

TEST(ScaleBlit, ConvertsToTheTargetsFormatWithFullRangeChannels)
{
    struct Format {
        const char* name;
        int bpp;
        Uint32 r, g, b;
    };
    const Format formats[] = {
        {"xRGB8888", 32, 0x00FF0000, 0x0000FF00, 0x000000FF},
        {"xBGR8888", 32, 0x000000FF, 0x0000FF00, 0x00FF0000},
        {"RGB888", 24, 0xFF0000, 0x00FF00, 0x0000FF},
        {"RGB555", 16, 0x7C00, 0x03E0, 0x001F},
    };
    // Every colour of the picture's format appears once, black and white among them.
    SurfacePtr src = make16(256, 256);
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x)
            setPx16(src.get(), x, y, static_cast<uint16_t>(y * 256 + x));
    for (const Format& f : formats) {
        SurfacePtr dst(SDL_CreateRGBSurface(SDL_SWSURFACE, 512 + 1, 512 + 2, f.bpp, f.r, f.g, f.b, 0));
        ASSERT_TRUE(dst) << f.name;
        SDL_FillRect(dst.get(), nullptr, 0x123456 & (f.r | f.g | f.b));
        const Uint32 untouched = rawPixel(dst.get(), 0, 0);
        const PixelConversion conversion(*dst->format);
        EXPECT_FALSE(conversion.copiesAsIs()) << f.name;
        scaleBlit(src.get(), SDL_Rect{0, 0, 256, 256}, dst.get(), 1, 2, 2, conversion);
        int wrong = 0;
        for (int y = 0; y < dst->h; ++y)
            for (int x = 0; x < dst->w; ++x) {
                const bool inside = x >= 1 && y >= 2;
                Uint32 expected = untouched;
                if (inside) {
                    const uint16_t p = px16(src.get(), (x - 1) / 2, (y - 2) / 2);
                    // 5 and 6 bits widened by repeating their top bits.
                    const unsigned r5 = p >> 11, g6 = (p >> 5) & 0x3F, b5 = p & 0x1F;
                    expected = SDL_MapRGB(dst->format, static_cast<Uint8>(r5 << 3 | r5 >> 2),
                                          static_cast<Uint8>(g6 << 2 | g6 >> 4), static_cast<Uint8>(b5 << 3 | b5 >> 2));
                }
                wrong += rawPixel(dst.get(), x, y) != expected;
            }
        EXPECT_EQ(wrong, 0) << f.name;
        // White is white, not a grey short of it.
        if (f.bpp >= 24) {
            Uint8 r, g, b;
            SDL_GetRGB(rawPixel(dst.get(), 1 + 2 * 255, 2 + 2 * 255), dst->format, &r, &g, &b);
            EXPECT_EQ(r + g + b, 3 * 255) << f.name;
        }
    }
}

TEST(ScaleBlit, AnRGB565TargetTakesThePixelsAsTheyAre)
{
    SurfacePtr dst = make16(8, 8);
    const PixelConversion conversion(*dst->format);
    EXPECT_TRUE(conversion.copiesAsIs());
    SurfacePtr src = numbered(4, 4);
    scaleBlit(src.get(), SDL_Rect{0, 0, 4, 4}, dst.get(), 0, 0, 2, conversion);
    EXPECT_EQ(pixelsDiffering(dst.get(), [&](int x, int y) { return px16(src.get(), x / 2, y / 2); }), 0);
}

TEST(ScaleBlit, ATargetOfAnotherDepthThanTheConversionIsLeftAlone)
{
    SurfacePtr src = numbered(4, 4);
    SurfacePtr dst(SDL_CreateRGBSurface(SDL_SWSURFACE, 8, 8, 32, 0x00FF0000, 0x0000FF00, 0x000000FF, 0));
    SDL_FillRect(dst.get(), nullptr, 0x00ABCDEF);
    scaleBlit16(src.get(), SDL_Rect{0, 0, 4, 4}, dst.get(), 0, 0, 2);
    EXPECT_EQ(rawPixel(dst.get(), 3, 3), 0x00ABCDEFu);
}
