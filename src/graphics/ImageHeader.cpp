// The per-format checks run before decoding: fixed header fields for BMP, PNG, GIF and PCX, a walk
// over the marker segments for JPEG, over the chunks for PNG, over the blocks for GIF and over the
// strings for XPM; each compares the declared picture with what its data can hold.
#include "graphics/ImageHeader.h"

#include "graphics/Surface.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <unordered_set>

namespace {

using Bytes = const unsigned char*;

uint32_t be16(Bytes p) { return (uint32_t{p[0]} << 8) | p[1]; }
uint32_t le16(Bytes p) { return (uint32_t{p[1]} << 8) | p[0]; }
uint32_t be32(Bytes p) { return (be16(p) << 16) | be16(p + 2); }
uint32_t le32(Bytes p) { return (le16(p + 2) << 16) | le16(p); }

bool startsWith(Bytes b, std::size_t n, const char* prefix)
{
    const std::size_t length = std::strlen(prefix);
    return n >= length && std::memcmp(b, prefix, length) == 0;
}

bool sidesAcceptable(long long w, long long h)
{
    // Divided, not multiplied: two 32-bit sides overflow even a 64-bit product's sign.
    return w >= 0 && h >= 0 && w <= std::min<long long>(MAX_IMAGE_SIDE, MAX_SURFACE_WIDTH) && h <= MAX_IMAGE_SIDE &&
           (w == 0 || h <= MAX_IMAGE_PIXELS / w);
}

// ---- BMP ----------------------------------------------------------------------------------------

constexpr uint32_t BMP_CORE_HEADER = 12;
enum BmpCompression : uint32_t { BMP_RGB = 0, BMP_RLE8 = 1, BMP_RLE4 = 2, BMP_BITFIELDS = 3 };

std::optional<DeclaredSize> bmpSize(Bytes b, std::size_t n)
{
    if (n < 22 || b[0] != 'B' || b[1] != 'M')
        return std::nullopt;
    if (le32(b + 14) == BMP_CORE_HEADER)  // the old core header has 16-bit sides
        return DeclaredSize{le16(b + 18), le16(b + 20)};
    if (n < 26)
        return std::nullopt;
    const long long height = static_cast<int32_t>(le32(b + 22));  // negative: stored top-down
    return DeclaredSize{static_cast<int32_t>(le32(b + 18)), std::llabs(height)};
}

// Uncoded rows must all be present; run-length coding can end the picture early, so there only
// the size counts.
bool bmpSound(Bytes b, std::size_t n)
{
    const std::optional<DeclaredSize> size = bmpSize(b, n);
    const bool core = size && le32(b + 14) == BMP_CORE_HEADER;
    if (!size || n < (core ? 26u : 34u) || !sidesAcceptable(size->width, size->height))
        return false;
    const uint32_t bits = core ? le16(b + 24) : le16(b + 28);
    const uint32_t compression = core ? BMP_RGB : le32(b + 30);
    if (compression == BMP_RLE8 || compression == BMP_RLE4)
        return true;
    if (compression != BMP_RGB && compression != BMP_BITFIELDS)
        return false;
    const uint32_t offset = le32(b + 10);
    const unsigned long long stride = (static_cast<unsigned long long>(size->width) * bits + 31) / 32 * 4;
    return offset <= n && stride * size->height <= n - offset;
}

// ---- PNG ----------------------------------------------------------------------------------------

// Deflate gives at most 1032 bytes for every byte it stores.
constexpr unsigned long long DEFLATE_LARGEST_RATIO = 1032;

std::optional<DeclaredSize> pngSize(Bytes b, std::size_t n)
{
    static const unsigned char signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (n < 24 || std::memcmp(b, signature, 8) != 0)
        return std::nullopt;
    return DeclaredSize{be32(b + 16), be32(b + 20)};
}

// The bytes of all IDAT chunks, when every chunk up to IEND lies whole inside the data. The
// decoder's reader does not notice the end of the data, so a chunk claiming gigabytes would be
// "read" and checksummed for minutes.
std::optional<unsigned long long> pngImageDataBytes(Bytes b, std::size_t n)
{
    unsigned long long image_data = 0;
    std::size_t at = 8;
    while (n - at >= 12) {
        const uint32_t length = be32(b + at);
        if (length > 0x7FFFFFFF || length > n - at - 12)
            return std::nullopt;
        if (std::memcmp(b + at + 4, "IEND", 4) == 0)
            return image_data;
        if (std::memcmp(b + at + 4, "IDAT", 4) == 0)
            image_data += length;
        at += 12 + length;
    }
    return std::nullopt;
}

bool pngSound(Bytes b, std::size_t n)
{
    const std::optional<DeclaredSize> size = pngSize(b, n);
    if (!size || n < 29 || !sidesAcceptable(size->width, size->height))
        return false;
    const std::optional<unsigned long long> image_data = pngImageDataBytes(b, n);
    if (!image_data)
        return false;
    static const unsigned channels_by_color_type[7] = {1, 0, 3, 1, 2, 0, 4};
    const unsigned color_type = b[25];
    const unsigned channels = color_type < 7 ? channels_by_color_type[color_type] : 0;
    if (channels == 0)
        return false;
    // Every row is a filter byte and its samples; interlacing only adds to that.
    const unsigned long long row = (static_cast<unsigned long long>(size->width) * channels * b[24] + 7) / 8 + 1;
    return row * size->height <= (*image_data + 1) * DEFLATE_LARGEST_RATIO;
}

// ---- GIF ----------------------------------------------------------------------------------------

std::optional<DeclaredSize> gifSize(Bytes b, std::size_t n)
{
    if (n < 10 || std::memcmp(b, "GIF8", 4) != 0)
        return std::nullopt;
    return DeclaredSize{le16(b + 6), le16(b + 8)};
}

// The most pixels `bytes` of LZW data with the given starting code size can give: at least
// code_size + 1 bits a code, and the i-th code after a clear stands for at most i + 1 pixels,
// never more than the 4096 entries of the table allow.
unsigned long long lzwLargestPixels(unsigned long long bytes, unsigned code_size)
{
    constexpr unsigned long long LONGEST = 4097;
    const unsigned long long codes = bytes * 8 / (code_size + 1);
    const unsigned long long growing = std::min(codes, LONGEST - 1);
    return growing * (growing + 3) / 2 + (codes - growing) * LONGEST;
}

// Walks a GIF's blocks; `at` is the read position, every read checked against the end.
class GifWalker {
public:
    GifWalker(Bytes b, std::size_t n) : b_(b), n_(n) {}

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
                if (!extension())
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
    Bytes b_;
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
    // Skips a run of sub-blocks up to its terminator; `data` gets the bytes they carry.
    bool skipSubBlocks(unsigned long long* data = nullptr)
    {
        unsigned long long carried = 0;
        while (at_ < n_) {
            const unsigned char size = b_[at_++];
            if (size == 0) {
                if (data)
                    *data = carried;
                return true;
            }
            if (!skip(size))
                return false;
            carried += size;
        }
        return false;
    }
    // An extension's label and sub-blocks. The decoder reads the first block of a graphic
    // control extension before it looks for the terminator: without that block it would take
    // what follows (the frame) for more blocks, and decode a frame no check has seen.
    bool extension()
    {
        constexpr unsigned char GRAPHIC_CONTROL = 0xF9;
        if (at_ >= n_)
            return false;
        const unsigned char label = b_[at_++];
        if (label == GRAPHIC_CONTROL && (at_ >= n_ || b_[at_] == 0))
            return false;
        return skipSubBlocks();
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
        unsigned long long data = 0;
        return code_size >= 2 && code_size <= 8 && skipSubBlocks(&data) &&
               static_cast<unsigned long long>(w * h) <= lzwLargestPixels(data, code_size);
    }
};

bool gifSound(Bytes b, std::size_t n)
{
    const std::optional<DeclaredSize> screen = gifSize(b, n);
    return screen && sidesAcceptable(screen->width, screen->height) && GifWalker(b, n).sound();
}

// ---- JPEG ---------------------------------------------------------------------------------------

bool isFrameMarker(unsigned char m)
{
    return m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC;
}

bool isArithmeticFrame(unsigned char m)
{
    return m >= 0xC9;
}

struct JpegLayout {
    DeclaredSize size;
    unsigned char frame_marker = 0;
    std::size_t scan_start = 0;  // where the first scan's coded data begins; 0 when there is none
};

// The markers up to the first scan: the frame header gives the size.
std::optional<JpegLayout> jpegLayout(Bytes b, std::size_t n)
{
    if (n < 4 || b[0] != 0xFF || b[1] != 0xD8)
        return std::nullopt;
    std::optional<JpegLayout> layout;
    std::size_t i = 2;
    while (i + 4 <= n) {
        if (b[i] != 0xFF)
            return layout;
        const unsigned char marker = b[i + 1];
        if (marker == 0xFF) {  // fill byte
            ++i;
            continue;
        }
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8)) {
            i += 2;
            continue;
        }
        if (marker == 0xD9)
            return layout;
        if (isFrameMarker(marker) && !layout) {
            if (i + 9 > n)
                return std::nullopt;
            layout = JpegLayout{DeclaredSize{be16(b + i + 7), be16(b + i + 5)}, marker, 0};
        }
        const std::size_t next = i + 2 + be16(b + i + 2);
        if (marker == 0xDA) {  // the scan data follows its header
            if (layout && next <= n)
                layout->scan_start = next;
            return layout;
        }
        i = next;
    }
    return layout;
}

