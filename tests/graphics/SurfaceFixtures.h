// Small surfaces for the pixel tests: RGB565 targets (plain or random), 32-bit decoded images,
// 8-bit glyphs, and a target placed inside a guarded buffer to catch writes outside it.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <random>
#include <vector>

#include "graphics/Surface.h"

inline SurfacePtr make16(int w, int h, uint16_t fill = 0)
{
    SurfacePtr s = allocRGB565Surface(w, h);
    SDL_FillRect(s.get(), nullptr, fill);
    return s;
}

inline uint16_t px16(SDL_Surface* s, int x, int y)
{
    return rowRGB565(s, y)[x];
}

inline void setPx16(SDL_Surface* s, int x, int y, uint16_t v)
{
    rowRGB565(s, y)[x] = v;
}

// An RGB565 surface of random pixels, for comparing an optimised loop with the plain one.
inline SurfacePtr randomRGB565(std::mt19937& random, int w, int h)
{
    SurfacePtr s = make16(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            setPx16(s.get(), x, y, static_cast<uint16_t>(random()));
    return s;
}

// A 32-bit ARGB image from rows of pixels.
inline SurfacePtr make32(const std::vector<std::vector<uint32_t>>& rows)
{
    const int h = static_cast<int>(rows.size()), w = static_cast<int>(rows[0].size());
    SurfacePtr s(SDL_CreateRGBSurface(SDL_SWSURFACE, w, h, 32, 0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(s->pixels) + y * s->pitch)[x] = rows[y][x];
    return s;
}

// An 8-bit coverage image from rows of coverage values.
inline SurfacePtr make8(const std::vector<std::vector<uint8_t>>& rows)
{
    const int h = static_cast<int>(rows.size()), w = static_cast<int>(rows[0].size());
    SurfacePtr s(SDL_CreateRGBSurface(SDL_SWSURFACE, w, h, 8, 0, 0, 0, 0));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            static_cast<uint8_t*>(s->pixels)[y * s->pitch + x] = rows[y][x];
    return s;
}

// A w × h RGB565 surface inside a larger buffer whose margins hold a sentinel value.
class GuardedSurface {
public:
    static constexpr uint16_t SENTINEL = 0xA5A5;
    static constexpr int MARGIN = 64;  // pixels before and after, and spare pixels per row

    GuardedSurface(int w, int h)
        : stride_(w + MARGIN), buffer_(static_cast<size_t>(stride_) * h + 2 * MARGIN, SENTINEL)
    {
        surface_.reset(SDL_CreateRGBSurfaceFrom(buffer_.data() + MARGIN, w, h, 16, stride_ * 2, 0xF800, 0x07E0,
                                                0x001F, 0));
        SDL_FillRect(surface_.get(), nullptr, 0);
    }
    SDL_Surface* get() const { return surface_.get(); }
    // True when nothing outside the w × h area changed.
    bool guardsIntact() const
    {
        for (int i = 0; i < MARGIN; ++i)
            if (buffer_[i] != SENTINEL || buffer_[buffer_.size() - 1 - i] != SENTINEL)
                return false;
        for (int y = 0; y < surface_->h; ++y)
            for (int x = surface_->w; x < stride_; ++x)
                if (buffer_[MARGIN + static_cast<size_t>(y) * stride_ + x] != SENTINEL)
                    return false;
        return true;
    }
    int changedPixels() const
    {
        int n = 0;
        for (int y = 0; y < surface_->h; ++y)
            for (int x = 0; x < surface_->w; ++x)
                n += buffer_[MARGIN + static_cast<size_t>(y) * stride_ + x] != 0;
        return n;
    }

private:
    int stride_;
    std::vector<uint16_t> buffer_;
    SurfacePtr surface_;
};
