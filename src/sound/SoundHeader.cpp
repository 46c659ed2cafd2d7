// The per-format sound checks: a walk over a WAVE's chunks the way the mixer's loader walks them,
// the fields of its format chunk, and the header and first track chunk of a MIDI file.
#include "sound/SoundHeader.h"

#include <cstring>

namespace {

using Bytes = const unsigned char*;

uint32_t le16(Bytes p) { return (uint32_t{p[1]} << 8) | p[0]; }
uint32_t le32(Bytes p) { return (le16(p + 2) << 16) | le16(p); }
uint32_t be32(Bytes p) { return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3]; }

bool tagAt(Bytes b, std::size_t n, std::size_t at, const char* tag)
{
    return n >= 4 && at <= n - 4 && std::memcmp(b + at, tag, 4) == 0;
}

// ---- WAVE ---------------------------------------------------------------------------------------

constexpr uint32_t WAVE_FORMAT_PCM = 1;
constexpr std::size_t RIFF_HEADER = 12, CHUNK_HEADER = 8, FORMAT_FIELDS = 16;
constexpr uint32_t MIXER_RATE = 22050, MIXER_FRAME_BYTES = 4;

struct Chunk {
    std::size_t body = 0;  // where its data begins
    uint32_t length = 0;
};

// The loader reads chunk after chunk without padding, each whole or not at all.
std::optional<Chunk> chunkAt(Bytes b, std::size_t n, std::size_t at)
{
    if (at > n || n - at < CHUNK_HEADER)
        return std::nullopt;
    const uint32_t length = le32(b + at + 4);
    if (length > n - at - CHUNK_HEADER)
        return std::nullopt;
    return Chunk{at + CHUNK_HEADER, length};
}

std::optional<WaveHeader> waveHeader(Bytes b, std::size_t n)
{
    if (!tagAt(b, n, 0, "RIFF") || !tagAt(b, n, 8, "WAVE"))
        return std::nullopt;
    std::size_t at = RIFF_HEADER;
    std::optional<Chunk> chunk;
    // Before the format the loader passes over "fact" and "LIST" chunks only.
    while ((chunk = chunkAt(b, n, at)) && (tagAt(b, n, at, "fact") || tagAt(b, n, at, "LIST")))
        at = chunk->body + chunk->length;
    if (!chunk || !tagAt(b, n, at, "fmt ") || chunk->length < FORMAT_FIELDS)
        return std::nullopt;
    const Bytes format = b + chunk->body;
    WaveHeader header{le16(format), le16(format + 2), le32(format + 4), le16(format + 14), le16(format + 12), 0};
    // After it, anything up to the sample data.
    at = chunk->body + chunk->length;
    while ((chunk = chunkAt(b, n, at)) && !tagAt(b, n, at, "data"))
        at = chunk->body + chunk->length;
    if (!chunk)
        return std::nullopt;
    header.data_length = chunk->length;
    return header;
}

bool waveSound(Bytes b, std::size_t n)
{
    const std::optional<WaveHeader> header = waveHeader(b, n);
    if (!header || header->format_tag != WAVE_FORMAT_PCM || (header->bits != 8 && header->bits != 16))
        return false;
    if (header->channels < 1 || header->channels > MAX_SAMPLE_CHANNELS || header->rate < MIN_SAMPLE_RATE ||
        header->rate > MAX_SAMPLE_RATE || header->block_align != header->channels * header->bits / 8)
        return false;
    const uint64_t frames = header->data_length / header->block_align;
    return frames > 0 && frames * MIXER_RATE / header->rate * MIXER_FRAME_BYTES <= MAX_CONVERTED_SAMPLE_BYTES;
}

// ---- MIDI ---------------------------------------------------------------------------------------

constexpr std::size_t MIDI_HEADER_FIELDS = 6;
constexpr std::size_t RMID_DATA = 20;  // "RIFF", length, "RMID", "data", length, then the MIDI file

bool midiFileSound(Bytes b, std::size_t n)
{
    if (!tagAt(b, n, 0, "MThd") || n < CHUNK_HEADER + MIDI_HEADER_FIELDS)
        return false;
    const uint32_t header_length = be32(b + 4);
    const uint32_t format = (uint32_t{b[8]} << 8) | b[9], tracks = (uint32_t{b[10]} << 8) | b[11];
    if (header_length < MIDI_HEADER_FIELDS || header_length > n - CHUNK_HEADER || format > 2 || tracks == 0)
        return false;
    const std::size_t track = CHUNK_HEADER + header_length;
    return tagAt(b, n, track, "MTrk") && n - track >= CHUNK_HEADER;
}

bool midiSound(Bytes b, std::size_t n)
{
    if (tagAt(b, n, 0, "RIFF"))
        return n > RMID_DATA && tagAt(b, n, 12, "data") && midiFileSound(b + RMID_DATA, n - RMID_DATA);
    return midiFileSound(b, n);
}

bool isRmid(Bytes b, std::size_t n)
{
    return tagAt(b, n, 0, "RIFF") && tagAt(b, n, 8, "RMID");
}

// ---- The table ----------------------------------------------------------------------------------

struct FormatCheck {
    SoundFormat format;
    bool (*recognised)(Bytes, std::size_t);  // by the bytes the mixer recognises it by
    bool (*sound)(Bytes, std::size_t);
};

const FormatCheck format_checks[] = {
    {SoundFormat::Wave, [](Bytes b, std::size_t n) { return tagAt(b, n, 0, "RIFF") && tagAt(b, n, 8, "WAVE"); }, waveSound},
    {SoundFormat::Midi, [](Bytes b, std::size_t n) { return tagAt(b, n, 0, "MThd") || isRmid(b, n); }, midiSound},
};

const FormatCheck* checkFor(Bytes b, std::size_t n)
{
    for (const FormatCheck& check : format_checks)
        if (check.recognised(b, n))
            return &check;
    return nullptr;
}

}  // namespace

SoundFormat soundFormat(const unsigned char* bytes, std::size_t length)
{
    const FormatCheck* check = checkFor(bytes, length);
    return check ? check->format : SoundFormat::Unknown;
}

std::optional<WaveHeader> readWaveHeader(const unsigned char* bytes, std::size_t length)
{
    return waveHeader(bytes, length);
}

bool soundHeaderAcceptable(const unsigned char* bytes, std::size_t length)
{
    const FormatCheck* check = checkFor(bytes, length);
    return check && check->sound(bytes, length);
}