std::optional<DeclaredSize> jpegSize(Bytes b, std::size_t n)
{
    const std::optional<JpegLayout> layout = jpegLayout(b, n);
    return layout ? std::optional<DeclaredSize>(layout->size) : std::nullopt;
}

// A Huffman-coded block takes at least one bit in the first scan, and with four-fold sampling in
// both directions a block of the densest component covers 16 blocks of 64 pixels.
constexpr unsigned long long JPEG_PIXELS_PER_CODED_BIT = 64 * 16;

bool jpegSound(Bytes b, std::size_t n)
{
    const std::optional<JpegLayout> layout = jpegLayout(b, n);
    if (!layout || layout->scan_start == 0 || !sidesAcceptable(layout->size.width, layout->size.height))
        return false;
    if (isArithmeticFrame(layout->frame_marker))
        return true;
    const unsigned long long pixels = static_cast<unsigned long long>(layout->size.width * layout->size.height);
    return pixels <= (n - layout->scan_start) * 8 * JPEG_PIXELS_PER_CODED_BIT;
}

// ---- PCX ----------------------------------------------------------------------------------------

constexpr std::size_t PCX_HEADER = 128;
constexpr unsigned char PCX_MANUFACTURER = 10;
constexpr unsigned char PCX_VERSION = 5;
// A run of up to 63 bytes is stored in two.
constexpr unsigned long long PCX_RUN_RATIO_NUMERATOR = 63, PCX_RUN_RATIO_DENOMINATOR = 2;

