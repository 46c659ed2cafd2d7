// Header readers of the four common image formats: fixed fields for BMP, PNG and GIF, a walk over
// the marker segments up to the frame header for JPEG.
#include "graphics/ImageHeader.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

uint32_t be16(const unsigned char* p) { return (uint32_t{p[0]} << 8) | p[1]; }
uint32_t le16(const unsigned char* p) { return (uint32_t{p[1]} << 8) | p[0]; }
uint32_t be32(const unsigned char* p) { return (be16(p) << 16) | be16(p + 2); }
uint32_t le32(const unsigned char* p) { return (le16(p + 2) << 16) | le16(p); }

std::optional<DeclaredSize> pngSize(const unsigned char* b, std::size_t n)
{
    static const unsigned char signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (n < 24 || std::memcmp(b, signature, 8) != 0)
        return std::nullopt;
    return DeclaredSize{be32(b + 16), be32(b + 20)};
}

std::optional<DeclaredSize> bmpSize(const unsigned char* b, std::size_t n)
{
    if (n < 22 || b[0] != 'B' || b[1] != 'M')
        return std::nullopt;
    if (le32(b + 14) == 12)  // the old core header has 16-bit sides
        return DeclaredSize{le16(b + 18), le16(b + 20)};
    if (n < 26)
        return std::nullopt;
    const long long height = static_cast<int32_t>(le32(b + 22));  // negative: stored top-down
    return DeclaredSize{static_cast<int32_t>(le32(b + 18)), std::llabs(height)};
}

std::optional<DeclaredSize> gifSize(const unsigned char* b, std::size_t n)
{
    if (n < 10 || std::memcmp(b, "GIF8", 4) != 0)
        return std::nullopt;
    return DeclaredSize{le16(b + 6), le16(b + 8)};
}

bool isFrameMarker(unsigned char m)
{
    return m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC;
}

std::optional<DeclaredSize> jpegSize(const unsigned char* b, std::size_t n)
{
    if (n < 4 || b[0] != 0xFF || b[1] != 0xD8)
        return std::nullopt;
    std::size_t i = 2;
    while (i + 4 <= n) {
        if (b[i] != 0xFF)
            return std::nullopt;
        const unsigned char marker = b[i + 1];
        if (marker == 0xFF) {  // fill byte
            ++i;
            continue;
        }
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8)) {
            i += 2;
            continue;
        }
        if (marker == 0xDA || marker == 0xD9)  // scan data or the end before any frame header
            return std::nullopt;
        if (isFrameMarker(marker)) {
            if (i + 9 > n)
                return std::nullopt;
            return DeclaredSize{be16(b + i + 7), be16(b + i + 5)};
        }
        i += 2 + be16(b + i + 2);
    }
    return std::nullopt;
}

}  // namespace

std::optional<DeclaredSize> declaredImageSize(const unsigned char* bytes, std::size_t length)
{
    for (auto reader : {pngSize, bmpSize, gifSize, jpegSize})
        if (std::optional<DeclaredSize> size = reader(bytes, length))
            return size;
    return std::nullopt;
}

bool declaredSizeAcceptable(const unsigned char* bytes, std::size_t length)
{
    const std::optional<DeclaredSize> size = declaredImageSize(bytes, length);
    if (!size)
        return true;
    const long long w = size->width, h = size->height;
    // Divided, not multiplied: two 32-bit sides overflow even a 64-bit product's sign.
    return w >= 0 && h >= 0 && (w == 0 || h <= MAX_IMAGE_PIXELS / w);
}
