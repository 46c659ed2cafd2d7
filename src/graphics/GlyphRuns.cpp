// Coverage runs of a glyph and the two row painters that use them: into a layer, which keeps
// coverage in its alpha, and onto a plain surface.
#include "graphics/GlyphRuns.h"

#include <algorithm>
#include <array>

namespace {

GlyphRuns::Kind kindOf(uint8_t coverage)
{
    return coverage == 0 ? GlyphRuns::Kind::Empty
                         : (coverage == 255 ? GlyphRuns::Kind::Full : GlyphRuns::Kind::Partial);
}

// Alpha b after a pixel of no coverage: 255 − ((255 × (255 − b)) >> 8), so it creeps up by one
// where the glyph's box passes, as the per-pixel formula has it.
const std::array<uint8_t, 256>& alphaUnderNoCoverage()
{
    static const std::array<uint8_t, 256> table = [] {
        std::array<uint8_t, 256> t{};
        for (int b = 0; b < 256; ++b)
            t[b] = static_cast<uint8_t>(255 - ((255 * (255 - b)) >> 8));
        return t;
    }();
    return table;
}

struct PlacedStroke {
    const GlyphRuns* runs;
    IntRect target;  // on the canvas, cut
    int ox, oy;      // what was cut on the left and top
    uint32_t spread;
};

std::optional<PlacedStroke> place(const GlyphStroke& stroke, const SDL_Rect* clip, const IntRect& bounds)
{
    PlacedStroke placed{stroke.runs,
                        {stroke.x, stroke.y, std::min(stroke.runs->width(), stroke.limit_w),
                         std::min(stroke.runs->height(), stroke.limit_h)},
                        0, 0,
                        spreadRGB565(rgb565(stroke.color[0], stroke.color[1], stroke.color[2]))};
    if (placed.target.w <= 0 || placed.target.h <= 0 ||
        !clipTarget(placed.target, clip, bounds, placed.ox, placed.oy))
        return std::nullopt;
    return placed;
}

// Glyph row `gy` of a stroke over canvas row `d` (d[x] under glyph column x), columns [from, to).
// `keeps_alpha`: a layer, blended with the weight coverage × 32 / new alpha; else coverage / 8.
template <bool keeps_alpha>
void paintRow(const PlacedStroke& p, int gy, uint16_t* d, uint8_t* a)
{
    const int from = p.ox, to = p.ox + p.target.w;
    const uint32_t spread = p.spread;
    const uint16_t color = packRGB565(spread);
    for (const GlyphRuns::Run& run : p.runs->row(gy)) {
        const int begin = std::max<int>(run.begin, from), end = std::min<int>(run.begin + run.length, to);
        if (begin >= end) {
            if (run.begin >= to)
                break;
            continue;
        }
        switch (run.kind) {
        case GlyphRuns::Kind::Empty:
            if constexpr (keeps_alpha) {
                const auto& creep = alphaUnderNoCoverage();
                for (int x = begin; x < end; ++x)
                    a[x] = creep[a[x]];
            }
            break;
        case GlyphRuns::Kind::Full:
            if constexpr (keeps_alpha) {
                std::fill(d + begin, d + end, color);
                std::fill(a + begin, a + end, uint8_t{255});
            } else {
                for (int x = begin; x < end; ++x)
                    d[x] = packRGB565(blendSpread(spreadRGB565(d[x]), spread, 255 >> 3));
            }
            break;
        case GlyphRuns::Kind::Partial: {
            const uint8_t* coverage = p.runs->coverage(run) - run.begin;
            for (int x = begin; x < end; ++x) {
                const uint32_t g = coverage[x];
                if constexpr (keeps_alpha) {
                    const uint32_t new_alpha = 255 - (((255 - g) * (255 - a[x])) >> 8);
                    d[x] = packRGB565(blendSpread(spreadRGB565(d[x]), spread, (g * 32) / new_alpha));
                    a[x] = static_cast<uint8_t>(new_alpha);
                } else {
                    d[x] = packRGB565(blendSpread(spreadRGB565(d[x]), spread, g >> 3));
                }
            }
            break;
        }
        }
    }
}

struct PlacedCanvas {
    GlyphCanvas* canvas;
    std::array<PlacedStroke, MOST_GLYPH_STROKES> strokes;
    int count = 0;
    std::span<const PlacedStroke> placed() const { return {strokes.data(), static_cast<size_t>(count)}; }
};

}  // namespace

