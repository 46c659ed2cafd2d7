// The sizes image headers declare, and the limit applied before decoding.
#include <gtest/gtest.h>

#include <string>

#include "graphics/ImageHeader.h"

namespace {

std::string be32(uint32_t v)
{
    return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8), static_cast<char>(v)};
}

std::string le32(uint32_t v)
{
    return {static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16), static_cast<char>(v >> 24)};
}

std::string png(uint32_t w, uint32_t h)
{
    return std::string("\x89PNG\r\n\x1A\n", 8) + be32(13) + "IHDR" + be32(w) + be32(h) + std::string("\x08\x06\0\0\0", 5);
}

std::string bmp(int32_t w, int32_t h)
{
    return "BM" + le32(0) + le32(0) + le32(54) + le32(40) + le32(static_cast<uint32_t>(w)) + le32(static_cast<uint32_t>(h));
}

std::string jpeg(uint16_t w, uint16_t h)
{
    // A segment's length counts its own two bytes: 16 = 2 + "JFIF\0" + 9 bytes.
    const std::string app0 = std::string("\xFF\xE0\x00\x10", 4) + std::string("JFIF", 4) + std::string(10, '\0');
    const std::string sof0 = std::string("\xFF\xC0\x00\x11\x08", 5) + static_cast<char>(h >> 8) + static_cast<char>(h) +
                             static_cast<char>(w >> 8) + static_cast<char>(w) + std::string("\x03", 1);
    return std::string("\xFF\xD8", 2) + app0 + sof0;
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
    auto acceptable = [](const std::string& b) {
        return declaredSizeAcceptable(reinterpret_cast<const unsigned char*>(b.data()), b.size());
    };
    const std::string iend = be32(0) + "IEND" + be32(0xAE426082);
    EXPECT_TRUE(acceptable(png(8192, 4096) + be32(0) + iend));
    EXPECT_FALSE(acceptable(png(8192, 4097) + be32(0) + iend));
    EXPECT_FALSE(acceptable(png(0xFFFFFFFF, 0xFFFFFFFF)));
    EXPECT_FALSE(acceptable(bmp(-4, 4)));
    EXPECT_FALSE(acceptable(jpeg(65535, 65535)));
    EXPECT_TRUE(acceptable("not an image"));
    EXPECT_FALSE(acceptable(bmp(40, 40).substr(0, 21)));  // a BMP header cut short
}

namespace {

// A whole 1 × 1 GIF: header, screen of 1 × 1 with a two-colour table, one frame, trailer.
const std::string tiny_gif("GIF89a\x01\x00\x01\x00\x80\x00\x00\xFF\xFF\xFF\x00\x00\x00"
                           "\x2C\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02\x44\x01\x00\x3B",
                           35);

std::string withByte(std::string s, size_t at, char value)
{
    s[at] = value;
    return s;
}

}  // namespace

TEST(ImageHeader, PngChunksMustLieWholeInsideTheFile)
{
    auto acceptable = [](const std::string& b) {
        return declaredSizeAcceptable(reinterpret_cast<const unsigned char*>(b.data()), b.size());
    };
    const std::string head = png(4, 4) + be32(0);  // IHDR with its CRC
    const std::string iend = be32(0) + "IEND" + be32(0xAE426082);
    const std::string idat = be32(3) + "IDAT" + "abc" + be32(0);
    EXPECT_TRUE(acceptable(head + idat + iend));
    EXPECT_FALSE(acceptable(head + idat));                                    // no IEND
    EXPECT_FALSE(acceptable(head + be32(0xA0000000) + "bKGD" + "xx" + iend));  // a chunk of gigabytes
    EXPECT_FALSE(acceptable(head + be32(100) + "IDAT" + "abc" + be32(0) + iend));
}

TEST(ImageHeader, GifBlocksAreWalkedToTheTrailer)
{
    struct Case {
        const char* name;
        std::string bytes;
        bool sound;
    };
    const Case cases[] = {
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
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(declaredSizeAcceptable(reinterpret_cast<const unsigned char*>(c.bytes.data()), c.bytes.size()), c.sound);
    }
}