std::optional<DeclaredSize> pcxSize(Bytes b, std::size_t n)
{
    if (n < PCX_HEADER || b[0] != PCX_MANUFACTURER)
        return std::nullopt;
    const long long x_min = le16(b + 4), y_min = le16(b + 6), x_max = le16(b + 8), y_max = le16(b + 10);
    return DeclaredSize{x_max - x_min + 1, y_max - y_min + 1};
}

// The decoder copies a scan line of planes × bytes-per-line bytes into a row of the surface: it
// must fit the row, which the decoder reports when it does not but copies anyway.
bool pcxSound(Bytes b, std::size_t n)
{
    const std::optional<DeclaredSize> size = pcxSize(b, n);
    if (!size || b[1] != PCX_VERSION || b[2] > 1 || size->width < 1 || size->height < 1 ||
        !sidesAcceptable(size->width, size->height))
        return false;
    const unsigned bits = b[3], planes = b[65];
    const unsigned long long line = le16(b + 66);
    const bool bit_planes = bits == 1 && planes >= 1 && planes <= 4;
    if (!bit_planes && !(bits == 8 && (planes == 1 || planes == 3)))
        return false;
    const unsigned long long w = static_cast<unsigned long long>(size->width);
    const unsigned long long surface_row = ((planes == 3 ? 3 * w : w) + 3) & ~3ULL;
    const unsigned long long scan_line = planes * line;
    if (line < (w * bits + 7) / 8 || scan_line > surface_row)
        return false;
    const unsigned long long stored = n - PCX_HEADER;
    const unsigned long long needed = scan_line * static_cast<unsigned long long>(size->height);
    return b[2] == 0 ? needed <= stored : needed <= stored * PCX_RUN_RATIO_NUMERATOR / PCX_RUN_RATIO_DENOMINATOR;
}

// ---- XPM ----------------------------------------------------------------------------------------

constexpr const char* XPM_SIGNATURE = "/* XPM */";

// Reads the strings of an XPM exactly as the decoder does: from one double quote to the next, and
// for a pixel row a fixed number of bytes plus the three it expects after them (`",` and a line
// end), so that this walk and the decoder's never disagree.
class XpmWalker {
public:
    XpmWalker(Bytes b, std::size_t n) : b_(b), n_(n) {}

    std::optional<DeclaredSize> header()
    {
        if (!startsWith(b_, n_, XPM_SIGNATURE))
            return std::nullopt;
        at_ = 0;
        const std::optional<std::string_view> values = quoted();
        if (!values)
            return std::nullopt;
        long long fields[4];
        std::size_t at = 0;
        for (long long& field : fields)
            if (!number(*values, at, field) || field < 1)
                return std::nullopt;
        width_ = fields[0];
        height_ = fields[1];
        colors_ = fields[2];
        chars_per_pixel_ = fields[3];
        return DeclaredSize{width_, height_};
    }

