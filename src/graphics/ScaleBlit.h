// Nearest-neighbour enlargement of part of a 16-bit picture into a larger 16-bit surface.
#pragma once

#include <SDL.h>

// Copies `rect` of `src` (clipped to it) into `dst` with its corner at (dx, dy), every source
// pixel becoming a scale × scale block. Both surfaces hold 16-bit pixels and are locked or need
// no lock; what falls outside `dst` is left out.
void scaleBlit16(const SDL_Surface* src, const SDL_Rect& rect, SDL_Surface* dst, int dx, int dy, int scale);
