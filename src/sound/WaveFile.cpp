// The RIFF WAVE header and the Ogg Vorbis decoder (integer decoder, fed 4096 bytes at a time).
#include "sound/WaveFile.h"

#include <tremor/ivorbiscodec.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

// Decodes Ogg Vorbis held in memory to interleaved 16-bit samples and writes the WAVE header that
// goes before them. decodeOggVorbis runs one VorbisSession per call: readHeaders must succeed
// before decode, and both draw on the source through feed. A caller such as toMixerData decodes
// twice, first without a target to learn the size and then into a buffer of that size.
constexpr size_t FEED_SIZE = 4096;

// Writes the lowest byte first on any host: 0x1234 in two bytes becomes 34 12.
void putLE(unsigned char* dst, uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        dst[i] = static_cast<unsigned char>(value >> (8 * i));
}

// The decoder's libraries as one record, released on every way out.
class VorbisSession {
public:
    // The source is borrowed and must outlive the session. The stream and synthesis states are set
    // up later, once the headers supply what they need.
    VorbisSession(const unsigned char* src, size_t length) : src_(src), length_(length)
    {
        ogg_sync_init(&sync_);
        vorbis_info_init(&info_);
        vorbis_comment_init(&comment_);
    }
    ~VorbisSession()
    {
        // The block and synthesis states exist only if decode got that far. They go before info_,
        // which the synthesis state still points to.
        if (synthesis_started_) {
            vorbis_block_clear(&block_);
            vorbis_dsp_clear(&dsp_);
        }
        if (stream_started_)
            ogg_stream_clear(&stream_);
        vorbis_comment_clear(&comment_);
        vorbis_info_clear(&info_);
        ogg_sync_clear(&sync_);
    }
    // A copy would release the libraries' memory a second time.
    VorbisSession(const VorbisSession&) = delete;
    VorbisSession& operator=(const VorbisSession&) = delete;

    // Hands the next block of the source to the sync layer; false when the source is exhausted.
    bool feed()
    {
        if (fed_ >= length_)
            return false;
        // A source of 10000 bytes is handed over as 4096, 4096 and 1808.
        size_t n = std::min(FEED_SIZE, length_ - fed_);
        char* buffer = ogg_sync_buffer(&sync_, static_cast<long>(n));
        if (!buffer)
            return false;
        std::memcpy(buffer, src_ + fed_, n);
        ogg_sync_wrote(&sync_, static_cast<long>(n));
        fed_ += n;
        return true;
    }

    bool readHeaders(int* channels, int* rate)
    {
        feed();
        // Only one block has been fed so far, so data that does not open with an Ogg page is
        // turned down without reading it all.
        if (ogg_sync_pageout(&sync_, &page_) != 1)
            return false;
        ogg_stream_init(&stream_, ogg_page_serialno(&page_));
        stream_started_ = true;
        ogg_packet packet;
        // The first packet identifies the stream, so channels and rate are known from here on.
        if (ogg_stream_pagein(&stream_, &page_) < 0 || ogg_stream_packetout(&stream_, &packet) != 1 ||
            vorbis_synthesis_headerin(&info_, &comment_, &packet) < 0)
            return false;
        // decode divides by the channel count.
        if (info_.channels < 1)
            return false;
        *channels = info_.channels;
        *rate = static_cast<int>(info_.rate);

        // Two more headers must follow, the comments and the setup data, before synthesis can
        // start.
        int headers = 0;
        while (headers < 2) {
            int result = ogg_sync_pageout(&sync_, &page_);
            if (result == 0) {
                if (!feed()) {
                    printf("End of file before finding all Vorbis headers!\n");
                    return false;
                }
                continue;
            }
            // A negative result means that bytes were skipped to find a page; the next try goes on
            // from there.
            if (result < 0)
                continue;
            ogg_stream_pagein(&stream_, &page_);
            // Both headers may share a page or spread over several; 0 from packetout asks for the
            // next page.
            while (headers < 2) {
                result = ogg_stream_packetout(&stream_, &packet);
                if (result == 0)
                    break;
                if (result < 0 || vorbis_synthesis_headerin(&info_, &comment_, &packet) < 0)
                    return false;
                ++headers;
            }
        }
        return true;
    }

