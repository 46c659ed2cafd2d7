// Owned SDL surfaces and the one place that creates the engine's 16-bit RGB565 surfaces.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <memory>

#include "graphics/Clip.h"

struct SurfaceDeleter {
    void operator()(SDL_Surface* surface) const { SDL_FreeSurface(surface); }
};
using SurfacePtr = std::unique_ptr<SDL_Surface, SurfaceDeleter>;

// Largest sides SDL 1.2 accepts (it keeps the row stride in 16 bits).
constexpr int MAX_SURFACE_WIDTH = 16383;
constexpr int MAX_SURFACE_HEIGHT = 65535;

// A w × h RGB565 software surface, or none when the size is empty, too large for SDL's
// row stride and pixel count, or the allocation fails.
SurfacePtr allocRGB565Surface(int w, int h);

inline uint16_t* rowRGB565(SDL_Surface* surface, int y)
{
    return reinterpret_cast<uint16_t*>(static_cast<uint8_t*>(surface->pixels) + y * surface->pitch);
}

inline const uint8_t* row8(const SDL_Surface* surface, int y)
{
    return static_cast<const uint8_t*>(surface->pixels) + y * surface->pitch;
}

inline const uint32_t* row32(const SDL_Surface* surface, int y)
{
    return reinterpret_cast<const uint32_t*>(row8(surface, y));
}

// Puts the rectangle `src` of the 16-bit surface `from` at (dx, dy) on the 16-bit surface `to`,
// row by row. The placed rectangle is cut to `limit` and to both surfaces, the source moving by
// the same cut.
void copyArea(SDL_Surface* from, SDL_Surface* to, const IntRect& src, int dx, int dy, const IntRect& limit);

// Locks a surface for pixel access for the lifetime of the guard.
class SurfaceLock {
public:
    explicit SurfaceLock(SDL_Surface* surface) : surface_(surface), locked_(SDL_LockSurface(surface) == 0) {}
    ~SurfaceLock()
    {
        if (locked_)
            SDL_UnlockSurface(surface_);
    }
    SurfaceLock(const SurfaceLock&) = delete;
    SurfaceLock& operator=(const SurfaceLock&) = delete;
    bool ok() const { return locked_ && surface_->pixels; }

private:
    SDL_Surface* surface_;
    bool locked_;
};
