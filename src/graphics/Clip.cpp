// Rectangle clipping shared by the blenders.
#include "graphics/Clip.h"

// For example, dst x -5, width 20 against a clip from 0 to 10 gives cut_x 5, then x 0 and width
// 15, and the right-edge test trims the width to 10.
bool clipRect(IntRect& dst, const IntRect& clip, int& cut_x, int& cut_y)
{
    cut_x = cut_y = 0;
    if (dst.x >= clip.x + clip.w || dst.x + dst.w <= clip.x || dst.y >= clip.y + clip.h ||
        dst.y + dst.h <= clip.y)
        return false;
    if (dst.x < clip.x) {
        cut_x = clip.x - dst.x;
        dst.w -= cut_x;
        dst.x = clip.x;
    }
    // Uses the x and width left by the cut above, so a dst overhanging both sides ends exactly as
    // wide as the clip.
    if (dst.x + dst.w > clip.x + clip.w)
        dst.w = clip.x + clip.w - dst.x;
    if (dst.y < clip.y) {
        cut_y = clip.y - dst.y;
        dst.h -= cut_y;
        dst.y = clip.y;
    }
    if (dst.y + dst.h > clip.y + clip.h)
        dst.h = clip.y + clip.h - dst.y;
    return true;
}

bool clipTarget(IntRect& target, const SDL_Rect* clip, const IntRect& bounds, int& ox, int& oy)
{
    int cut_x, cut_y;
    if (clip) {
        if (!clipRect(target, IntRect::of(*clip), cut_x, cut_y))
            return false;
        ox += cut_x;
        oy += cut_y;
    }
    // Offsets add up over both cuts: 3 columns lost to the clip and 2 more to the bounds move ox
    // by 5. If this second cut fails, target and offsets keep the first one, so callers drop them
    // on false.
    if (!clipRect(target, bounds, cut_x, cut_y))
        return false;
    ox += cut_x;
    oy += cut_y;
    return true;
}

bool placeGlyph(const SDL_Surface* glyph, int x, int y, bool rotate, const SDL_Rect* clip,
                const IntRect& bounds, GlyphPlacement& placement)
{
    if (!glyph || !glyph->pixels || glyph->format->BytesPerPixel != 1)
        return false;
    placement.rotate = rotate;
    placement.ox = placement.oy = 0;
    // A quarter turn swaps the sides, so a 12 × 20 glyph covers 20 × 12. The offsets count painted
    // pixels, and glyphCoverage maps them back to glyph rows and columns.
    placement.target = rotate ? IntRect{x, y, glyph->h, glyph->w} : IntRect{x, y, glyph->w, glyph->h};
    return clipTarget(placement.target, clip, bounds, placement.ox, placement.oy);
}
