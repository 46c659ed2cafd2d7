// Runs of one kind per image row and the blends that use them; AnimationInfo decides when a
// layer has them.
#include "graphics/LayerRuns.h"

#include <algorithm>
#include <atomic>
#include <cstring>

namespace {

std::atomic<size_t> bytes_in_use{0};

// Shorter stretches of clear or opaque pixels go with the soft pixels around them, so that a
// dithered image does not become one run a pixel.
constexpr int SHORTEST_RUN = 4;

uint32_t fullOpacityWeight(uint8_t alpha)
{
    return layerWeight(alpha, 256);
}


}  // namespace

// At most what an image's runs take: an opaque pixel costs half a pair and its colour over
// black, more than a soft one, and every other run of a row is at least SHORTEST_RUN long.
size_t LayerRuns::boundOfBytes(int w, int h)
{
    const size_t runs_a_row = 2 * static_cast<size_t>(w) / SHORTEST_RUN + 2;
    return static_cast<size_t>(w) * h * (sizeof(WeightedPair) / 2 + sizeof(uint16_t)) +
           static_cast<size_t>(h) * (runs_a_row * (sizeof(Run) + sizeof(WeightedPair)) + sizeof(uint32_t));
}

std::unique_ptr<LayerRuns> LayerRuns::make(const uint16_t* pixels, int pitch, const uint8_t* alpha, int w, int h)
{
    if (!pixels || !alpha || w <= 0 || h <= 0)
        return nullptr;
    if (bytes_in_use.load() + boundOfBytes(w, h) > BYTES_ALLOWED)
        return nullptr;
    auto made = std::make_unique<LayerRuns>();
    made->row_start.reserve(static_cast<size_t>(h) + 1);
    for (int y = 0; y < h; ++y) {
        made->row_start.push_back(static_cast<uint32_t>(made->runs.size()));
        made->addRow(pixels + static_cast<size_t>(y) * pitch, alpha + static_cast<size_t>(y) * w, w);
    }
    made->row_start.push_back(static_cast<uint32_t>(made->runs.size()));
    made->shrink();
    made->counted_bytes = made->bytes();
    bytes_in_use += made->counted_bytes;
    return made;
}

LayerRuns::~LayerRuns()
{
    bytes_in_use -= counted_bytes;
}

size_t LayerRuns::bytesInUse()
{
    return bytes_in_use.load();
}

void LayerRuns::shrink()
{
    runs.shrink_to_fit();
    opaque_pairs.shrink_to_fit();
    opaque_over_black.shrink_to_fit();
    soft_weighted.shrink_to_fit();
    soft_keep.shrink_to_fit();
}

size_t LayerRuns::bytes() const
{
    return row_start.capacity() * sizeof(uint32_t) + runs.capacity() * sizeof(Run) +
           opaque_pairs.capacity() * sizeof(WeightedPair) + opaque_over_black.capacity() * sizeof(uint16_t) +
           soft_weighted.capacity() * sizeof(uint32_t) + soft_keep.capacity();
}

void LayerRuns::addRow(const uint16_t* pixels, const uint8_t* alpha, int w)
{
    auto kindAt = [&](int x) {
        const uint32_t weight = fullOpacityWeight(alpha[x]);
        return weight == 0 ? Kind::Clear : (weight == OPAQUE_LAYER_WEIGHT ? Kind::Opaque : Kind::Soft);
    };
    // Stretches of one kind, the short ones made soft, then neighbours of one kind joined.
    int begin = 0;
    Kind pending = Kind::Soft;
    int pending_begin = -1;
    while (begin < w) {
        const Kind kind = kindAt(begin);
        int end = begin + 1;
        while (end < w && kindAt(end) == kind)
            ++end;
        const Kind taken = kind != Kind::Soft && end - begin < SHORTEST_RUN ? Kind::Soft : kind;
        if (pending_begin >= 0 && taken != pending) {
            addRun(pixels, alpha, pending, pending_begin, begin);
            pending_begin = -1;
        }
        if (pending_begin < 0) {
            pending = taken;
            pending_begin = begin;
        }
        begin = end;
    }
    if (pending_begin >= 0)
        addRun(pixels, alpha, pending, pending_begin, w);
}

