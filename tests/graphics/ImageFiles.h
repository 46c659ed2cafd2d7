// Image files for the loading and composition tests: BMPs written by SDL from a colour function,
// and an engine harness whose game directory holds them.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <functional>
#include <string>

#include "graphics/Surface.h"
#include "support/EngineHarness.h"

// Writes a 24-bit BMP of w × h pixels whose colour at (x, y) is `color(x, y)` as 0xRRGGBB.
inline void writeBMP(const std::string& path, int w, int h, const std::function<uint32_t(int, int)>& color)
{
    SurfacePtr s(SDL_CreateRGBSurface(SDL_SWSURFACE, w, h, 32, 0x00FF0000, 0x0000FF00, 0x000000FF, 0));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(s->pixels) + y * s->pitch)[x] = color(x, y);
    SDL_SaveBMP(s.get(), path.c_str());
}

inline void writeFlatBMP(const EngineHarness& h, const std::string& name, int w, int h_px, uint32_t rgb)
{
    writeBMP((h.game().path() / name).string(), w, h_px, [rgb](int, int) { return rgb; });
}

// A game that only parks in a long wait after the define section.
inline std::string parkedGame(const std::string& define = "")
{
    return "*define\n" + define + "game\n*start\nwait 1000000\n";
}

// The colour channel that dominates an RGB565 pixel: 'r', 'g', 'b', or 'k' when none is bright.
inline char dominant(uint16_t p)
{
    const int r = (p >> 11) << 3, g = ((p >> 5) & 0x3F) << 2, b = (p & 0x1F) << 3;
    if (r > 128 && g < 64 && b < 64)
        return 'r';
    if (g > 128 && r < 64 && b < 64)
        return 'g';
    if (b > 128 && r < 64 && g < 64)
        return 'b';
    return 'k';
}
