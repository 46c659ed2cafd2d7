// Fuzzes the in-memory Ogg Vorbis decoder and the WAVE header it gets: the counting pass and the
// decoding pass must agree and neither may read or write outside its buffers.
#include <cstddef>
#include <vector>

#include "sound/WaveFile.h"

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size)
{
    int channels = 0, rate = 0;
    size_t counted = decodeOggVorbis(data, size, nullptr, 0, &channels, &rate);
    if (counted == 0 || counted > (64u << 20))
        return 0;
    std::vector<unsigned char> wave(WAVE_HEADER_SIZE + counted);
    if (decodeOggVorbis(data, size, wave.data() + WAVE_HEADER_SIZE, counted, &channels, &rate) != counted)
        __builtin_trap();
    setupWaveHeader(wave.data(), channels, rate, static_cast<uint32_t>(counted));
    if (channels < 1 || counted % (static_cast<size_t>(channels) * 2) != 0)
        __builtin_trap();
    return 0;
}
