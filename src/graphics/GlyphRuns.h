// A glyph's 8-bit coverage kept as rows of runs (no coverage, full coverage, partial), plain or
// turned, and the painting of a glyph and its shadow from them into a layer and a surface at once.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "graphics/Clip.h"
#include "graphics/PixelBlend.h"

class GlyphRuns {
public:
    enum class Kind : uint8_t { Empty, Full, Partial };
    struct Run {
        uint16_t begin, length;
        uint32_t coverage;  // first byte in `partial` (partial runs)
        Kind kind;
    };

    // The runs of an 8-bit coverage surface, turned 90° clockwise when `rotate` (the turned
    // glyph's row y is the surface's column y read upwards); empty for any other surface.
    static GlyphRuns of(const SDL_Surface* glyph, bool rotate);

    int width() const { return width_; }
    int height() const { return height_; }
    std::span<const Run> row(int y) const
    {
        return {runs_.data() + row_start_[y], runs_.data() + row_start_[y + 1]};
    }
    const uint8_t* coverage(const Run& run) const { return partial_.data() + run.coverage; }

private:
    void addRow(const uint8_t* coverage);  // width_ bytes

    int width_ = 0, height_ = 0;
    std::vector<uint32_t> row_start_{0};
    std::vector<Run> runs_;
    std::vector<uint8_t> partial_;
};

// Where glyphs land: RGB565 rows and, for a layer, the alpha plane beside them. Glyph position
// (x, y) is pixel (x, y) of `pixels`; `bounds` is what may be painted.
struct GlyphCanvas {
    uint16_t* pixels = nullptr;
    int pitch = 0;             // pixels a row
    uint8_t* alpha = nullptr;  // none on a plain surface
    int alpha_pitch = 0;
    IntRect bounds;
};

// A 16-bit surface as a canvas without alpha (the caller keeps it locked while painting); none
// for another depth.
std::optional<GlyphCanvas> plainCanvas(SDL_Surface* surface);

// One glyph in one colour with its top-left corner at (x, y); `limit` (w, h) cuts it further.
struct GlyphStroke {
    const GlyphRuns* runs = nullptr;
    int x = 0, y = 0;
    ColorRGB color{0, 0, 0};
    int limit_w = 0xFFFF, limit_h = 0xFFFF;
};

constexpr size_t MOST_GLYPH_STROKES = 4;

// Paints the strokes (the first MOST_GLYPH_STROKES) in order, row by row, onto each canvas given (layer and/or surface), cut to
// `clip` when given. A layer keeps the coverage in its alpha plane; a plain surface is blended
// by coverage / 8. Returns whether anything landed on `layer`.
bool paintGlyphStrokes(std::span<const GlyphStroke> strokes, const SDL_Rect* clip, GlyphCanvas* layer,
                       GlyphCanvas* surface);
