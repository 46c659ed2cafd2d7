// The 30 most recently rendered glyphs, kept so that a character is rendered once while in use.
#pragma once

#include <SDL_ttf.h>

#include <array>
#include <cstdint>

#include "graphics/Surface.h"

class GlyphCache {
public:
    static constexpr int SIZE = 30;

    struct Entry {
        uint16_t code = 0;          // UTF-16 code unit
        TTF_Font* font = nullptr;   // the font it was rendered with; none = free
        SurfacePtr surface;         // 8-bit coverage image, or none when rendering failed
    };

    std::array<Entry, SIZE> entries;
    std::array<uint8_t, SIZE> order;  // indices into `entries`, most recently used first

    GlyphCache();

    // The glyph of `code` in `font`, rendered now or found in the cache; none for no font or
    // when the font cannot render it.
    SDL_Surface* renderGlyph(TTF_Font* font, uint16_t code);
    const Entry& mostRecent(int rank) const { return entries[order[rank]]; }

private:
    void moveToFront(int rank);
};
