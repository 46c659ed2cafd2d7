// The sizes image headers declare, and the limit applied before decoding.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "graphics/ImageFixtures.h"
#include "graphics/ImageHeader.h"

namespace {

// Builds image headers and small whole files as byte strings and checks what declaredImageSize and
// declaredSizeAcceptable make of them. The builders give the leading bytes of a PNG, BMP or JPEG;
// tests append chunks, rows or scan data, then cut the string or overwrite single fields to get
// the refused variants. Most expectations are table rows passed to expectAcceptance, whose
// messages carry the row's name. The first tests look at declared sizes and their limits, the
// later ones at whether a file's structure and data can hold the declared picture.
std::string be32(uint32_t v)
{
    return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8), static_cast<char>(v)};
}

// Low byte first, as BMP fields are stored: 54 becomes 36 00 00 00 in hex.
std::string le32(uint32_t v)
{
    return {static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16), static_cast<char>(v >> 24)};
}

// Ends after the five bytes that follow the height, 29 bytes in all. The IHDR checksum is left
// out, so a caller that adds chunks must first append four bytes for it.
std::string png(uint32_t w, uint32_t h)
{
    return std::string("\x89PNG\r\n\x1A\n", 8) + be32(13) + "IHDR" + be32(w) + be32(h) + std::string("\x08\x06\0\0\0", 5);
}

// Stops right after the height, at 2 + 6 × 4 = 26 bytes. The sides are signed so that a test can
// declare a negative one; the cast keeps its two's complement bits, so -600 is stored as FFFFFDA8.
std::string bmp(int32_t w, int32_t h)
{
    return "BM" + le32(0) + le32(0) + le32(54) + le32(40) + le32(static_cast<uint32_t>(w)) + le32(static_cast<uint32_t>(h));
}

std::string jpeg(uint16_t w, uint16_t h)
{
    // A segment's length counts its own two bytes: 16 = 2 + "JFIF\0" + 9 bytes.
    const std::string app0 = std::string("\xFF\xE0\x00\x10", 4) + std::string("JFIF", 4) + std::string(10, '\0');
    // JPEG stores the height before the width, high byte first. The segment's length says 17, but
    // the string stops after the component count, 8 bytes into it, which is enough to read the
    // size.
    const std::string sof0 = std::string("\xFF\xC0\x00\x11\x08", 5) + static_cast<char>(h >> 8) + static_cast<char>(h) +
                             static_cast<char>(w >> 8) + static_cast<char>(w) + std::string("\x03", 1);
    return std::string("\xFF\xD8", 2) + app0 + sof0;
}

// One row of an acceptance table: a file's bytes and whether the checks let it through.
struct Acceptance {
    const char* name;
    std::string bytes;
    bool acceptable;
};

// Uses EXPECT rather than ASSERT, so one wrong row does not hide the results of the rows after it.
void expectAcceptance(const std::vector<Acceptance>& cases)
{
    for (const Acceptance& c : cases)
        EXPECT_EQ(declaredSizeAcceptable(reinterpret_cast<const unsigned char*>(c.bytes.data()), c.bytes.size()),
                  c.acceptable)
            << c.name;
}

bool acceptable(const std::string& b)
{
    return declaredSizeAcceptable(reinterpret_cast<const unsigned char*>(b.data()), b.size());
}

}  // namespace

