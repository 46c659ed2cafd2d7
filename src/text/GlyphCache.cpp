// Most-recently-used glyph cache: a hit moves to the front, a miss reuses the last entry.
#include "text/GlyphCache.h"

#include <algorithm>

GlyphCache::GlyphCache()
{
    for (int i = 0; i < SIZE; ++i)
        order[i] = static_cast<uint8_t>(i);
}

void GlyphCache::moveToFront(int rank)
{
    std::rotate(order.begin(), order.begin() + rank, order.begin() + rank + 1);
}

SDL_Surface* GlyphCache::renderGlyph(TTF_Font* font, uint16_t code)
{
    if (!font)
        return nullptr;
    for (int rank = 0; rank < SIZE; ++rank) {
        const Entry& entry = entries[order[rank]];
        if (entry.font == font && entry.code == code) {
            moveToFront(rank);
            return entry.surface.get();
        }
    }
    moveToFront(SIZE - 1);
    Entry& entry = entries[order[0]];
    entry.code = code;
    entry.font = font;
    const SDL_Color white{255, 255, 255, 0}, black{0, 0, 0, 0};
    entry.surface.reset(TTF_RenderGlyph_Shaded(font, code, white, black));
    return entry.surface.get();
}
