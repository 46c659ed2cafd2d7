// Sound fixtures of the tests: the committed tone files (made by data/make-fixtures.sh), and WAVE
// and MIDI files built here.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "sound/WaveFile.h"
#include "support/TestSupport.h"

inline std::string soundFixture(const std::string& name)
{
    return readFile(std::string(TOVRANE_SOURCE_DIR) + "/tests/sound/data/" + name);
}

// A 16-bit PCM WAVE of a sine tone.
inline std::string makeWave(int channels, int rate, int frames)
{
    std::string bytes(WAVE_HEADER_SIZE + static_cast<size_t>(frames) * channels * 2, '\0');
    auto* data = reinterpret_cast<unsigned char*>(bytes.data());
    setupWaveHeader(data, channels, rate, static_cast<uint32_t>(bytes.size() - WAVE_HEADER_SIZE));
    unsigned char* out = data + WAVE_HEADER_SIZE;
    for (int i = 0; i < frames; ++i) {
        auto sample = static_cast<int16_t>(8000 * std::sin(i * 0.1));
        for (int c = 0; c < channels; ++c, out += 2)
            std::memcpy(out, &sample, 2);
    }
    return bytes;
}

// A WAVE of `ms` milliseconds in the mixer's own format.
inline std::string makeWaveMs(int ms)
{
    return makeWave(2, 22050, 22050 * ms / 1000);
}

// A format-0 MIDI file with one note.
inline std::string makeMidi()
{
    static const unsigned char bytes[] = {
        'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0, 96,
        'M', 'T', 'r', 'k', 0, 0, 0, 12, 0x00, 0x90, 60, 100, 0x60, 0x80, 60, 0, 0x00, 0xFF, 0x2F, 0x00,
    };
    return std::string(reinterpret_cast<const char*>(bytes), sizeof bytes);
}

inline std::vector<unsigned char> toBytes(const std::string& text)
{
    return std::vector<unsigned char>(text.begin(), text.end());
}
