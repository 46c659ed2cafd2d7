// Glyph coverage blended onto a 16-bit surface.
#include "graphics/GlyphBlend.h"

#include "graphics/GlyphRuns.h"
#include "graphics/Surface.h"

void alphaBlend32(SDL_Surface* target, const SDL_Rect& rect, SDL_Surface* glyph, const ColorRGB& color,
                  const SDL_Rect* clip, bool rotate)
{
    if (!target || !glyph || target->format->BytesPerPixel != 2)
        return;
    SurfaceLock target_lock(target), glyph_lock(glyph);
    if (!target_lock.ok() || !glyph_lock.ok())
        return;
    std::optional<GlyphCanvas> canvas = plainCanvas(target);
    const GlyphRuns runs = GlyphRuns::of(glyph, rotate);
    const GlyphStroke stroke{&runs, rect.x, rect.y, color, rect.w, rect.h};
    paintGlyphStrokes({&stroke, 1}, clip, nullptr, canvas ? &*canvas : nullptr);
}
