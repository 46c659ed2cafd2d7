// Creation of the engine's RGB565 surfaces.
#include "graphics/Surface.h"

#include <climits>

SurfacePtr allocRGB565Surface(int w, int h)
{
    if (w <= 0 || h <= 0 || w > MAX_SURFACE_WIDTH || h > MAX_SURFACE_HEIGHT)
        return nullptr;
    // SDL 1.2 multiplies height by stride in an int.
    long long stride = (static_cast<long long>(w) * 2 + 3) & ~3LL;
    if (stride * h > INT_MAX)
        return nullptr;
    return SurfacePtr(SDL_CreateRGBSurface(SDL_SWSURFACE, w, h, 16, 0xF800, 0x07E0, 0x001F, 0));
}
