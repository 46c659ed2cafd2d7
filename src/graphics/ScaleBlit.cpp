// Nearest-neighbour enlargement: each source row is widened once, then copied to the rows below it.
#include "graphics/ScaleBlit.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace {

// The pitch counts bytes, so the row offset is added to a byte pointer before the cast to 16-bit
// pixels; y is not checked here and relies on the caller's clipping.
const uint16_t* sourceRow(const SDL_Surface* surface, int y)
{
    return reinterpret_cast<const uint16_t*>(static_cast<const uint8_t*>(surface->pixels) + y * surface->pitch);
}

uint16_t* targetRow(SDL_Surface* surface, int y)
{
    return reinterpret_cast<uint16_t*>(static_cast<uint8_t*>(surface->pixels) + y * surface->pitch);
}

// Writes count × scale pixels to `to` without any bounds check, so count must already be clipped
// to the target.
void widenRow(const uint16_t* from, int count, uint16_t* to, int scale)
{
    switch (scale) {
    case 1:
        std::memcpy(to, from, static_cast<size_t>(count) * 2);
        return;
    case 2:
        for (int i = 0; i < count; ++i)
            to[2 * i] = to[2 * i + 1] = from[i];
        return;
    case 3:
        for (int i = 0; i < count; ++i)
            to[3 * i] = to[3 * i + 1] = to[3 * i + 2] = from[i];
        return;
    case 4:
        // The full screen's usual scale: four copies make one 64-bit store.
        for (int i = 0; i < count; ++i) {
            const uint64_t p = from[i];
            // All four 16-bit lanes hold the same pixel, so byte order does not matter; memcpy is
            // used because the target address may be aligned to only two bytes.
            const uint64_t block = p | p << 16 | p << 32 | p << 48;
            std::memcpy(to + 4 * i, &block, sizeof block);
        }
        return;
    default:
        for (int i = 0; i < count; ++i)
            std::fill_n(to + static_cast<ptrdiff_t>(i) * scale, scale, from[i]);
        return;
    }
}

}  // namespace

void scaleBlit16(const SDL_Surface* src, const SDL_Rect& rect, SDL_Surface* dst, int dx, int dy, int scale)
{
    if (!src || !dst || !src->pixels || !dst->pixels || scale < 1)
        return;
    // Clip to the source, then to what the target can hold in whole blocks.
    int x0 = std::max<int>(rect.x, 0), y0 = std::max<int>(rect.y, 0);
    int x1 = std::min<int>(rect.x + rect.w, src->w), y1 = std::min<int>(rect.y + rect.h, src->h);
    if (dx < 0) {
        x0 += (-dx + scale - 1) / scale;
        dx = 0;
    }
    if (dy < 0) {
        y0 += (-dy + scale - 1) / scale;
        dy = 0;
    }
    // The division rounds down, so a block that would cross the right edge is dropped whole: 9
    // free columns at scale 4 take 2 source columns. A dx beyond the edge gives zero or less,
    // which the emptiness check below catches.
    x1 = std::min(x1, x0 + (dst->w - dx) / scale);
    y1 = std::min(y1, y0 + (dst->h - dy) / scale);
    if (x1 <= x0 || y1 <= y0)
        return;

    const int count = x1 - x0;
    const size_t row_bytes = static_cast<size_t>(count) * scale * 2;
    for (int y = y0; y < y1; ++y) {
        const int top = dy + (y - y0) * scale;
        uint16_t* first = targetRow(dst, top) + dx;
        widenRow(sourceRow(src, y) + x0, count, first, scale);
        // Starts at 1 because widenRow has already filled the block's top row.
        for (int r = 1; r < scale; ++r)
            std::memcpy(targetRow(dst, top + r) + dx, first, row_bytes);
    }
}
