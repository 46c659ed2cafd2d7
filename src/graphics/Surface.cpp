// Creation of the engine's RGB565 surfaces, and copying between them.
#include "graphics/Surface.h"

#include <climits>
#include <cstring>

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

void copyArea(SDL_Surface* from, SDL_Surface* to, const IntRect& src, int dx, int dy, const IntRect& limit)
{
    if (!from || !to || src.w <= 0 || src.h <= 0 || from->format->BytesPerPixel != 2 ||
        to->format->BytesPerPixel != 2)
        return;
    IntRect target{dx, dy, src.w, src.h};
    int ox = 0, oy = 0, cut_x, cut_y;
    for (const IntRect& bounds : {limit, IntRect::ofSurface(to)}) {
        if (!clipRect(target, bounds, cut_x, cut_y) || target.w <= 0 || target.h <= 0)
            return;
        ox += cut_x;
        oy += cut_y;
    }
    IntRect source{src.x + ox, src.y + oy, target.w, target.h};
    if (!clipRect(source, IntRect::ofSurface(from), cut_x, cut_y) || source.w <= 0 || source.h <= 0)
        return;
    target = {target.x + cut_x, target.y + cut_y, source.w, source.h};
    SurfaceLock from_lock(from), to_lock(to);
    if (!from_lock.ok() || !to_lock.ok())
        return;
    for (int y = 0; y < target.h; ++y)
        std::memcpy(rowRGB565(to, target.y + y) + target.x, rowRGB565(from, source.y + y) + source.x,
                    static_cast<size_t>(target.w) * 2);
}