GlyphRuns GlyphRuns::of(const SDL_Surface* glyph, bool rotate)
{
    GlyphRuns made;
    if (!glyph || !glyph->pixels || glyph->format->BytesPerPixel != 1 || glyph->w <= 0 || glyph->h <= 0)
        return made;
    const auto* pixels = static_cast<const uint8_t*>(glyph->pixels);
    made.width_ = rotate ? glyph->h : glyph->w;
    made.height_ = rotate ? glyph->w : glyph->h;
    made.row_start_.reserve(static_cast<size_t>(made.height_) + 1);
    made.partial_.reserve(static_cast<size_t>(made.width_) * made.height_);
    std::vector<uint8_t> turned_row(rotate ? static_cast<size_t>(made.width_) : 0);
    for (int y = 0; y < made.height_; ++y) {
        if (!rotate) {
            made.addRow(pixels + static_cast<ptrdiff_t>(y) * glyph->pitch);
            continue;
        }
        for (int x = 0; x < made.width_; ++x)
            turned_row[static_cast<size_t>(x)] = pixels[static_cast<ptrdiff_t>(glyph->h - 1 - x) * glyph->pitch + y];
        made.addRow(turned_row.data());
    }
    made.partial_.shrink_to_fit();
    return made;
}

void GlyphRuns::addRow(const uint8_t* coverage)
{
    for (int begin = 0; begin < width_;) {
        const Kind kind = kindOf(coverage[begin]);
        int end = begin + 1;
        while (end < width_ && kindOf(coverage[end]) == kind)
            ++end;
        Run run{static_cast<uint16_t>(begin), static_cast<uint16_t>(end - begin), 0, kind};
        if (kind == Kind::Partial) {
            run.coverage = static_cast<uint32_t>(partial_.size());
            partial_.insert(partial_.end(), coverage + begin, coverage + end);
        }
        runs_.push_back(run);
        begin = end;
    }
    row_start_.push_back(static_cast<uint32_t>(runs_.size()));
}

std::optional<GlyphCanvas> plainCanvas(SDL_Surface* surface)
{
    if (!surface || !surface->pixels || surface->format->BytesPerPixel != 2)
        return std::nullopt;
    return GlyphCanvas{static_cast<uint16_t*>(surface->pixels), surface->pitch / 2, nullptr, 0,
                       IntRect::ofSurface(surface)};
}

bool paintGlyphStrokes(std::span<const GlyphStroke> strokes, const SDL_Rect* clip, GlyphCanvas* layer,
                       GlyphCanvas* surface)
{
    std::array<PlacedCanvas, 2> canvases{PlacedCanvas{layer, {}}, PlacedCanvas{surface, {}}};
    strokes = strokes.first(std::min(strokes.size(), MOST_GLYPH_STROKES));
    int top = INT32_MAX, bottom = INT32_MIN;
    for (PlacedCanvas& placed : canvases) {
        if (!placed.canvas)
            continue;
        for (const GlyphStroke& stroke : strokes) {
            if (!stroke.runs || stroke.runs->height() == 0)
                continue;
            if (std::optional<PlacedStroke> p = place(stroke, clip, placed.canvas->bounds)) {
                placed.strokes[placed.count++] = *p;
                top = std::min(top, p->target.y);
                bottom = std::max(bottom, p->target.y + p->target.h);
            }
        }
    }
    // Row by row, so that each canvas row is fetched once for the shadow and the glyph; within
    // a row the strokes keep their order, which is all the picture depends on.
    for (int y = top; y < bottom; ++y) {
        for (const PlacedCanvas& placed : canvases) {
            for (const PlacedStroke& p : placed.placed()) {
                if (y < p.target.y || y >= p.target.y + p.target.h)
                    continue;
                const GlyphCanvas& c = *placed.canvas;
                const int shift = p.target.x - p.ox;  // canvas column of glyph column 0
                uint16_t* d = c.pixels + static_cast<ptrdiff_t>(y) * c.pitch + shift;
                const int gy = p.oy + (y - p.target.y);
                if (c.alpha)
                    paintRow<true>(p, gy, d, c.alpha + static_cast<ptrdiff_t>(y) * c.alpha_pitch + shift);
                else
                    paintRow<false>(p, gy, d, nullptr);
            }
        }
    }
    return canvases[0].count > 0;
}
