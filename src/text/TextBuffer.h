// One page of recorded text in the lookback ring; glyph drawing appends what it draws.
#pragma once

#include <vector>

struct TextBuffer {
    TextBuffer* next = nullptr;
    TextBuffer* previous = nullptr;
    std::vector<char> buffer;  // its size is the page's capacity
    int length = 0;            // bytes used

    int capacity() const { return static_cast<int>(buffer.size()); }
    // A full page drops the byte.
    void addBuffer(char c)
    {
        if (length < capacity())
            buffer[length++] = c;
    }
};
