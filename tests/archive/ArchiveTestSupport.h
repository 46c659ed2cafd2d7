// Fixtures for the archive tests: generated pictures and data, a BMP built independently of the
// decoder, and reading a resource the way the engine does (exactly getFileLength bytes).
#pragma once

#include <gtest/gtest.h>

#include <bzlib.h>

#include <random>
#include <string>
#include <vector>

#include "archive/BaseReader.h"

using Bytes = std::vector<unsigned char>;

inline Bytes toBytes(std::string_view text)
{
    return Bytes(text.begin(), text.end());
}

inline std::string toString(const Bytes& bytes)
{
    return std::string(bytes.begin(), bytes.end());
}

// Pixels (blue, green, red, rows from the top) mixing flat areas, gradients and noise, so that
// every SPB step width is used.
inline Bytes generatedPicture(unsigned width, unsigned height, unsigned seed)
{
    std::mt19937 random(seed);
    Bytes pixels(static_cast<std::size_t>(width) * height * 3);
    for (unsigned y = 0; y < height; ++y)
        for (unsigned x = 0; x < width; ++x)
            for (unsigned c = 0; c < 3; ++c) {
                unsigned char value;
                switch ((x / 4 + y / 3 + c) % 4) {
                case 0: value = 0x80; break;
                case 1: value = static_cast<unsigned char>(x * 7 + y * 3 + c * 50); break;
                case 2: value = static_cast<unsigned char>(random() & 0x0F) + 100; break;
                default: value = static_cast<unsigned char>(random()); break;
                }
                pixels[(static_cast<std::size_t>(y) * width + x) * 3 + c] = value;
            }
    return pixels;
}

// The 24-bit BMP file of the pixels, written out here field by field.
inline Bytes referenceBmp(unsigned width, unsigned height, const Bytes& pixels)
{
    const unsigned row = (3 * width + 3) / 4 * 4;
    const unsigned total = 54 + row * height;
    Bytes bmp(total, 0);
    auto put32 = [&](std::size_t at, unsigned value) {
        for (int i = 0; i < 4; ++i)
            bmp[at + i] = static_cast<unsigned char>(value >> (8 * i));
    };
    bmp[0] = 'B';
    bmp[1] = 'M';
    put32(2, total);
    put32(10, 54);
    put32(14, 40);
    put32(18, width);
    put32(22, height);
    bmp[26] = 1;
    bmp[28] = 24;
    put32(34, row * height);
    for (unsigned y = 0; y < height; ++y)
        for (unsigned x = 0; x < width * 3; ++x)
            bmp[54 + (height - 1 - y) * row + x] = pixels[y * width * 3 + x];
    return bmp;
}

// Text-like data: words from a small vocabulary, so that the codings find repeats.
inline Bytes generatedText(std::size_t size, unsigned seed)
{
    static const char* const words[] = {"the ", "window ", "rain ", "she ", "said ", "nothing ", "and ",
                                        "looked ", "away. ", "\r\n", "@", "tomorrow ", "perhaps ", "light "};
    std::mt19937 random(seed);
    Bytes data;
    while (data.size() < size) {
        const char* word = words[random() % (sizeof(words) / sizeof(words[0]))];
        data.insert(data.end(), word, word + std::char_traits<char>::length(word));
    }
    data.resize(size);
    return data;
}

inline Bytes randomBytes(std::size_t size, unsigned seed)
{
    std::mt19937 random(seed);
    Bytes data(size);
    for (unsigned char& byte : data)
        byte = static_cast<unsigned char>(random());
    return data;
}

// An NBZ stream: the big-endian decoded length, then bzip2 data (made here with the library's
// buffer interface, independently of the reader's encoder).
inline Bytes nbzStream(const Bytes& data, unsigned prefix_length)
{
    unsigned size = static_cast<unsigned>(data.size() * 1.01 + 600);
    Bytes out(4 + size);
    out[0] = static_cast<unsigned char>(prefix_length >> 24);
    out[1] = static_cast<unsigned char>(prefix_length >> 16);
    out[2] = static_cast<unsigned char>(prefix_length >> 8);
    out[3] = static_cast<unsigned char>(prefix_length);
    int result = BZ2_bzBuffToBuffCompress(reinterpret_cast<char*>(out.data() + 4), &size,
                                          const_cast<char*>(reinterpret_cast<const char*>(data.data())),
                                          static_cast<unsigned>(data.size()), 9, 0, 30);
    EXPECT_EQ(result, BZ_OK);
    out.resize(4 + size);
    return out;
}

inline Bytes nbzStream(const Bytes& data)
{
    return nbzStream(data, static_cast<unsigned>(data.size()));
}

// Reads a resource as the engine does: a buffer of exactly getFileLength bytes, which getFile must
// never overrun (the sanitizer build catches a write past it); returns the bytes delivered.
inline Bytes readResource(BaseReader& reader, std::string_view name, int* location = nullptr)
{
    const unsigned length = reader.getFileLength(name);
    if (length == 0)
        return {};
    Bytes buffer(length);
    unsigned got = reader.getFile(name, buffer.data(), location);
    EXPECT_LE(got, length) << name;
    buffer.resize(std::min(got, length));
    return buffer;
}

// A key table and its inverse: reading maps a file byte b to table[b], so files are written with
// the inverse.
inline KeyTable scrambledKeyTable()
{
    KeyTable table;
    for (int i = 0; i < 256; ++i)
        table[i] = static_cast<unsigned char>((i * 167 + 13) & 0xFF);
    return table;
}

inline Bytes scrambleFor(const KeyTable& table, const Bytes& plain)
{
    KeyTable inverse;
    for (int i = 0; i < 256; ++i)
        inverse[table[i]] = static_cast<unsigned char>(i);
    Bytes out(plain.size());
    for (std::size_t i = 0; i < plain.size(); ++i)
        out[i] = inverse[plain[i]];
    return out;
}
