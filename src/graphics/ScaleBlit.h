// Nearest-neighbour enlargement of part of the RGB565 picture into the display's surface, turning
// each pixel into the display's own format on the way.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <vector>

// How an RGB565 pixel is written into a surface of some pixel format: nothing to do when that
// format is RGB565 itself, else one looked-up value per colour (the 5 and 6 bits widened to 8 by
// repeating their top bits, so white stays white).
class PixelConversion {
public:
    // RGB565 to RGB565.
    PixelConversion() = default;
    explicit PixelConversion(const SDL_PixelFormat& target);

    bool copiesAsIs() const { return table_.empty(); }
    int bytesPerPixel() const { return bytes_; }
    Uint32 operator()(uint16_t pixel) const { return table_[pixel]; }

private:
    std::vector<Uint32> table_;
    int bytes_ = 2;
};

// Copies `rect` of `src` (clipped to it) into `dst` with its corner at (dx, dy), every source
// pixel becoming a scale × scale block in `dst`'s format as `conversion` says. `src` holds RGB565
// pixels; both surfaces are locked or need no lock; what falls outside `dst` is left out.
void scaleBlit(const SDL_Surface* src, const SDL_Rect& rect, SDL_Surface* dst, int dx, int dy, int scale,
               const PixelConversion& conversion);

// The same between two RGB565 surfaces.
void scaleBlit16(const SDL_Surface* src, const SDL_Rect& rect, SDL_Surface* dst, int dx, int dy, int scale);
