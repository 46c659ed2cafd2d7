// The states the player can roll back to: one encoded save point per page begun, newest last,
// bounded by a page count and a byte total so a long session cannot grow without end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <vector>

class RollbackHistory {
public:
    static constexpr size_t MAX_PAGES = 100;
    static constexpr size_t MAX_BYTES = 32u << 20;

    explicit RollbackHistory(size_t max_pages = MAX_PAGES, size_t max_bytes = MAX_BYTES)
        : max_pages_(max_pages), max_bytes_(max_bytes)
    {
    }

    // Keeps the state of the page just begun; the oldest go when a limit is passed. A state larger
    // than the byte limit on its own is not kept, and nothing older can be reached past it.
    void record(const uint8_t* bytes, size_t length);
    // The state `back` pages before the newest (0: the newest itself), taken off with every newer
    // one; none when the history is not that deep. The page returned to records
    // itself again when it begins.
    std::optional<std::vector<uint8_t>> stepBack(size_t back);
    void clear();

    size_t pages() const { return states_.size(); }
    size_t bytes() const { return bytes_; }

private:
    size_t max_pages_, max_bytes_;
    std::deque<std::vector<uint8_t>> states_;
    size_t bytes_ = 0;
};
