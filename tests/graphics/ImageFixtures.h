// Small image files of the less common formats, written byte by byte: PCX (run-length coded,
// 8-bit with a palette, 24-bit in three planes, or 16 colours in four bit planes) and XPM.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

struct PcxLayout {
    int width = 64, height = 48;
    int bits = 8, planes = 1;  // 8/1 paletted, 8/3 true colour, 1/4 sixteen colours
    int line = -1;             // bytes per plane line; -1: the width rounded up to an even count
};

inline void putLittle16(std::string& out, std::size_t at, unsigned value)
{
    out[at] = static_cast<char>(value & 0xFF);
    out[at + 1] = static_cast<char>(value >> 8);
}

// Every plane line's byte at x is `value(x, y, plane)`.
inline std::string pcxFile(const PcxLayout& layout, const std::function<uint8_t(int, int, int)>& value)
{
    const int line = layout.line >= 0 ? layout.line : ((layout.width * layout.bits + 7) / 8 + 1) & ~1;
    std::string out(128, '\0');
    out[0] = 10;
    out[1] = 5;
    out[2] = 1;
    out[3] = static_cast<char>(layout.bits);
    putLittle16(out, 8, static_cast<unsigned>(layout.width - 1));
    putLittle16(out, 10, static_cast<unsigned>(layout.height - 1));
    putLittle16(out, 12, 72);
    putLittle16(out, 14, 72);
    for (int i = 0; i < 48; ++i)  // the 16-colour map
        out[16 + i] = static_cast<char>(i * 5);
    out[65] = static_cast<char>(layout.planes);
    putLittle16(out, 66, static_cast<unsigned>(line));
    putLittle16(out, 68, 1);
    for (int y = 0; y < layout.height; ++y) {
        std::string scan;
        for (int plane = 0; plane < layout.planes; ++plane)
            for (int x = 0; x < line; ++x)
                scan += static_cast<char>(value(x, y, plane));
        for (std::size_t i = 0; i < scan.size();) {
            std::size_t run = 1;
            while (i + run < scan.size() && run < 63 && scan[i + run] == scan[i])
                ++run;
            if (run > 1 || (static_cast<uint8_t>(scan[i]) & 0xC0) == 0xC0)
                out += static_cast<char>(0xC0 | run);
            out += scan[i];
            i += run;
        }
    }
    if (layout.bits == 8 && layout.planes == 1) {
        out += '\x0C';
        for (int i = 0; i < 256; ++i)
            out += std::string{static_cast<char>(i), static_cast<char>(255 - i), static_cast<char>(i / 2)};
    }
    return out;
}

inline std::string pcxFile(const PcxLayout& layout = {})
{
    return pcxFile(layout, [](int x, int y, int plane) { return static_cast<uint8_t>(x * 3 + y * 7 + plane * 50); });
}

// A w × h XPM with two colours, '.' black and '#' white, in a checkerboard; `rows` cuts the pixel
// rows written (-1: all of them).
inline std::string xpmFile(int w, int h, int rows = -1)
{
    std::string out = "/* XPM */\nstatic char * picture_xpm[] = {\n\"" + std::to_string(w) + " " + std::to_string(h) +
                      " 2 1\",\n\". c #000000\",\n\"# c #FFFFFF\",\n";
    for (int y = 0; y < (rows < 0 ? h : rows); ++y) {
        out += '"';
        for (int x = 0; x < w; ++x)
            out += (x + y) % 2 ? '#' : '.';
        out += y + 1 < h ? "\",\n" : "\"};\n";
    }
    return out;
}
