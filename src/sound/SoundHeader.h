// The checks every sound passes before SDL_mixer sees it: the format recognised by its signature
// (only formats with a check of their own are handed over) and the header fields the mixer trusts.
// A WAVE of an extreme sample rate or no channels crashes the mixer's converter; a file that is
// not MIDI is kept whole, and never freed, by its MIDI loader.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

// What the mixer converts without fault, found by trying it: below 500 Hz or from a few MHz on it
// writes past its buffers. The range keeps a wide margin on both sides.
constexpr uint32_t MIN_SAMPLE_RATE = 1000;
constexpr uint32_t MAX_SAMPLE_RATE = 384000;
constexpr uint32_t MAX_SAMPLE_CHANNELS = 8;
// The sample once converted to the mixer's 22050 Hz 16-bit stereo (about 50 minutes), so that a
// long sound of a low rate cannot make the converter ask for gigabytes.
constexpr unsigned long long MAX_CONVERTED_SAMPLE_BYTES = 256ULL << 20;

// The formats handed to the mixer: samples as RIFF WAVE, music as standard MIDI files (also
// wrapped in a RIFF RMID).
enum class SoundFormat { Unknown, Wave, Midi };

SoundFormat soundFormat(const unsigned char* bytes, std::size_t length);

// The fields of a WAVE's format chunk and its sample data as the mixer's loader finds them.
struct WaveHeader {
    uint32_t format_tag = 0, channels = 0, rate = 0, bits = 0, block_align = 0;
    uint64_t data_length = 0;
};

// The header, or none when the chunks up to the sample data are not whole inside the bytes.
std::optional<WaveHeader> readWaveHeader(const unsigned char* bytes, std::size_t length);

// True only for a known format whose header is whole and within what the mixer handles safely:
// for WAVE uncompressed PCM of 8 or 16 bits, 1 to 8 channels, a rate within the range above, a
// block align of one frame and at least one frame of data; for MIDI a header chunk and a track.
bool soundHeaderAcceptable(const unsigned char* bytes, std::size_t length);
