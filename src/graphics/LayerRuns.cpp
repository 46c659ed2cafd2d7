// Runs of one kind per image row and the blends that use them; AnimationInfo decides when a
// layer has them.
#include "graphics/LayerRuns.h"

#include <algorithm>
#include <array>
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
// black, as much as half a soft pair; a run may take one more pair for its odd pixel, and every
// other run of a row is at least SHORTEST_RUN long.
size_t LayerRuns::boundOfBytes(int w, int h)
{
    static_assert(sizeof(WeightedPair) / 2 + sizeof(uint16_t) >= sizeof(SoftPair) / 2);
    const size_t runs_a_row = 2 * static_cast<size_t>(w) / SHORTEST_RUN + 2;
    return static_cast<size_t>(w) * h * (sizeof(WeightedPair) / 2 + sizeof(uint16_t)) +
           static_cast<size_t>(h) *
               (runs_a_row * (sizeof(Run) + std::max(sizeof(WeightedPair), sizeof(SoftPair))) + sizeof(uint32_t));
}

std::unique_ptr<LayerRuns> LayerRuns::make(const uint16_t* pixels, int pitch, const uint8_t* alpha, int w, int h)
{
    if (!pixels || !alpha)
        return nullptr;
    std::unique_ptr<LayerRuns> made = start(w, h);
    if (made)
        made->makeRows(pixels, pitch, alpha, h);
    return made;
}

std::unique_ptr<LayerRuns> LayerRuns::start(int w, int h)
{
    if (w <= 0 || h <= 0)
        return nullptr;
    const size_t bound = boundOfBytes(w, h);
    if (bytes_in_use.load() + bound > BYTES_ALLOWED)
        return nullptr;
    auto made = std::make_unique<LayerRuns>();
    made->width = w;
    made->height = h;
    made->row_start.reserve(static_cast<size_t>(h) + 1);
    made->row_start.push_back(0);
    made->counted_bytes = bound;
    bytes_in_use += bound;
    return made;
}

// Each row's runs are found and filled while its bytes are still in the cache; the arrays grow
// as rows arrive and are cut to size once the last row is in.
void LayerRuns::makeRows(const uint16_t* pixels, int pitch, const uint8_t* alpha, int rows)
{
    const int end = std::min(height, rowsMade() + std::max(rows, 0));
    for (int y = rowsMade(); y < end; ++y) {
        const uint8_t* row_alpha = alpha + static_cast<size_t>(y) * width;
        addRuns(row_alpha, width);
        opaque_over_black.resize(opaque_pixels);
        opaque_pairs.resize(opaque_pair_count);
        soft_pairs.resize(soft_pair_count);
        row_start.push_back(static_cast<uint32_t>(runs.size()));
        fillRow(pixels + static_cast<size_t>(y) * pitch, row_alpha, y);
    }
    if (!complete())
        return;
    runs.shrink_to_fit();
    opaque_over_black.shrink_to_fit();
    opaque_pairs.shrink_to_fit();
    soft_pairs.shrink_to_fit();
    bytes_in_use -= counted_bytes;
    counted_bytes = bytes();
    bytes_in_use += counted_bytes;
}

LayerRuns::~LayerRuns()
{
    bytes_in_use -= counted_bytes;
}

size_t LayerRuns::bytesInUse()
{
    return bytes_in_use.load();
}

size_t LayerRuns::bytes() const
{
    return row_start.capacity() * sizeof(uint32_t) + runs.capacity() * sizeof(Run) +
           opaque_pairs.capacity() * sizeof(WeightedPair) + opaque_over_black.capacity() * sizeof(uint16_t) +
           soft_pairs.capacity() * sizeof(SoftPair);
}

