// The glyph cache keeps the 30 most recently used glyphs per font, rendered with a real font.
#include <gtest/gtest.h>

#include <SDL_ttf.h>

#include <algorithm>
#include <memory>

#include "support/TestSupport.h"
#include "text/GlyphCache.h"

namespace {

class GlyphCacheTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(TTF_WasInit() || TTF_Init() == 0);
        small_font = TTF_OpenFont(encodingFontPath().c_str(), 12);
        large_font = TTF_OpenFont(encodingFontPath().c_str(), 20);
        ASSERT_TRUE(small_font && large_font);
    }
    void TearDown() override
    {
        cache.reset();  // the surfaces go before the fonts
        TTF_CloseFont(small_font);
        TTF_CloseFont(large_font);
    }
    std::unique_ptr<GlyphCache> cache = std::make_unique<GlyphCache>();
    TTF_Font* small_font = nullptr;
    TTF_Font* large_font = nullptr;
};

TEST_F(GlyphCacheTest, RendersCoverageOnce)
{
    SDL_Surface* glyph = cache->renderGlyph(small_font, 'A');
    ASSERT_NE(glyph, nullptr);
    EXPECT_EQ(glyph->format->BitsPerPixel, 8);
    int peak = 0;
    for (int y = 0; y < glyph->h; ++y)
        for (int x = 0; x < glyph->w; ++x)
            peak = std::max<int>(peak, static_cast<const Uint8*>(glyph->pixels)[y * glyph->pitch + x]);
    EXPECT_GT(peak, 200);
    EXPECT_EQ(cache->renderGlyph(small_font, 'A'), glyph);
    EXPECT_EQ(cache->renderGlyph(nullptr, 'A'), nullptr);
}

TEST_F(GlyphCacheTest, TheThirtyFirstGlyphEvictsTheLeastRecentlyUsed)
{
    for (uint16_t c = 'A'; c < 'A' + 30; ++c)
        cache->renderGlyph(small_font, c);
    EXPECT_EQ(cache->mostRecent(0).code, 'A' + 29);
    EXPECT_EQ(cache->mostRecent(29).code, 'A');

    // Using 'A' again moves it to the front; 'B' becomes the oldest and is the one replaced.
    SDL_Surface* a = cache->renderGlyph(small_font, 'A');
    EXPECT_EQ(cache->mostRecent(0).code, 'A');
    EXPECT_EQ(cache->mostRecent(29).code, 'B');
    cache->renderGlyph(small_font, 'a');
    EXPECT_EQ(cache->mostRecent(0).code, 'a');
    EXPECT_EQ(cache->mostRecent(1).code, 'A');
    EXPECT_EQ(cache->mostRecent(29).code, 'C');
    EXPECT_EQ(cache->renderGlyph(small_font, 'A'), a);
}

TEST_F(GlyphCacheTest, TheSameCodeInTwoFontsTakesTwoEntries)
{
    SDL_Surface* small = cache->renderGlyph(small_font, 'M');
    SDL_Surface* large = cache->renderGlyph(large_font, 'M');
    ASSERT_TRUE(small && large);
    EXPECT_NE(small, large);
    EXPECT_LT(small->h, large->h);
    EXPECT_EQ(cache->mostRecent(0).font, large_font);
    EXPECT_EQ(cache->mostRecent(1).font, small_font);
    EXPECT_EQ(cache->renderGlyph(small_font, 'M'), small);
}

}  // namespace
