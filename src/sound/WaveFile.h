// Sound data in memory: the 44-byte RIFF WAVE header that PCM is wrapped in for the mixer, and the
// in-memory Ogg Vorbis decoder that produces that PCM.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr size_t WAVE_HEADER_SIZE = 44;

// Writes the header of `data_length` bytes of 16-bit PCM into the first 44 bytes of dst.
void setupWaveHeader(unsigned char* dst, int channels, int rate, uint32_t data_length);

// Decodes an Ogg Vorbis file to interleaved 16-bit PCM in machine order. Without dst (a counting
// pass) only the size is measured; with dst at most dst_capacity bytes are written. Returns the
// byte size of the PCM, 0 when the data is not Ogg Vorbis; channels and rate receive the format.
size_t decodeOggVorbis(const unsigned char* src, size_t length, unsigned char* dst, size_t dst_capacity,
                       int* channels, int* rate);
