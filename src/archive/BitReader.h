// The bit reader shared by the SPB and LZSS decoders: file bytes in 4096-byte blocks, mapped through
// the key table as they are loaded, handed out most significant bit first.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>

#include "archive/BaseReader.h"

class BitReader {
public:
    // Starts over on a file at its current position; the buffer is emptied.
    void reset(std::FILE* source, const KeyTable* map)
    {
        file = source;
        key_table = map;
        fill = position = 0;
        bits = 0;
        bit_count = 0;
        at_end = false;
    }

    // The next n bits (1..24), most significant first; -1 when the file ends first.
    int getbit(int n)
    {
        if (bit_count < n && !refillBits(n))
            return -1;
        int value = static_cast<int>(bits >> (64 - n));
        bits <<= n;
        bit_count -= n;
        return value;
    }

    // The next n bits without consuming them; false when fewer than n are left.
    bool peek(int n, unsigned& value)
    {
        if (bit_count < n && !refillBits(n))
            return false;
        value = static_cast<unsigned>(bits >> (64 - n));
        return true;
    }
    void skip(int n)
    {
        bits <<= n;
        bit_count -= n;
    }

private:
    // Tops the bit store up to at least 57 bits or to the end of the file; true when n bits are there.
    bool refillBits(int n)
    {
        while (bit_count <= 56) {
            if (position == fill && !refillBuffer())
                break;
            bits |= static_cast<std::uint64_t>(buffer[position++]) << (56 - bit_count);
            bit_count += 8;
        }
        return bit_count >= n;
    }

    bool refillBuffer()
    {
        if (at_end)
            return false;
        fill = std::fread(buffer.data(), 1, buffer.size(), file);
        position = 0;
        if (fill == 0) {
            at_end = true;
            return false;
        }
        if (key_table)
            for (std::size_t i = 0; i < fill; ++i)
                buffer[i] = (*key_table)[buffer[i]];
        return true;
    }

    std::FILE* file = nullptr;
    const KeyTable* key_table = nullptr;  // none: bytes pass unchanged
    std::array<unsigned char, 4096> buffer{};
    std::size_t fill = 0;
    std::size_t position = 0;
    std::uint64_t bits = 0;  // pending bits, the next one in the top position
    int bit_count = 0;
    bool at_end = false;
};
