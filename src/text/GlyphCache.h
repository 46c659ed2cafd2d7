// The most recently rendered glyphs, kept so that a character is rendered once while in use:
// a few pages of text in every font and size on screen; each with its coverage runs.
#pragma once

#include <SDL_ttf.h>

#include <cstdint>
#include <list>
#include <optional>
#include <unordered_map>

#include "graphics/GlyphRuns.h"
#include "graphics/Surface.h"

class GlyphCache {
public:
    static constexpr int SIZE = 256;

    struct Entry {
        uint16_t code = 0;          // UTF-16 code unit
        TTF_Font* font = nullptr;   // the font it was rendered with; a font handle is one face at one size
        SurfacePtr surface;         // 8-bit coverage image, or none when rendering failed
        std::optional<GlyphRuns> plain, turned;  // its runs, made when first drawn that way
    };

    // The glyph of `code` in `font`, rendered now or found in the cache; none for no font or
    // when the font cannot render it.
    SDL_Surface* renderGlyph(TTF_Font* font, uint16_t code);
    // The coverage runs of that glyph, plain or turned 90° clockwise; none when there is no glyph.
    const GlyphRuns* glyphRuns(TTF_Font* font, uint16_t code, bool rotate);
    // The entry used `rank` places before the latest one (0 = the latest); rank < size().
    const Entry& mostRecent(int rank) const;
    int size() const { return static_cast<int>(by_recency_.size()); }

private:
    struct Key {
        TTF_Font* font;
        uint16_t code;
        bool operator==(const Key&) const = default;
    };
    struct KeyHash {
        size_t operator()(const Key& key) const;
    };

    std::list<Entry> by_recency_;  // most recently used first
    std::unordered_map<Key, std::list<Entry>::iterator, KeyHash> index_;
};
