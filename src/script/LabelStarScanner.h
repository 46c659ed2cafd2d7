// The one pass over the script bytes that the label index needs: it counts line ends and notes
// every star that starts a line, with its line number. It runs as the bytes arrive, block by block.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct LabelStar {
    uint32_t offset;  // of the '*' from the buffer start
    int32_t line;     // 0-based
};

class LabelStarScanner {
public:
    // Scans on from where the last call stopped to `end` bytes from `begin`. The bytes already
    // scanned must still stand as they were; the buffer itself may have moved.
    void scanTo(const char* begin, size_t end);

    // Sets aside room for the stars of a script of `bytes`, so that the list is not copied as it
    // grows; what a script with fewer labels does not reach is never touched.
    void reserveFor(size_t bytes) { stars_.reserve(bytes / BYTES_PER_LABEL_SET_ASIDE); }
    size_t scanned() const { return scanned_; }
    // The offset of the first carriage return scanned, or NO_CARRIAGE_RETURN.
    size_t firstCarriageReturn() const { return first_carriage_return_; }
    static constexpr size_t NO_CARRIAGE_RETURN = SIZE_MAX;
    // Forgets everything from `offset` on, as if the scan had stopped there.
    void rewindTo(const char* begin, size_t offset);
    int lines() const { return lines_; }
    const std::vector<LabelStar>& stars() const { return stars_; }

private:
    static constexpr size_t BYTES_PER_LABEL_SET_ASIDE = 64;
    void noteIfLineStart(const char* begin, const char* star, int line);
    void noteCarriageReturn(size_t offset);
    void scanBlocks(const char* begin, const char*& p, const char* end);

    size_t scanned_ = 0;
    size_t first_carriage_return_ = NO_CARRIAGE_RETURN;
    int lines_ = 0;
    std::vector<LabelStar> stars_;
};
