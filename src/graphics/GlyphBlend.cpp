// Glyph coverage blended onto a 16-bit surface.
#include "graphics/GlyphBlend.h"

#include <algorithm>

#include "graphics/Clip.h"
#include "graphics/PixelBlend.h"

void alphaBlend32(SDL_Surface* target, const SDL_Rect& rect, SDL_Surface* glyph, const ColorRGB& color,
                  const SDL_Rect* clip, bool rotate)
{
    if (!target || !glyph || target->format->BytesPerPixel != 2)
        return;
    // Locked before placeGlyph looks at the pixels, since SDL may leave a surface's pixel pointer
    // unset until it is locked.
    SurfaceLock target_lock(target), glyph_lock(glyph);
    GlyphPlacement placement;
    // With rect itself as the bounds, a rect narrower or lower than the glyph trims only its right
    // and bottom, leaving the offsets at 0.
    if (!target_lock.ok() || !glyph_lock.ok() ||
        !placeGlyph(glyph, rect.x, rect.y, rotate, nullptr, IntRect{rect.x, rect.y, rect.w, rect.h}, placement))
        return;
    // The rectangle never reaches past the glyph; now cut to the clip and the target.
    if (!clipTarget(placement.target, clip, IntRect::ofSurface(target), placement.ox, placement.oy))
        return;

    const uint32_t spread_color = spreadRGB565(rgb565(color[0], color[1], color[2]));
    const IntRect& t = placement.target;
    for (int j = 0; j < t.h; ++j) {
        uint16_t* d = rowRGB565(target, t.y + j) + t.x;
        // The shift turns coverage 0..255 into a weight of 0..31, so coverage below 8 counts as
        // none.
        for (int i = 0; i < t.w; ++i)
            d[i] = packRGB565(blendSpread(spreadRGB565(d[i]), spread_color, glyphCoverage(glyph, placement, i, j) >> 3));
    }
}
