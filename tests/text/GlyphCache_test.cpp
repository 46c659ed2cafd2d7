// The glyph cache keeps the most recently used glyphs per font, rendered with a real font.
#include <gtest/gtest.h>

#include <SDL_ttf.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "support/TestSupport.h"
#include "text/GlyphCache.h"

namespace {

// Renders glyphs through GlyphCache with a real font at two sizes and watches which entries stay.
// Returned surface pointers tell a hit from a new rendering, and mostRecent(i) exposes the order,
// 0 being the latest use. Each test gets a new, empty cache. The cache owns the surfaces it
// returns, so tests never free them.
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
    // Rows are stepped by pitch, not width, as SDL may pad them.
    for (int y = 0; y < glyph->h; ++y)
        for (int x = 0; x < glyph->w; ++x)
            peak = std::max<int>(peak, static_cast<const Uint8*>(glyph->pixels)[y * glyph->pitch + x]);
    // A peak near 255 shows that the pixels hold graded coverage and not small palette indices.
    EXPECT_GT(peak, 200);
    EXPECT_EQ(cache->renderGlyph(small_font, 'A'), glyph);
    EXPECT_EQ(cache->renderGlyph(nullptr, 'A'), nullptr);
}

TEST_F(GlyphCacheTest, AFullCacheEvictsTheLeastRecentlyUsed)
{
    constexpr int size = GlyphCache::SIZE;
    static_assert(size >= 256, "a page of text in two fonts must fit");
    // Exactly as many codes as there are entries: the cache is full but nothing has been evicted,
    // so the first code is still there, in last place.
    for (uint16_t c = 0; c < size; ++c)
        cache->renderGlyph(small_font, static_cast<uint16_t>(0x4E00 + c));
    EXPECT_EQ(cache->mostRecent(0).code, 0x4E00 + size - 1);
    EXPECT_EQ(cache->mostRecent(size - 1).code, 0x4E00);

    // Using the first again moves it to the front; the second becomes the oldest and goes next.
    SDL_Surface* first = cache->renderGlyph(small_font, 0x4E00);
    EXPECT_EQ(cache->mostRecent(0).code, 0x4E00);
    EXPECT_EQ(cache->mostRecent(size - 1).code, 0x4E01);
    // One glyph too many: 0x4E01 is dropped, leaving 0x4E02 as the oldest.
    cache->renderGlyph(small_font, 'a');
    EXPECT_EQ(cache->size(), size);
    EXPECT_EQ(cache->mostRecent(0).code, 'a');
    EXPECT_EQ(cache->mostRecent(1).code, 0x4E00);
    EXPECT_EQ(cache->mostRecent(size - 1).code, 0x4E02);
    // This lookup is a use as well and puts 0x4E00 ahead of 'a', but the oldest entry is
    // unaffected.
    EXPECT_EQ(cache->renderGlyph(small_font, 0x4E00), first);

    // The evicted glyph is rendered anew and takes the place of the next oldest.
    cache->renderGlyph(small_font, 0x4E01);
    EXPECT_EQ(cache->mostRecent(0).code, 0x4E01);
    // Bringing back 0x4E01 pushed out 0x4E02, so 0x4E03 is last.
    EXPECT_EQ(cache->mostRecent(size - 1).code, 0x4E03);
}

TEST_F(GlyphCacheTest, APageOfFortyEightCharactersIsRenderedOnce)
{
    std::vector<SDL_Surface*> first;
    for (uint16_t c = 0; c < 48; ++c)
        first.push_back(cache->renderGlyph(small_font, static_cast<uint16_t>(0x3041 + c)));
    // The second pass must return the same surfaces in the same order; 48 entries are well below
    // the minimum size asserted above, so none may have been evicted.
    for (uint16_t c = 0; c < 48; ++c)
        EXPECT_EQ(cache->renderGlyph(small_font, static_cast<uint16_t>(0x3041 + c)), first[c]) << c;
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
    // The small glyph is still found after the large one was added, so the font is part of the
    // key.
    EXPECT_EQ(cache->renderGlyph(small_font, 'M'), small);
}

}  // namespace
