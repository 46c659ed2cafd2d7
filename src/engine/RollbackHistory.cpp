// The bounded list of rollback states.
#include "engine/RollbackHistory.h"

void RollbackHistory::record(const uint8_t* bytes, size_t length)
{
    if (length > max_bytes_) {
        clear();
        return;
    }
    states_.emplace_back(bytes, bytes + length);
    bytes_ += length;
    while (states_.size() > max_pages_ || bytes_ > max_bytes_) {
        bytes_ -= states_.front().size();
        states_.pop_front();
    }
}

std::optional<std::vector<uint8_t>> RollbackHistory::stepBack(size_t back)
{
    if (back >= states_.size())
        return std::nullopt;
    for (size_t i = 0; i < back; ++i) {
        bytes_ -= states_.back().size();
        states_.pop_back();
    }
    std::vector<uint8_t> state = std::move(states_.back());
    bytes_ -= state.size();
    states_.pop_back();
    return state;
}

void RollbackHistory::clear()
{
    states_.clear();
    bytes_ = 0;
}
