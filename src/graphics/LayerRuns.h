// A layer image at full opacity, split row by row into runs of transparent, opaque and soft
// pixels, with each source colour already multiplied by its weight. A layer drawn again and
// again unchanged blends from these; the pictures are exactly those of the per-pixel blend.
// They can be made a few rows at a time, so that no one frame pays for a whole image.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "graphics/PixelBlend.h"

class LayerRuns {
public:
    // Runs for an image of w × h RGB565 pixels (`pitch` pixels a row) and its alpha plane (`w`
    // bytes a row); none when the image is empty or the runs would exceed the memory set aside.
    static std::unique_ptr<LayerRuns> make(const uint16_t* pixels, int pitch, const uint8_t* alpha, int w, int h);
    // Runs with no rows made yet, for an image of w × h; none as for make. The memory the whole
    // image may take is set aside now.
    static std::unique_ptr<LayerRuns> start(int w, int h);
    // Makes the next `rows` rows (at most to the last) of the image start() was given.
    void makeRows(const uint16_t* pixels, int pitch, const uint8_t* alpha, int rows);
    int rowsMade() const { return static_cast<int>(row_start.size()) - 1; }
    bool complete() const { return rowsMade() == height; }
    LayerRuns() = default;
    ~LayerRuns();
    LayerRuns(const LayerRuns&) = delete;
    LayerRuns& operator=(const LayerRuns&) = delete;

    // Columns [from, from + n) of image row `row` (whose pixels are `source`) blended onto d[0 .. n).
    void blendRow(uint16_t* d, const uint16_t* source, int row, int from, int n) const;
    // The same for `count` rows from image row `first`, the target and source rows `d_pitch` and
    // `source_pitch` pixels apart.
    void blendRows(uint16_t* d, int d_pitch, const uint16_t* source, int source_pitch, int first, int count, int from,
                   int n) const;
    // The same as blended onto black, whatever d held.
    void rowOverBlack(uint16_t* d, int row, int from, int n) const;

    // What all runs alive in the process hold, and what they may hold together.
    static size_t bytesInUse();
    static constexpr size_t BYTES_ALLOWED = size_t{32} << 20;

private:
    enum class Kind : uint8_t { Clear, Opaque, Soft };
    struct Run {
        uint32_t begin, length;
        uint32_t data;  // first pixel in opaque_over_black (opaque runs), first pair in soft_pairs (soft ones)
        uint32_t pairs;  // first pair in opaque_pairs (opaque runs)
        Kind kind;
    };
    static size_t boundOfBytes(int w, int h);
    void addRuns(const uint8_t* alpha, int w);
    void fillRow(const uint16_t* row, const uint8_t* row_alpha, int y);
    void blendCutRow(uint16_t* d, const uint16_t* source, int row, int from, int n) const;
    size_t bytes() const;

    std::vector<uint32_t> row_start;  // h + 1 indices into `runs`
    std::vector<Run> runs;            // opaque and soft ones; the pixels between them are clear
    std::vector<WeightedPair> opaque_pairs;  // pixel pairs of opaque runs, counted from each run's begin
    std::vector<uint16_t> opaque_over_black;
    std::vector<SoftPair> soft_pairs;  // pixel pairs of soft runs; an odd run's last has a clear second
    uint32_t opaque_pixels = 0, opaque_pair_count = 0, soft_pair_count = 0;
    int width = 0, height = 0;
    size_t counted_bytes = 0;
};