    bool sound()
    {
        const std::optional<DeclaredSize> size = header();
        if (!size || !sidesAcceptable(size->width, size->height))
            return false;
        // The decoder reads a colour's definition from one byte past its key.
        const std::size_t key_length = static_cast<std::size_t>(chars_per_pixel_);
        std::unordered_set<std::string_view> keys;
        for (long long i = 0; i < colors_; ++i) {
            const std::optional<std::string_view> color = quoted();
            if (!color || color->size() < key_length + 1)
                return false;
            keys.insert(color->substr(0, key_length));
        }
        // The decoder's colour lookup does not survive a key it was not given.
        const std::size_t row = static_cast<std::size_t>(width_) * key_length;
        for (long long y = 0; y < height_; ++y) {
            const std::optional<std::string_view> pixels = pixelRow(row);
            if (!pixels)
                return false;
            for (std::size_t x = 0; x < row; x += key_length)
                if (!keys.contains(pixels->substr(x, key_length)))
                    return false;
        }
        return true;
    }

private:
    Bytes b_;
    std::size_t n_;
    std::size_t at_ = 0;
    long long width_ = 0, height_ = 0, colors_ = 0, chars_per_pixel_ = 0;

    bool openingQuote()
    {
        const void* quote = at_ < n_ ? std::memchr(b_ + at_, '"', n_ - at_) : nullptr;
        if (!quote)
            return false;
        at_ = static_cast<std::size_t>(static_cast<Bytes>(quote) - b_) + 1;
        return true;
    }
    std::optional<std::string_view> quoted()
    {
        if (!openingQuote())
            return std::nullopt;
        const void* quote = std::memchr(b_ + at_, '"', n_ - at_);
        if (!quote)
            return std::nullopt;
        const std::size_t end = static_cast<std::size_t>(static_cast<Bytes>(quote) - b_);
        std::string_view text(reinterpret_cast<const char*>(b_ + at_), end - at_);
        at_ = end + 1;
        return text;
    }
    std::optional<std::string_view> pixelRow(std::size_t length)
    {
        if (!openingQuote() || length + 3 > n_ - at_ || b_[at_ + length] != '"')
            return std::nullopt;
        std::string_view pixels(reinterpret_cast<const char*>(b_ + at_), length);
        at_ += length + 3;
        return pixels;
    }
    // A decimal number after optional blanks, as scanf's %d reads it (no sign accepted here).
    static bool number(std::string_view text, std::size_t& at, long long& value)
    {
        while (at < text.size() && (text[at] == ' ' || text[at] == '\t'))
            ++at;
        const std::size_t start = at;
        value = 0;
        while (at < text.size() && text[at] >= '0' && text[at] <= '9' && value <= MAX_IMAGE_PIXELS)
            value = value * 10 + (text[at++] - '0');
        return at > start && value <= MAX_IMAGE_PIXELS;
    }
};

std::optional<DeclaredSize> xpmSize(Bytes b, std::size_t n)
{
    return XpmWalker(b, n).header();
}

bool xpmSound(Bytes b, std::size_t n)
{
    return XpmWalker(b, n).sound();
}

// ---- The table ----------------------------------------------------------------------------------

struct FormatCheck {
    ImageFormat format;
    const char* signature;  // the bytes the decoder recognises the format by
    std::optional<DeclaredSize> (*size)(Bytes, std::size_t);
    bool (*sound)(Bytes, std::size_t);
};

const FormatCheck format_checks[] = {
    {ImageFormat::Bmp, "BM", bmpSize, bmpSound},
    {ImageFormat::Gif, "GIF", gifSize, gifSound},
    {ImageFormat::Jpeg, "\xFF\xD8", jpegSize, jpegSound},
    {ImageFormat::Pcx, "\x0A", pcxSize, pcxSound},
    {ImageFormat::Png, "\x89PNG", pngSize, pngSound},
    {ImageFormat::Xpm, XPM_SIGNATURE, xpmSize, xpmSound},
};

const FormatCheck* checkFor(Bytes b, std::size_t n)
{
    for (const FormatCheck& check : format_checks)
        if (startsWith(b, n, check.signature))
            return &check;
    return nullptr;
}

}  // namespace

ImageFormat imageFormat(const unsigned char* bytes, std::size_t length)
{
    const FormatCheck* check = checkFor(bytes, length);
    return check ? check->format : ImageFormat::Unknown;
}

bool gifStructureSound(const unsigned char* bytes, std::size_t length)
{
    return GifWalker(bytes, length).sound();
}

std::optional<DeclaredSize> declaredImageSize(const unsigned char* bytes, std::size_t length)
{
    const FormatCheck* check = checkFor(bytes, length);
    return check ? check->size(bytes, length) : std::nullopt;
}

bool declaredSizeAcceptable(const unsigned char* bytes, std::size_t length)
{
    const FormatCheck* check = checkFor(bytes, length);
    return check && check->sound(bytes, length);
}