TEST(ImageHeader, DeclaredSizes)
{
    struct Case {
        const char* name;
        std::string bytes;
        bool known;
        long long w, h;
    };
    // The core header is the 12-byte kind with 16-bit sides, hence 14 + 12 = 26 as data offset and
    // 20 00 for a width of 32. The GIF's 40 01 is 0x0140 = 320. Cutting the PNG at 20 bytes keeps
    // the width and drops the height. The last JPEG segment claims 65535 bytes in a file of 6.
    const Case cases[] = {
        {"png", png(640, 480), true, 640, 480},
        {"bmp", bmp(800, 600), true, 800, 600},
        {"bmp stored top-down", bmp(800, -600), true, 800, 600},
        {"bmp core header", "BM" + le32(0) + le32(0) + le32(26) + le32(12) + std::string("\x20\x00\x10\x00", 4), true, 32, 16},
        {"gif", std::string("GIF89a\x40\x01\xF0\x00", 10), true, 320, 240},
        {"jpeg after an APP0 segment", jpeg(1024, 768), true, 1024, 768},
        {"png cut short", png(640, 480).substr(0, 20), false, 0, 0},
        {"jpeg without a frame header", std::string("\xFF\xD8\xFF\xDA\x00\x02", 6), false, 0, 0},
        {"jpeg whose segment runs past the end", std::string("\xFF\xD8\xFF\xE0\xFF\xFF", 6), false, 0, 0},
        {"unknown format", "P6 4 4 255\n", false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The explicit size matters because the strings hold zero bytes, so their end can't be
        // found from the data.
        auto size = declaredImageSize(reinterpret_cast<const unsigned char*>(c.bytes.data()), c.bytes.size());
        ASSERT_EQ(size.has_value(), c.known);
        if (size) {
            EXPECT_EQ(size->width, c.w);
            EXPECT_EQ(size->height, c.h);
        }
    }
}

TEST(ImageHeader, TheLimitRefusesOnlyHugeDeclarations)
{
    // PNGs with as much image data as the largest deflate ratio asks for: only the size decides.
    auto pngWithData = [](uint32_t w, uint32_t h) {
        // Four bytes a pixel and one filter byte a row, computed in 64 bits because of the ULL
        // factor. For 8192 × 8192 that is 32769 × 8192 = 268443648 bytes.
        const unsigned long long raw = (4ULL * w + 1) * h;
        // Deflate shrinks data by at most about 1032 to 1, so this is the least a real file could
        // hold; 8192 × 8192 gets 260120 bytes. The content is one repeated byte, as only its
        // length should count.
        const std::string data(static_cast<std::size_t>(raw / 1032 + 1), '\x78');
        return png(w, h) + be32(0) + be32(static_cast<uint32_t>(data.size())) + "IDAT" + data + be32(0) + be32(0) +
               "IEND" + be32(0xAE426082);
    };
    // 8192 × 8192 is 67108864 pixels, the largest area accepted here. For the stride, 16383 × 4 =
    // 65532 still fits in 16 bits while 16384 × 4 = 65536 does not. The overflowing sides would
    // multiply to 1 in 32-bit arithmetic and pass for a tiny picture. The PNM row has all of its 4
    // × 4 × 3 bytes, so missing data is not why it is refused. The short BMP ends inside its width
    // field.
    expectAcceptance({
        {"64 M pixels", pngWithData(8192, 8192), true},
        {"one row more", pngWithData(8192, 8193), false},
        {"16384 high", pngWithData(16, 16384), true},
        {"16385 high", pngWithData(16, 16385), false},
        // A surface's 16-bit stride holds no 32-bit row of 16384 pixels.
        {"16383 wide", pngWithData(16383, 16), true},
        {"16384 wide", pngWithData(16384, 16), false},
        {"sides that overflow", png(0xFFFFFFFF, 0xFFFFFFFF), false},
        {"negative bmp width", bmp(-4, 4), false},
        {"jpeg of 65535 x 65535", jpeg(65535, 65535), false},
        {"unknown format", "not an image", false},
        {"pnm, which has no check", "P6 4 4 255\n" + std::string(48, '\x10'), false},
        {"bmp header cut short", bmp(40, 40).substr(0, 21), false},
    });
}

namespace {

// A whole 1 × 1 GIF: header, screen of 1 × 1 with a two-colour table, one frame, trailer.
const std::string tiny_gif("GIF89a\x01\x00\x01\x00\x80\x00\x00\xFF\xFF\xFF\x00\x00\x00"
                           "\x2C\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02\x44\x01\x00\x3B",
                           35);

// Takes the string by value, so the sample passed in stays intact for other rows and calls can be
// nested. `at` must lie inside the string.
std::string withByte(std::string s, size_t at, char value)
{
    s[at] = value;
    return s;
}

}  // namespace

TEST(ImageHeader, PngChunksMustLieWholeInsideTheFile)
{
    // The checksums here and in the IDAT chunk are zero, and the first expectation below still
    // accepts the file: acceptance does not depend on them.
    const std::string head = png(4, 4) + be32(0);  // IHDR with its CRC
    const std::string iend = be32(0) + "IEND" + be32(0xAE426082);
    // Three bytes are plenty for this size: 4 × 4 pixels make 17 × 4 = 68 raw bytes, which need
    // only one byte at the ratio of 1032.
    const std::string idat = be32(3) + "IDAT" + "abc" + be32(0);
    EXPECT_TRUE(acceptable(head + idat + iend));
    EXPECT_FALSE(acceptable(head + idat));                                    // no IEND
    EXPECT_FALSE(acceptable(head + be32(0xA0000000) + "bKGD" + "xx" + iend));  // a chunk of gigabytes
    EXPECT_FALSE(acceptable(head + be32(100) + "IDAT" + "abc" + be32(0) + iend));
}

TEST(ImageHeader, GifBlocksAreWalkedToTheTrailer)
{
    expectAcceptance({
        {"whole", tiny_gif, true},
        {"without the trailer", tiny_gif.substr(0, 34), true},
        {"cut inside the frame's data", tiny_gif.substr(0, 31), false},
        {"cut inside the colour table", tiny_gif.substr(0, 15), false},
        {"frame wider than any surface", withByte(withByte(tiny_gif, 24, '\x05'), 25, '\xD7'), false},
        {"frame of width 0", withByte(tiny_gif, 24, '\0'), false},
        {"code size beyond 8", withByte(tiny_gif, 29, '\x0C'), false},
        {"unknown block", withByte(tiny_gif, 19, '\x55'), false},
        {"trailer before any frame", tiny_gif.substr(0, 19) + "\x3B", false},
        {"an extension before the frame",
         tiny_gif.substr(0, 19) + std::string("\x21\xF9\x04\x01\x00\x00\x00\x00", 8) + tiny_gif.substr(19), true},
        // The decoder reads the graphic control block before looking for the end of the blocks,
        // so an empty one makes it take the frame's own bytes for more blocks.
        {"a graphic control extension without its block",
         tiny_gif.substr(0, 19) + std::string("\x21\xF9\x00", 3) + tiny_gif.substr(19), false},
        {"a comment extension without a block",
         tiny_gif.substr(0, 19) + std::string("\x21\xFE\x00", 3) + tiny_gif.substr(19), true},
    });
}

namespace {

// Works on its own copy, like withByte, and overwrites the bytes at `at` and `at + 1`, so both
// must exist.
std::string withLittle16(std::string s, size_t at, unsigned value)
{
    putLittle16(s, at, value);
    return s;
}

}  // namespace

TEST(ImageHeader, DataMustHoldTheDeclaredPicture)
{
    // 26 bytes declaring a 6144 x 4608 frame with no coded data.
    const std::string empty_frame("GIF89a\x00\x18\x00\x12\x00\x00\x00"
                                  "\x2C\x00\x00\x00\x00\x00\x18\x00\x12\x00\x02\x00\x3B",
                                  24);
    // 26 + 4 + 4 + 20 = 54 bytes, matching the data offset that bmp() writes. A row of 40 pixels
    // takes 40 × 3 = 120 bytes, already a multiple of 4, so no padding is added and the picture
    // needs exactly 120 × 40 = 4800 bytes.
    const std::string bmp_rows = bmp(40, 40) + std::string("\x01\x00\x18\x00", 4) + std::string(4, '\0') +
                                 std::string(20, '\0');  // planes, 24 bits, uncoded, rest of the header
    const std::string scan_header("\xFF\xDA\x00\x08\x01\x01\x00\x00\x3F\x00", 10);
    // One component of 16 × 16 pixels. The height sits at offset 7 and the width at offset 9,
    // which the last row of the table below relies on.
    const std::string jpeg_head = std::string("\xFF\xD8", 2) +
                                  std::string("\xFF\xC0\x00\x0B\x08\x00\x10\x00\x10\x01\x01\x11\x00", 13);
    // Offset 30 of a BMP is its coding field. In the last row the little-endian helper writes into
    // big-endian fields, so 0x0010 is stored as 10 00 and read as 4096, and 0x0020 as 8192. That
    // picture has 1024 × 512 = 524288 blocks, at least 65536 bytes at one bit each, against the 8
    // supplied.
    expectAcceptance({
        {"gif frame with no coded data", empty_frame, false},
        {"bmp with every row", bmp_rows + std::string(120 * 40, '\x55'), true},
        {"bmp one byte short", bmp_rows + std::string(120 * 40 - 1, '\x55'), false},
        {"bmp run-length coded, ended at once", withLittle16(bmp_rows, 30, 1) + std::string("\x00\x01", 2), true},
        // 16 x 16 needs 4 blocks, one bit each at the least.
        {"jpeg with a scan", jpeg_head + scan_header + "\x12\x34\xFF\xD9", true},
        {"jpeg without scan data", jpeg_head + scan_header.substr(0, 4), false},
        {"jpeg of 8192 x 4096 from 8 bytes",
         withLittle16(withLittle16(jpeg_head, 7, 0x0010), 9, 0x0020) + scan_header + std::string(8, '\x55'), false},
    });
}

TEST(ImageHeader, PcxScanLinesMustFitTheDecodersRows)
{
    // Names the parameter's type so that the rows can pass a bare brace list; fields left out keep
    // their defaults, so `line` is then worked out from the width.
    auto pcx = [](PcxLayout layout) { return pcxFile(layout); };
    const std::string good = pcxFile();
    // Header offsets changed here: 1 version, 2 coding, 3 bits, 4 xmin, 8 xmax, 10 ymax, 66 bytes
    // per line. Padding to an even count is allowed: width 63 gives 64 bytes, and 100 one-bit
    // pixels need 13 bytes and get 14. Four bytes more than a width of 64 is already refused.
    // Cutting at 130 leaves two bytes after the 128-byte header.
    expectAcceptance({
        {"64 x 48, 256 colours", good, true},
        {"true colour", pcx({64, 48, 8, 3}), true},
        {"sixteen colours", pcx({64, 48, 1, 4}), true},
        {"odd width", pcx({63, 5, 8, 1}), true},
        // Each of these would make the decoder write past a row of its surface.
        {"bytes per line beyond the row", withLittle16(good, 66, 0x4000), false},
        {"bytes per line a little beyond", withLittle16(good, 66, 68), false},
        {"bit planes padded past the row", pcx({100, 4, 1, 4, 14}), true},
        {"bit planes longer than the row", pcx({100, 4, 1, 4, 26}), false},
        {"bytes per line below the width", withLittle16(good, 66, 32), false},
        {"xmax below xmin", withLittle16(good, 4, 100), false},
        {"unsupported depth", withByte(good, 3, 4), false},
        {"other version", withByte(good, 1, 3), false},
        {"unknown coding", withByte(good, 2, 2), false},
        {"header cut short", good.substr(0, 100), false},
        {"data cut short", good.substr(0, 130), false},
        {"65535 x 65535 from a few runs", withLittle16(withLittle16(good, 8, 0xFFFE), 10, 0xFFFE), false},
    });
    // The file stores the last coordinates, 63 and 47, so this also checks that one is added to
    // each.
    const auto size = declaredImageSize(reinterpret_cast<const unsigned char*>(good.data()), good.size());
    ASSERT_TRUE(size);
    EXPECT_EQ(size->width, 64);
    EXPECT_EQ(size->height, 48);
}

TEST(ImageHeader, XpmStringsMustHoldEveryDeclaredRow)
{
    const std::string good = xpmFile(16, 8);
    // Edits a copy, so `good` serves every row. `from` must occur in it: otherwise find returns
    // npos and replace throws std::out_of_range.
    auto replaced = [&](const std::string& from, const std::string& to) {
        std::string s = good;
        s.replace(s.find(from), from.size(), to);
        return s;
    };
    // Each row breaks one thing in an otherwise whole file. Renaming the colour '.' to '1' leaves
    // the '.' pixels without a colour. The last row removes only the closing brace, semicolon and
    // line break, so a file with every pixel row present is still refused when its array is not
    // closed.
    expectAcceptance({
        {"whole", good, true},
        {"one row", xpmFile(3, 1), true},
        {"fewer rows than declared", xpmFile(16, 8, 7), false},
        {"rows shorter than declared", replaced("\"16 8 2 1\"", "\"17 8 2 1\""), false},
        {"rows longer than declared", replaced("\"16 8 2 1\"", "\"15 8 2 1\""), false},
        {"more colours than given", replaced("\"16 8 2 1\"", "\"16 8 3 1\""), false},
        {"more characters a pixel than given", replaced("\"16 8 2 1\"", "\"16 8 2 9\""), false},
        {"colour line without a definition", replaced("\". c #000000\"", "\".\""), false},
        {"a pixel of no declared colour", replaced("\". c #000000\"", "\"1 c #000000\""), false},
        {"a zero side", replaced("\"16 8 2 1\"", "\"0 8 2 1\""), false},
        {"header values missing", replaced("\"16 8 2 1\"", "\"16 8\""), false},
        {"a negative value", replaced("\"16 8 2 1\"", "\"16 -8 2 1\""), false},
        {"a side of 20000", replaced("\"16 8 2 1\"", "\"20000 8 2 1\""), false},
        {"signature missing", good.substr(2), false},
        {"cut after the last row", good.substr(0, good.size() - 3), false},
    });
}