    // Returns the size of all the decoded samples, whether or not they were stored.
    size_t decode(unsigned char* dst, size_t capacity)
    {
        if (vorbis_synthesis_init(&dsp_, &info_) != 0)
            return 0;
        vorbis_block_init(&dsp_, &block_);
        synthesis_started_ = true;

        const int channels = info_.channels;
        // Stereo gives 2048 frames, or 8192 bytes, per step. The minimum of 1 keeps the loop below
        // from taking zero frames without end.
        const int block_frames = std::max(1, static_cast<int>(FEED_SIZE) / channels);
        size_t total = 0;
        // Pages are taken before the first feed because audio may already wait behind the headers
        // in the sync layer.
        do {
            while (ogg_sync_pageout(&sync_, &page_) > 0) {
                ogg_stream_pagein(&stream_, &page_);
                ogg_packet packet;
                int result;
                while ((result = ogg_stream_packetout(&stream_, &packet)) != 0) {
                    // A gap in the stream is passed over and decoding goes on with the next
                    // packet.
                    if (result < 0)
                        continue;
                    if (vorbis_synthesis(&block_, &packet) == 0)
                        vorbis_synthesis_blockin(&dsp_, &block_);
                    ogg_int32_t** pcm;
                    int frames;
                    while ((frames = vorbis_synthesis_pcmout(&dsp_, &pcm)) > 0) {
                        frames = std::min(frames, block_frames);
                        size_t bytes = static_cast<size_t>(frames) * channels * 2;
                        // A step that would pass the capacity is not written at all but still
                        // counted, so the result can exceed the capacity.
                        if (dst && total + bytes <= capacity)
                            convert(pcm, frames, channels, dst + total);
                        total += bytes;
                        // Marks the frames as used; otherwise pcmout would hand out the same ones
                        // again.
                        vorbis_synthesis_read(&dsp_, frames);
                    }
                }
            }
        } while (feed());
        return total;
    }

private:
    static void convert(ogg_int32_t** pcm, int frames, int channels, unsigned char* out)
    {
        for (int i = 0; i < frames; ++i) {
            for (int c = 0; c < channels; ++c) {
                // The decoder's samples are 9 bits wider than the output: 1000000 becomes 1953,
                // and 16777216 would give 32768 and is held at 32767.
                int16_t sample = static_cast<int16_t>(std::clamp(pcm[c][i] >> 9, -32768, 32767));
                std::memcpy(out, &sample, 2);
                out += 2;
            }
        }
    }

    const unsigned char* src_;
    size_t length_;
    // Bytes already handed to the sync layer; never more than length_.
    size_t fed_ = 0;
    ogg_sync_state sync_;
    ogg_stream_state stream_;
    ogg_page page_;
    vorbis_info info_;
    vorbis_comment comment_;
    vorbis_dsp_state dsp_;
    vorbis_block block_;
    // These two flags tell the destructor which states were set up; clearing the others would work
    // on uninitialized memory.
    bool stream_started_ = false;
    bool synthesis_started_ = false;
};

}  // namespace

void setupWaveHeader(unsigned char* dst, int channels, int rate, uint32_t data_length)
{
    std::memcpy(dst, "RIFF", 4);
    // Counts everything after the first 8 of the 44 header bytes: 1000 bytes of samples give 1036.
    // The caller must keep data_length small enough for the sum to fit 32 bits.
    putLE(dst + 4, data_length + 36, 4);
    std::memcpy(dst + 8, "WAVEfmt ", 8);
    putLE(dst + 16, 16, 4);
    // Format 1 is plain PCM, matching the 16 bits per sample set below.
    putLE(dst + 20, 1, 2);
    putLE(dst + 22, static_cast<uint32_t>(channels), 2);
    putLE(dst + 24, static_cast<uint32_t>(rate), 4);
    // Unsigned: a stream's header may claim any rate.
    putLE(dst + 28, static_cast<uint32_t>(rate) * static_cast<uint32_t>(channels) * 2, 4);
    putLE(dst + 32, static_cast<uint32_t>(channels) * 2, 2);
    putLE(dst + 34, 16, 2);
    std::memcpy(dst + 36, "data", 4);
    putLE(dst + 40, data_length, 4);
}

size_t decodeOggVorbis(const unsigned char* src, size_t length, unsigned char* dst, size_t dst_capacity,
                       int* channels, int* rate)
{
    VorbisSession session(src, length);
    int found_channels = 0, found_rate = 0;
    if (!session.readHeaders(&found_channels, &found_rate))
        return 0;
    // Both outputs are optional and keep their old values when the headers cannot be read.
    if (channels)
        *channels = found_channels;
    if (rate)
        *rate = found_rate;
    return session.decode(dst, dst_capacity);
}