// Stretches of one kind, the short ones made soft and neighbours of one kind joined; each run
// gets its place in the arrays of its kind.
void LayerRuns::addRuns(const uint8_t* alpha, int w)
{
    static const std::array<Kind, 256> kind_of = [] {
        std::array<Kind, 256> table{};
        for (int a = 0; a < 256; ++a) {
            const uint32_t weight = fullOpacityWeight(static_cast<uint8_t>(a));
            table[a] = weight == 0 ? Kind::Clear : (weight == OPAQUE_LAYER_WEIGHT ? Kind::Opaque : Kind::Soft);
        }
        return table;
    }();
    const size_t first = runs.size();
    for (int begin = 0; begin < w;) {
        const Kind kind = kind_of[alpha[begin]];
        int end = begin + 1;
        while (end < w && kind_of[alpha[end]] == kind)
            ++end;
        const Kind taken = kind != Kind::Soft && end - begin < SHORTEST_RUN ? Kind::Soft : kind;
        // Transparent runs are left out: what lies between two runs is transparent.
        const bool joins = runs.size() > first && runs.back().kind == taken &&
                           runs.back().begin + runs.back().length == static_cast<uint32_t>(begin);
        if (joins)
            runs.back().length += static_cast<uint32_t>(end - begin);
        else if (taken != Kind::Clear)
            runs.push_back({static_cast<uint32_t>(begin), static_cast<uint32_t>(end - begin), 0, 0, taken});
        begin = end;
    }
    // An opaque run of odd length leaves a pixel that goes alone; a soft neighbour takes it.
    auto adjacentSoft = [&](size_t left, size_t right) {
        return runs[left].begin + runs[left].length == runs[right].begin &&
               (runs[left].kind == Kind::Soft || runs[right].kind == Kind::Soft);
    };
    for (size_t r = first; r < runs.size(); ++r) {
        Run& run = runs[r];
        if (run.kind != Kind::Opaque || run.length % 2 == 0)
            continue;
        if (r + 1 < runs.size() && adjacentSoft(r, r + 1)) {
            --run.length;
            --runs[r + 1].begin;
            ++runs[r + 1].length;
        } else if (r > first && adjacentSoft(r - 1, r)) {
            ++run.begin;
            --run.length;
            ++runs[r - 1].length;
        }
    }
    for (size_t r = first; r < runs.size(); ++r) {
        Run& run = runs[r];
        if (run.kind == Kind::Opaque) {
            run.data = opaque_pixels;
            run.pairs = opaque_pair_count;
            opaque_pixels += run.length;
            opaque_pair_count += run.length / 2;
        } else if (run.kind == Kind::Soft) {
            run.data = soft_pair_count;
            soft_pair_count += (run.length + 1) / 2;
        }
    }
}

void LayerRuns::fillRow(const uint16_t* row, const uint8_t* row_alpha, int y)
{
    for (uint32_t r = row_start[y]; r < row_start[y + 1]; ++r) {
        const Run& run = runs[r];
        const uint16_t* source = row + run.begin;
        if (run.kind == Kind::Opaque) {
            // A pair over black is the weighted pair blended onto 0.
            uint16_t* over_black = &opaque_over_black[run.data];
            WeightedPair* pairs = &opaque_pairs[run.pairs];
            uint32_t i = 0;
            for (; i + 1 < run.length; i += 2) {
                pairs[i / 2] = weightedOpaquePair(source[i] | static_cast<uint32_t>(source[i + 1]) << 16);
                const uint32_t on_black = blendWeightedOpaquePair(0, pairs[i / 2]);
                std::memcpy(over_black + i, &on_black, sizeof on_black);
            }
            if (i < run.length)
                over_black[i] = blendRGB565(0, source[i], OPAQUE_LAYER_WEIGHT);
        } else if (run.kind == Kind::Soft) {
            const uint8_t* alpha = row_alpha + run.begin;
            for (uint32_t i = 0; i < run.length; i += 2) {
                const bool second = i + 1 < run.length;
                soft_pairs[run.data + i / 2] = softPair(source[i], fullOpacityWeight(alpha[i]), second ? source[i + 1] : 0,
                                                        second ? fullOpacityWeight(alpha[i + 1]) : 0);
            }
        }
    }
}

