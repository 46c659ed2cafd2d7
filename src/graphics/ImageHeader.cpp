// Header readers of the four common image formats: fixed fields for BMP, PNG and GIF, a walk over
// the marker segments up to the frame header for JPEG.
#include "graphics/ImageHeader.h"

#include "graphics/Surface.h"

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

bool sidesAcceptable(long long w, long long h)
{
    // Divided, not multiplied: two 32-bit sides overflow even a 64-bit product's sign.
    return w >= 0 && h >= 0 && (w == 0 || h <= MAX_IMAGE_PIXELS / w);
}

// Walks a GIF's blocks; `at` is the read position, every read checked against the end.
class GifWalker {
public:
    GifWalker(const unsigned char* b, std::size_t n) : b_(b), n_(n) {}

    bool sound()
    {
        if (n_ < 13 || std::memcmp(b_, "GIF8", 4) != 0)
            return false;
        at_ = 13;
        if (!skipColorTable(b_[10]))
            return false;
        int frames = 0;
        while (at_ < n_) {
            const unsigned char kind = b_[at_++];
            if (kind == 0x3B)
                return frames > 0;
            if (kind == 0x21) {
                if (!skip(1) || !skipSubBlocks())
                    return false;
            } else if (kind == 0x2C) {
                if (!frame())
                    return false;
                ++frames;
            } else {
                return false;
            }
        }
        return frames > 0;
    }

private:
    const unsigned char* b_;
    std::size_t n_;
    std::size_t at_ = 0;

    bool skip(std::size_t count)
    {
        if (count > n_ - at_)
            return false;
        at_ += count;
        return true;
    }
    bool skipColorTable(unsigned char flags)
    {
        return !(flags & 0x80) || skip(3u << ((flags & 7) + 1));
    }
    bool skipSubBlocks()
    {
        while (at_ < n_) {
            const unsigned char size = b_[at_++];
            if (size == 0)
                return true;
            if (!skip(size))
                return false;
        }
        return false;
    }
    bool frame()
    {
        if (9 > n_ - at_)
            return false;
        const long long w = le16(b_ + at_ + 4), h = le16(b_ + at_ + 6);
        const unsigned char flags = b_[at_ + 8];
        at_ += 9;
        if (w < 1 || w > MAX_SURFACE_WIDTH || h < 1 || h > MAX_SURFACE_HEIGHT || !sidesAcceptable(w, h))
            return false;
        if (!skipColorTable(flags) || at_ >= n_)
            return false;
        const unsigned char code_size = b_[at_++];
        return code_size >= 2 && code_size <= 8 && skipSubBlocks();
    }
};

// Every chunk up to IEND lies whole inside the data. The decoder's reader does not notice the end
// of the data, so a chunk claiming gigabytes would be "read" and checksummed for minutes.
bool pngChunksWhole(const unsigned char* b, std::size_t n)
{
    std::size_t at = 8;
    while (n - at >= 12) {
        const uint32_t length = be32(b + at);
        if (length > 0x7FFFFFFF || length > n - at - 12)
            return false;
        if (std::memcmp(b + at + 4, "IEND", 4) == 0)
            return true;
        at += 12 + length;
    }
    return false;
}

}  // namespace

bool gifStructureSound(const unsigned char* bytes, std::size_t length)
{
    return GifWalker(bytes, length).sound();
}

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
    // The BMP decoder does not notice a header cut short and makes up a picture from what follows.
    if (!size)
        return !(length >= 2 && bytes[0] == 'B' && bytes[1] == 'M');
    if (gifSize(bytes, length))
        return gifStructureSound(bytes, length);
    if (pngSize(bytes, length) && !pngChunksWhole(bytes, length))
        return false;
    return sidesAcceptable(size->width, size->height);
}