void LayerRuns::addRun(const uint16_t* pixels, const uint8_t* alpha, Kind kind, int begin, int end)
{
    Run run{static_cast<uint32_t>(begin), static_cast<uint32_t>(end - begin), 0, 0, kind};
    if (kind == Kind::Opaque) {
        run.data = static_cast<uint32_t>(opaque_over_black.size());
        run.pairs = static_cast<uint32_t>(opaque_pairs.size());
        for (int x = begin; x < end; ++x)
            opaque_over_black.push_back(blendRGB565(0, pixels[x], OPAQUE_LAYER_WEIGHT));
        for (int x = begin; x + 1 < end; x += 2)
            opaque_pairs.push_back(weightedOpaquePair(pixels[x] | static_cast<uint32_t>(pixels[x + 1]) << 16));
    } else if (kind == Kind::Soft) {
        run.data = static_cast<uint32_t>(soft_keep.size());
        for (int x = begin; x < end; ++x) {
            const uint32_t weight = fullOpacityWeight(alpha[x]);
            soft_weighted.push_back(weightedSpread(pixels[x], weight));
            soft_keep.push_back(static_cast<uint8_t>(32 - weight));
        }
    }
    runs.push_back(run);
}

namespace {

// Two at a time: the handheld's compiler does not unroll, and the loop's own count and branch
// would otherwise cost a fifth of each step.
void blendOpaquePairs(uint16_t* d, const WeightedPair* pairs, int count)
{
    auto blendAt = [&](int i) {
        uint32_t dst;
        std::memcpy(&dst, d + 2 * i, sizeof dst);
        dst = blendWeightedOpaquePair(dst, pairs[i]);
        std::memcpy(d + 2 * i, &dst, sizeof dst);
    };
    int i = 0;
    for (; i + 2 <= count; i += 2) {
        blendAt(i);
        blendAt(i + 1);
    }
    if (i < count)
        blendAt(i);
}

void blendSoft(uint16_t* d, const uint32_t* weighted, const uint8_t* keep, int n)
{
    int i = 0;
    for (; i + 2 <= n; i += 2) {
        d[i] = blendWeightedRGB565(d[i], weighted[i], keep[i]);
        d[i + 1] = blendWeightedRGB565(d[i + 1], weighted[i + 1], keep[i + 1]);
    }
    if (i < n)
        d[i] = blendWeightedRGB565(d[i], weighted[i], keep[i]);
}

void softOverBlack(uint16_t* d, const uint32_t* weighted, int n)
{
    for (int i = 0; i < n; ++i)
        d[i] = packRGB565((weighted[i] >> 5) & RGB565_SPREAD_MASK);
}

// Runs of row `row` that meet columns [from, to), each cut to them: visit(run, first, last).
template <typename Visit>
void forRunsIn(const std::vector<uint32_t>& row_start, const auto& runs, int row, int from, int to, Visit visit)
{
    for (uint32_t r = row_start[row]; r < row_start[row + 1]; ++r) {
        const auto& run = runs[r];
        const int begin = static_cast<int>(run.begin), end = begin + static_cast<int>(run.length);
        if (end <= from)
            continue;
        if (begin >= to)
            break;
        visit(run, std::max(begin, from), std::min(end, to));
    }
}

}  // namespace

void LayerRuns::blendRow(uint16_t* d, const uint16_t* source, int row, int from, int n) const
{
    forRunsIn(row_start, runs, row, from, from + n, [&](const Run& run, int first, int last) {
        uint16_t* out = d + (first - from);
        const int offset = first - static_cast<int>(run.begin);
        switch (run.kind) {
        case Kind::Clear:
            break;
        case Kind::Opaque: {
            // Pairs count from the run's begin; a pixel left over at either end goes alone.
            int x = first;
            if (offset % 2 != 0) {
                *out = blendRGB565(*out, source[x], OPAQUE_LAYER_WEIGHT);
                ++out;
                ++x;
            }
            const int pairs = (last - x) / 2;
            blendOpaquePairs(out, &opaque_pairs[run.pairs + (x - static_cast<int>(run.begin)) / 2], pairs);
            x += 2 * pairs;
            if (x < last)
                out[2 * pairs] = blendRGB565(out[2 * pairs], source[x], OPAQUE_LAYER_WEIGHT);
            break;
        }
        case Kind::Soft:
            blendSoft(out, &soft_weighted[run.data + offset], &soft_keep[run.data + offset], last - first);
            break;
        }
    });
}

void LayerRuns::rowOverBlack(uint16_t* d, int row, int from, int n) const
{
    forRunsIn(row_start, runs, row, from, from + n, [&](const Run& run, int first, int last) {
        uint16_t* out = d + (first - from);
        const int offset = first - static_cast<int>(run.begin);
        switch (run.kind) {
        case Kind::Clear:
            std::fill(out, out + (last - first), uint16_t{0});
            break;
        case Kind::Opaque:
            std::memcpy(out, &opaque_over_black[run.data + offset], static_cast<size_t>(last - first) * sizeof(uint16_t));
            break;
        case Kind::Soft:
            softOverBlack(out, &soft_weighted[run.data + offset], last - first);
            break;
        }
    });
}
