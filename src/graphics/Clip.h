// Rectangle clipping shared by every blender: cut a target to a clip rectangle and report how
// much was cut on the left and top, which is the offset into the source.
#pragma once

#include <SDL.h>

struct IntRect {
    int x = 0, y = 0, w = 0, h = 0;

    static IntRect of(const SDL_Rect& r) { return {r.x, r.y, r.w, r.h}; }
    static IntRect ofSurface(const SDL_Surface* s) { return {0, 0, s->w, s->h}; }
};

// Cuts `dst` to `clip`. Returns false (dst unchanged) when they do not overlap; rectangles that
// only touch do not overlap. On success `cut_x`, `cut_y` receive what was cut on the left and top.
bool clipRect(IntRect& dst, const IntRect& clip, int& cut_x, int& cut_y);

// Cuts `target` to `clip` (when given) and then to `bounds`, adding the cut amounts to (ox, oy).
bool clipTarget(IntRect& target, const SDL_Rect* clip, const IntRect& bounds, int& ox, int& oy);

// 8-bit coverage glyph (a rendered glyph) placed at (x, y), optionally turned 90° clockwise.
struct GlyphPlacement {
    IntRect target;  // what is painted, already clipped
    int ox = 0, oy = 0;
    bool rotate = false;
};

// Places `glyph` at (x, y) limited to `clip` and `bounds`; false when nothing is left to paint.
bool placeGlyph(const SDL_Surface* glyph, int x, int y, bool rotate, const SDL_Rect* clip,
                const IntRect& bounds, GlyphPlacement& placement);

// Coverage under target pixel (i, j) of a placement; turned glyphs read row h-1-x, column y.
inline unsigned glyphCoverage(const SDL_Surface* glyph, const GlyphPlacement& p, int i, int j)
{
    const auto* pixels = static_cast<const Uint8*>(glyph->pixels);
    if (p.rotate)
        return pixels[(glyph->h - 1 - (p.ox + i)) * glyph->pitch + (p.oy + j)];
    return pixels[(p.oy + j) * glyph->pitch + (p.ox + i)];
}
