// Glyphs painted from coverage runs give exactly the pictures of the per-pixel loops, kept here
// as the reference: random glyphs, colours, alpha, positions, clips and both orientations.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "graphics/AnimationInfo.h"
#include "graphics/GlyphBlend.h"
#include "graphics/GlyphRuns.h"
#include "graphics/PixelBlend.h"
#include "graphics/SurfaceFixtures.h"

namespace {

// The per-pixel loops the runs replace, for one glyph already placed and cut.
void referenceLayerBlend(AnimationInfo& layer, SDL_Surface* glyph, int x, int y, const ColorRGB& color,
                         const SDL_Rect* clip, bool rotate)
{
    SDL_Surface* image = layer.image.get();
    GlyphPlacement p;
    if (!placeGlyph(glyph, x, y, rotate, clip, IntRect{0, 0, image->w, image->h}, p))
        return;
    const uint32_t spread = spreadRGB565(rgb565(color[0], color[1], color[2]));
    for (int j = 0; j < p.target.h; ++j)
        for (int i = 0; i < p.target.w; ++i) {
            uint16_t& d = rowRGB565(image, p.target.y + j)[p.target.x + i];
            uint8_t& a = layer.alpha_plane[static_cast<size_t>(p.target.y + j) * image->w + p.target.x + i];
            const uint32_t g = glyphCoverage(glyph, p, i, j);
            const uint32_t new_alpha = 255 - (((255 - g) * (255 - a)) >> 8);
            d = packRGB565(blendSpread(spreadRGB565(d), spread, (g * 32) / new_alpha));
            a = static_cast<uint8_t>(new_alpha);
        }
}

void referenceSurfaceBlend(SDL_Surface* target, int x, int y, SDL_Surface* glyph, const ColorRGB& color,
                           const SDL_Rect* clip, bool rotate)
{
    GlyphPlacement p;
    if (!placeGlyph(glyph, x, y, rotate, clip, IntRect::ofSurface(target), p))
        return;
    const uint32_t spread = spreadRGB565(rgb565(color[0], color[1], color[2]));
    for (int j = 0; j < p.target.h; ++j)
        for (int i = 0; i < p.target.w; ++i) {
            uint16_t& d = rowRGB565(target, p.target.y + j)[p.target.x + i];
            d = packRGB565(blendSpread(spreadRGB565(d), spread, glyphCoverage(glyph, p, i, j) >> 3));
        }
}

// Coverage with runs of nothing, full coverage and every value between, as glyphs have.
SurfacePtr randomGlyph(std::mt19937& random, int w, int h)
{
    std::vector<std::vector<uint8_t>> rows(static_cast<size_t>(h), std::vector<uint8_t>(static_cast<size_t>(w)));
    for (auto& row : rows)
        for (size_t x = 0; x < row.size();) {
            const size_t length = 1 + random() % 6;
            const int kind = static_cast<int>(random() % 3);
            for (size_t end = std::min(row.size(), x + length); x < end; ++x)
                row[x] = kind == 0 ? 0 : (kind == 1 ? 255 : static_cast<uint8_t>(random() % 256));
        }
    return make8(rows);
}

struct Layer {
    AnimationInfo info;
    Layer(std::mt19937& random, int w, int h)
    {
        info.cell_count = 1;
        info.allocImage(w, h);
        SurfacePtr pixels = randomRGB565(random, w, h);
        for (int y = 0; y < h; ++y)
            std::memcpy(rowRGB565(info.image.get(), y), rowRGB565(pixels.get(), y), static_cast<size_t>(w) * 2);
        for (uint8_t& a : info.alpha_plane)  // clear, opaque and between
            a = random() % 4 == 0 ? 0 : (random() % 3 == 0 ? 255 : static_cast<uint8_t>(random()));
    }
};

void expectSameSurface(SDL_Surface* a, SDL_Surface* b, int round)
{
    for (int y = 0; y < a->h; ++y)
        for (int x = 0; x < a->w; ++x)
            ASSERT_EQ(px16(a, x, y), px16(b, x, y)) << "round " << round << " at " << x << "," << y;
}

TEST(GlyphRuns, PaintLikeThePerPixelLoopsInEveryCase)
{
    std::mt19937 random(29);
    constexpr int W = 23, H = 17;
    for (int round = 0; round < 400; ++round) {
        SurfacePtr glyph = randomGlyph(random, 1 + static_cast<int>(random() % 14), 1 + static_cast<int>(random() % 14));
        const ColorRGB color{static_cast<uint8_t>(random()), static_cast<uint8_t>(random()),
                             static_cast<uint8_t>(random())};
        const bool rotate = random() % 2 == 0;
        const int x = static_cast<int>(random() % (W + 10)) - 8, y = static_cast<int>(random() % (H + 10)) - 8;
        const SDL_Rect clip_rect{static_cast<Sint16>(random() % W), static_cast<Sint16>(random() % H),
                                 static_cast<Uint16>(1 + random() % W), static_cast<Uint16>(1 + random() % H)};
        const SDL_Rect* clip = random() % 2 == 0 ? &clip_rect : nullptr;

        std::mt19937 same = random;
        Layer expected(random, W, H);
        Layer actual(same, W, H);
        referenceLayerBlend(expected.info, glyph.get(), x, y, color, clip, rotate);
        actual.info.blendBySurface(glyph.get(), x, y, color, clip, rotate);
        expectSameSurface(expected.info.image.get(), actual.info.image.get(), round);
        ASSERT_EQ(expected.info.alpha_plane, actual.info.alpha_plane) << "round " << round;

        SurfacePtr expected_surface = randomRGB565(random, W, H);
        SurfacePtr actual_surface = make16(W, H);
        std::memcpy(actual_surface->pixels, expected_surface->pixels, static_cast<size_t>(expected_surface->pitch) * H);
        referenceSurfaceBlend(expected_surface.get(), x, y, glyph.get(), color, clip, rotate);
        const SDL_Rect at{static_cast<Sint16>(x), static_cast<Sint16>(y), 0xFFFF, 0xFFFF};
        alphaBlend32(actual_surface.get(), at, glyph.get(), color, clip, rotate);
        expectSameSurface(expected_surface.get(), actual_surface.get(), round);
    }
}

// A shadow and its glyph painted in one pass into a layer and a surface give what painting the
// shadow everywhere first and the glyph after gives, overlapping as they do.
TEST(GlyphRuns, ShadowAndGlyphInOnePassMatchTwoPasses)
{
    std::mt19937 random(7);
    constexpr int W = 20, H = 16;
    for (int round = 0; round < 100; ++round) {
        SurfacePtr glyph = randomGlyph(random, 3 + static_cast<int>(random() % 10), 3 + static_cast<int>(random() % 10));
        const bool rotate = random() % 3 == 0;
        const GlyphRuns runs = GlyphRuns::of(glyph.get(), rotate);
        const int x = static_cast<int>(random() % W) - 4, y = static_cast<int>(random() % H) - 4;
        const ColorRGB shadow{0, 0, 0}, color{255, static_cast<uint8_t>(random()), 40};

        std::mt19937 same = random;
        Layer expected(random, W, H);
        Layer actual(same, W, H);
        SurfacePtr expected_surface = randomRGB565(random, W, H);
        SurfacePtr actual_surface = make16(W, H);
        std::memcpy(actual_surface->pixels, expected_surface->pixels, static_cast<size_t>(expected_surface->pitch) * H);

        referenceLayerBlend(expected.info, glyph.get(), x + 1, y + 1, shadow, nullptr, rotate);
        referenceSurfaceBlend(expected_surface.get(), x + 1, y + 1, glyph.get(), shadow, nullptr, rotate);
        referenceLayerBlend(expected.info, glyph.get(), x, y, color, nullptr, rotate);
        referenceSurfaceBlend(expected_surface.get(), x, y, glyph.get(), color, nullptr, rotate);
        const GlyphStroke strokes[] = {{&runs, x + 1, y + 1, shadow}, {&runs, x, y, color}};
        actual.info.blendGlyphStrokes(strokes, nullptr, actual_surface.get());

        expectSameSurface(expected.info.image.get(), actual.info.image.get(), round);
        ASSERT_EQ(expected.info.alpha_plane, actual.info.alpha_plane) << "round " << round;
        expectSameSurface(expected_surface.get(), actual_surface.get(), round);
    }
}

TEST(GlyphRuns, TurnedRowsReadTheColumnsUpwards)
{
    SurfacePtr glyph = make8({{0, 255, 9}, {255, 0, 0}});  // 3 wide, 2 high
    const GlyphRuns turned = GlyphRuns::of(glyph.get(), true);
    ASSERT_EQ(turned.width(), 2);
    ASSERT_EQ(turned.height(), 3);
    // Row 0 is column 0 read from the bottom: 255, 0; row 2 is column 2: 0, 9.
    auto kinds = [&](int y) {
        std::vector<std::pair<GlyphRuns::Kind, int>> out;
        for (const GlyphRuns::Run& run : turned.row(y))
            out.emplace_back(run.kind, run.length);
        return out;
    };
    using K = GlyphRuns::Kind;
    EXPECT_EQ(kinds(0), (std::vector<std::pair<K, int>>{{K::Full, 1}, {K::Empty, 1}}));
    EXPECT_EQ(kinds(1), (std::vector<std::pair<K, int>>{{K::Empty, 1}, {K::Full, 1}}));
    EXPECT_EQ(kinds(2), (std::vector<std::pair<K, int>>{{K::Empty, 1}, {K::Partial, 1}}));
    EXPECT_EQ(*turned.coverage(turned.row(2)[1]), 9);
}

}  // namespace
