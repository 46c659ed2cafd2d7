// Nearest-neighbour enlargement: each source row is widened once, converted as it goes, then copied
// to the rows below it.
#include "graphics/ScaleBlit.h"

#include <algorithm>
#include <cstring>

namespace {

bool isRGB565(const SDL_PixelFormat& format)
{
    return format.BytesPerPixel == 2 && format.Rmask == 0xF800 && format.Gmask == 0x07E0 && format.Bmask == 0x001F;
}

// 5 or 6 bits to 8, the top bits repeated in the low ones: 0 stays 0, the largest value becomes 255.
Uint8 widenChannel(unsigned value, int bits)
{
    return static_cast<Uint8>(value << (8 - bits) | value >> (2 * bits - 8));
}

// The pitch counts bytes, so the row offset is added to a byte pointer before the cast to 16-bit
// pixels; y is not checked here and relies on the caller's clipping.
const uint16_t* sourceRow(const SDL_Surface* surface, int y)
{
    return reinterpret_cast<const uint16_t*>(static_cast<const uint8_t*>(surface->pixels) + y * surface->pitch);
}

uint8_t* targetRow(SDL_Surface* surface, int y)
{
    return static_cast<uint8_t*>(surface->pixels) + y * surface->pitch;
}

void widenRow16(const uint16_t* from, int count, uint16_t* to, int scale)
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

// The usual scales get loops of their own, which the compiler unrolls.
template <typename Pixel, int Scale>
void widenConvertedFixed(const uint16_t* from, int count, Pixel* to, const PixelConversion& convert)
{
    for (int i = 0; i < count; ++i) {
        const Pixel value = static_cast<Pixel>(convert(from[i]));
        for (int j = 0; j < Scale; ++j)
            to[Scale * i + j] = value;
    }
}

template <typename Pixel>
void widenConverted(const uint16_t* from, int count, uint8_t* row, int scale, const PixelConversion& convert)
{
    Pixel* to = reinterpret_cast<Pixel*>(row);
    switch (scale) {
    case 1:
        return widenConvertedFixed<Pixel, 1>(from, count, to, convert);
    case 2:
        return widenConvertedFixed<Pixel, 2>(from, count, to, convert);
    case 3:
        return widenConvertedFixed<Pixel, 3>(from, count, to, convert);
    case 4:
        return widenConvertedFixed<Pixel, 4>(from, count, to, convert);
    default:
        for (int i = 0; i < count; ++i)
            std::fill_n(to + static_cast<ptrdiff_t>(i) * scale, scale, static_cast<Pixel>(convert(from[i])));
        return;
    }
}

// Three-byte pixels are stored lowest byte first on this machine's byte order, as SDL does.
void widenConverted24(const uint16_t* from, int count, uint8_t* to, int scale, const PixelConversion& convert)
{
    for (int i = 0; i < count; ++i) {
        const Uint32 value = convert(from[i]);
        uint8_t bytes[3];
        if (SDL_BYTEORDER == SDL_LIL_ENDIAN) {
            bytes[0] = static_cast<uint8_t>(value), bytes[1] = static_cast<uint8_t>(value >> 8), bytes[2] = static_cast<uint8_t>(value >> 16);
        } else {
            bytes[0] = static_cast<uint8_t>(value >> 16), bytes[1] = static_cast<uint8_t>(value >> 8), bytes[2] = static_cast<uint8_t>(value);
        }
        for (int j = 0; j < scale; ++j, to += 3)
            std::memcpy(to, bytes, 3);
    }
}

void widenRow(const uint16_t* from, int count, uint8_t* to, int scale, const PixelConversion& convert)
{
    if (convert.copiesAsIs())
        return widenRow16(from, count, reinterpret_cast<uint16_t*>(to), scale);
    switch (convert.bytesPerPixel()) {
    case 1:
        return widenConverted<uint8_t>(from, count, to, scale, convert);
    case 2:
        return widenConverted<uint16_t>(from, count, to, scale, convert);
    case 3:
        return widenConverted24(from, count, to, scale, convert);
    default:
        return widenConverted<uint32_t>(from, count, to, scale, convert);
    }
}

}  // namespace

PixelConversion::PixelConversion(const SDL_PixelFormat& target) : bytes_(target.BytesPerPixel)
{
    if (isRGB565(target))
        return;
    table_.resize(0x10000);
    for (unsigned p = 0; p < 0x10000; ++p)
        table_[p] = SDL_MapRGB(const_cast<SDL_PixelFormat*>(&target), widenChannel(p >> 11, 5),
                               widenChannel((p >> 5) & 0x3F, 6), widenChannel(p & 0x1F, 5));
}

void scaleBlit(const SDL_Surface* src, const SDL_Rect& rect, SDL_Surface* dst, int dx, int dy, int scale,
               const PixelConversion& conversion)
{
    if (!src || !dst || !src->pixels || !dst->pixels || scale < 1 || dst->format->BytesPerPixel != conversion.bytesPerPixel())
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
    x1 = std::min(x1, x0 + (dst->w - dx) / scale);
    y1 = std::min(y1, y0 + (dst->h - dy) / scale);
    if (x1 <= x0 || y1 <= y0)
        return;

    const int count = x1 - x0;
    const int bytes = conversion.bytesPerPixel();
    const size_t row_bytes = static_cast<size_t>(count) * scale * bytes;
    for (int y = y0; y < y1; ++y) {
        const int top = dy + (y - y0) * scale;
        uint8_t* first = targetRow(dst, top) + static_cast<ptrdiff_t>(dx) * bytes;
        widenRow(sourceRow(src, y) + x0, count, first, scale, conversion);
        for (int r = 1; r < scale; ++r)
            std::memcpy(targetRow(dst, top + r) + static_cast<ptrdiff_t>(dx) * bytes, first, row_bytes);
    }
}

void scaleBlit16(const SDL_Surface* src, const SDL_Rect& rect, SDL_Surface* dst, int dx, int dy, int scale)
{
    static const PixelConversion as_is;
    scaleBlit(src, rect, dst, dx, dy, scale, as_is);
}
