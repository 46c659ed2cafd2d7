// Writers of the SPB and LZSS codings, for building archives and test data; the readers decode them.
#pragma once

#include <cstddef>
#include <vector>

// LZSS with the readers' 256-byte window (greedy longest match, references of 2 to 17 bytes).
std::vector<unsigned char> encodeLZSS(const unsigned char* data, std::size_t size);

// SPB from 3 bytes per pixel (blue, green, red), rows from the top, no row padding.
std::vector<unsigned char> encodeSPB(unsigned width, unsigned height, const unsigned char* pixels);
