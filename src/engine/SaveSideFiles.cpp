// Side-file names, the first line of a page and its file, and the quarter-size picture.
#include "engine/SaveSideFiles.h"

#include <algorithm>

#include "graphics/Surface.h"
#include "text/Encoding.h"

namespace {

constexpr int THUMBNAIL_DIVISOR = 4;

// Cuts `text` to at most `limit` bytes at a character boundary of the build's encoding, keeping
// only printable bytes and whole two-byte characters.
std::string cleanLine(std::string_view text, size_t limit)
{
    const Encoding& encoding = buildEncoding();
    std::string line;
    for (size_t i = 0; i < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == '\n' || c == '\r' || c == '\0')
            break;
        const size_t step = encoding.isLeadByte(c) ? 2 : 1;
        if (i + step > text.size() || line.size() + step > limit)
            break;
        if (step == 2 || c >= 0x20)
            line.append(text.substr(i, step));
        i += step;
    }
    return line;
}

// 5 or 6 bits of a colour stretched to 8, as a display shows them.
uint8_t widen5(unsigned v) { return static_cast<uint8_t>(v << 3 | v >> 2); }
uint8_t widen6(unsigned v) { return static_cast<uint8_t>(v << 2 | v >> 4); }

}  // namespace

std::string sideFileName(const std::string& save_name, const char* extension)
{
    const size_t dot = save_name.rfind('.');
    const size_t slash = save_name.rfind('/');
    const bool has_extension = dot != std::string::npos && (slash == std::string::npos || dot > slash);
    return (has_extension ? save_name.substr(0, dot) : save_name) + extension;
}

std::string firstLineOfPage(const TextBuffer& page)
{
    const size_t length = static_cast<size_t>(std::clamp(page.length, 0, page.capacity()));
    return cleanLine(std::string_view(page.buffer.data(), length), MAX_FIRST_LINE_BYTES);
}

std::string parseFirstLineFile(std::string_view bytes)
{
    return cleanLine(bytes, MAX_FIRST_LINE_BYTES);
}

SaveThumbnail quarterPicture(SDL_Surface* rgb565)
{
    SaveThumbnail thumbnail;
    if (!rgb565 || rgb565->format->BytesPerPixel != 2)
        return thumbnail;
    const int w = rgb565->w / THUMBNAIL_DIVISOR, h = rgb565->h / THUMBNAIL_DIVISOR;
    if (w == 0 || h == 0)
        return thumbnail;
    thumbnail.width = w;
    thumbnail.height = h;
    thumbnail.rgb.resize(static_cast<size_t>(w) * static_cast<size_t>(h) * 3);
    SurfaceLock lock(rgb565);
    std::vector<unsigned> sums(static_cast<size_t>(w) * 3);
    uint8_t* out = thumbnail.rgb.data();
    constexpr unsigned BLOCK = THUMBNAIL_DIVISOR * THUMBNAIL_DIVISOR;
    for (int y = 0; y < h; ++y) {
        std::fill(sums.begin(), sums.end(), 0u);
        for (int row = 0; row < THUMBNAIL_DIVISOR; ++row) {
            const uint16_t* pixels = rowRGB565(rgb565, y * THUMBNAIL_DIVISOR + row);
            for (int x = 0; x < w * THUMBNAIL_DIVISOR; ++x) {
                const unsigned p = pixels[x];
                unsigned* sum = &sums[static_cast<size_t>(x / THUMBNAIL_DIVISOR) * 3];
                sum[0] += widen5(p >> 11);
                sum[1] += widen6((p >> 5) & 0x3F);
                sum[2] += widen5(p & 0x1F);
            }
        }
        for (unsigned sum : sums)
            *out++ = static_cast<uint8_t>((sum + BLOCK / 2) / BLOCK);
    }
    return thumbnail;
}
