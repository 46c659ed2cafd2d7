// Painting a glyph's 8-bit coverage in one colour onto a plain 16-bit surface (no alpha kept),
// as the screen-side counterpart of AnimationInfo::blendBySurface.
#pragma once

#include <SDL.h>

#include "graphics/AnimationInfo.h"

// Paints `glyph` at `rect` (x, y; width and height at most the painted glyph size), cut to
// `clip` when given and to the target; `rotate` turns it 90° clockwise.
void alphaBlend32(SDL_Surface* target, const SDL_Rect& rect, SDL_Surface* glyph, const ColorRGB& color,
                  const SDL_Rect* clip, bool rotate);
