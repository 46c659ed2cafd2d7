// Fuzzes the sound header checks: no read outside the bytes, and whatever they let through holds
// the fields they promise.
#include <cstddef>

#include "fuzz_support.h"
#include "sound/SoundHeader.h"

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size)
{
    const SoundFormat format = soundFormat(data, size);
    const bool acceptable = soundHeaderAcceptable(data, size);
    fuzzing::check(!acceptable || format != SoundFormat::Unknown);
    if (format != SoundFormat::Wave || !acceptable)
        return 0;
    const std::optional<WaveHeader> header = readWaveHeader(data, size);
    fuzzing::check(header.has_value());
    fuzzing::check(header->channels >= 1 && header->channels <= MAX_SAMPLE_CHANNELS);
    fuzzing::check(header->rate >= MIN_SAMPLE_RATE && header->rate <= MAX_SAMPLE_RATE);
    fuzzing::check(header->data_length >= header->block_align && header->data_length <= size);
    return 0;
}