namespace {

// These are inlined: most runs are short, and a call would cost as much as a few of their pixels.
[[gnu::always_inline]] inline void blendOpaquePairs(uint16_t* d, const WeightedPair* pairs, int count)
{
    inFours(count, [&](int i) {
        uint32_t dst;
        std::memcpy(&dst, d + 2 * i, sizeof dst);
        dst = blendWeightedOpaquePair(dst, pairs[i]);
        std::memcpy(d + 2 * i, &dst, sizeof dst);
    });
}

// n pixels of a soft run from pixel `offset` (counted from the run's begin) onto d[0 .. n).
[[gnu::always_inline]] inline void blendSoft(uint16_t* d, const SoftPair* run_pairs, int offset, int n)
{
    blendPixelPairs(d, run_pairs, offset, n, [](uint32_t dst, const SoftPair& pair) { return blendSoftPair(dst, pair); });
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

void LayerRuns::blendRows(uint16_t* d, int d_pitch, const uint16_t* source, int source_pitch, int first, int count,
                          int from, int n) const
{
    if (from != 0 || n != width) {
        for (int j = 0; j < count; ++j, d += d_pitch, source += source_pitch)
            blendCutRow(d, source, first + j, from, n);
        return;
    }
    // With the whole row drawn no run is cut, and every opaque run starts on its first pair.
    for (int j = 0; j < count; ++j, d += d_pitch, source += source_pitch) {
        for (uint32_t r = row_start[first + j]; r < row_start[first + j + 1]; ++r) {
            const Run& run = runs[r];
            uint16_t* out = d + run.begin;
            const int length = static_cast<int>(run.length);
            if (run.kind == Kind::Soft) {
                blendSoft(out, &soft_pairs[run.data], 0, length);
                continue;
            }
            const int pairs = length / 2;
            blendOpaquePairs(out, &opaque_pairs[run.pairs], pairs);
            if (length % 2 != 0)
                out[2 * pairs] = blendRGB565(out[2 * pairs], source[run.begin + 2 * pairs], OPAQUE_LAYER_WEIGHT);
        }
    }
}

void LayerRuns::blendRow(uint16_t* d, const uint16_t* source, int row, int from, int n) const
{
    blendRows(d, 0, source, 0, row, 1, from, n);
}

void LayerRuns::blendCutRow(uint16_t* d, const uint16_t* source, int row, int from, int n) const
{
    forRunsIn(row_start, runs, row, from, from + n, [&](const Run& run, int first, int last) {
        uint16_t* out = d + (first - from);
        const int offset = first - static_cast<int>(run.begin);
        if (run.kind == Kind::Soft) {
            blendSoft(out, &soft_pairs[run.data], offset, last - first);
            return;
        }
        // Pairs count from the run's begin; a pixel left over at either end goes alone.
        int x = first;
        if (offset % 2 != 0) {
            *out = blendRGB565(*out, source[x], OPAQUE_LAYER_WEIGHT);
            ++out;
            ++x;
        }
        const int pairs = (last - x) / 2;
        blendOpaquePairs(out, opaque_pairs.data() + run.pairs + (x - static_cast<int>(run.begin)) / 2, pairs);
        x += 2 * pairs;
        if (x < last)
            out[2 * pairs] = blendRGB565(out[2 * pairs], source[x], OPAQUE_LAYER_WEIGHT);
    });
}

void LayerRuns::rowOverBlack(uint16_t* d, int row, int from, int n) const
{
    int cleared_to = from;  // d is written up to this column
    auto clearTo = [&](int column) {
        std::fill(d + (cleared_to - from), d + (column - from), uint16_t{0});
    };
    forRunsIn(row_start, runs, row, from, from + n, [&](const Run& run, int first, int last) {
        clearTo(first);
        cleared_to = last;
        uint16_t* out = d + (first - from);
        const int offset = first - static_cast<int>(run.begin);
        if (run.kind == Kind::Opaque) {
            std::memcpy(out, &opaque_over_black[run.data + offset], static_cast<size_t>(last - first) * sizeof(uint16_t));
        } else {
            std::fill(out, out + (last - first), uint16_t{0});
            blendSoft(out, &soft_pairs[run.data], offset, last - first);
        }
    });
    clearTo(from + n);
}
