// The MP3 stream player: refills libmad's input from the source, converts each synthesized frame
// to 16-bit stereo and mixes what the mixer asked for.
#include "sound/MadWrapper.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/RegularFile.h"

namespace {

// One fixed-point sample (-1.0 to just below +1.0) as 16 bits.
int16_t toSample(mad_fixed_t value)
{
    // libmad keeps 28 fraction bits, so 1.0 is 0x10000000. The upper limit shifts down to 32767
    // and the lower to -32768; an unclamped louder sample would wrap around in the cast.
    value = std::clamp<mad_fixed_t>(value, -0x10000000, 0x0FFFFFFF);
    return static_cast<int16_t>(value >> 13);
}

// Moves the unread bytes to the front and reads behind them; false at the end of the source.
bool refill(MAD_WRAPPER* w)
{
    size_t kept = 0;
    // next_frame is null until the first buffer is set, and then there is nothing to keep.
    if (w->stream.next_frame) {
        kept = static_cast<size_t>(w->stream.bufend - w->stream.next_frame);
        // Source and target lie in the same buffer and may overlap, which rules out memcpy.
        std::memmove(w->input_buffer.data(), w->stream.next_frame, kept);
    }
    size_t room = w->input_buffer.size() - kept;
    size_t read = room == 0 ? 0 : SDL_RWread(w->source, w->input_buffer.data() + kept, 1, static_cast<int>(room));
    if (read == 0)
        return false;
    mad_stream_buffer(&w->stream, w->input_buffer.data(), kept + read);
    // MAD_WRAPPER_playAudio refills whenever it finds MAD_ERROR_BUFLEN here, so the old error must
    // not outlive the refill.
    w->stream.error = MAD_ERROR_NONE;
    return true;
}

void appendFrame(MAD_WRAPPER* w)
{
    const mad_pcm& pcm = w->synth.pcm;
    // Four bytes per sample pair, also for mono: 1152 samples need 4608 bytes.
    size_t needed = static_cast<size_t>(w->output_count) + pcm.length * 4u;
    // The mixer's chunks fit the fixed buffer; a larger request grows it once.
    if (needed > w->output_buffer.size())
        w->output_buffer.resize(needed);
    // Taken only after the resize, which may move the buffer.
    unsigned char* out = w->output_buffer.data() + w->output_count;
    for (unsigned i = 0; i < pcm.length; ++i) {
        int16_t left = toSample(pcm.samples[0][i]);
        // Mono goes to both sides, so the output is stereo in either case.
        int16_t right = pcm.channels == 2 ? toSample(pcm.samples[1][i]) : left;
        const int16_t both[2] = {left, right};
        for (int16_t sample : both) {
            *out++ = static_cast<unsigned char>(sample & 0xFF);
            *out++ = static_cast<unsigned char>((sample >> 8) & 0xFF);
        }
    }
    w->output_count = static_cast<Sint32>(needed);
}

// Takes over the source; MAD_WRAPPER_delete closes it.
MAD_WRAPPER* init(SDL_RWops* source)
{
    auto* w = new MAD_WRAPPER;
    w->source = source;
    // The length is the position at the end; without the rewind the first read would find no data.
    SDL_RWseek(source, 0, RW_SEEK_END);
    w->length = SDL_RWtell(source);
    SDL_RWseek(source, 0, RW_SEEK_SET);
    mad_stream_init(&w->stream);
    mad_frame_init(&w->frame);
    mad_synth_init(&w->synth);
    w->input_buffer.assign(MAD_INPUT_BUFFER_SIZE, 0);
    w->output_buffer.assign(MAD_OUTPUT_BUFFER_SIZE, 0);
    return w;
}

}  // namespace

MAD_WRAPPER* MAD_WRAPPER_new(const char* path, void*, void*)
{
    // The handle keeps the file until a stream exists, so a failure in between still closes it.
    FileHandle file = openRegularFile(path).file;
    SDL_RWops* source = file ? SDL_RWFromFP(file.get(), 1) : nullptr;
    if (source)
        file.release();  // the stream closes it now
    return source ? init(source) : nullptr;
}

MAD_WRAPPER* MAD_WRAPPER_new_rwops(SDL_RWops* source, void*, void*)
{
    return source ? init(source) : nullptr;
}

void MAD_WRAPPER_play(MAD_WRAPPER* w)
{
    w->playing = true;
}

void MAD_WRAPPER_stop(MAD_WRAPPER* w)
{
    w->playing = false;
}

void MAD_WRAPPER_setvolume(MAD_WRAPPER* w, int volume)
{
    // A volume of 50 gives 64, the value a new player starts with.
    if (volume >= 0 && volume <= 100)
        w->volume = volume * 128 / 100;
}

const char* MAD_WRAPPER_error(MAD_WRAPPER* w)
{
    // A null player is the sign of failure here, so null is a valid argument.
    return w ? nullptr : "Mad open error";
}

int MAD_WRAPPER_playAudio(MAD_WRAPPER* w, Uint8* out, int len)
{
    // Kept apart from 0, which mp3callback takes as the end of the music.
    if (!w->playing)
        return -1;
    if (len < 0)
        len = 0;
    // Decodes whole frames until the request is covered; what is left over waits for the next
    // call.
    while (w->output_count < len) {
        // The first call has no input yet; later, MAD_ERROR_BUFLEN says that the rest of the input
        // holds no complete frame.
        if (!w->stream.buffer || w->stream.error == MAD_ERROR_BUFLEN) {
            if (!refill(w))
                return 0;
        }
        if (mad_frame_decode(&w->frame, &w->stream) != 0) {
            // MAD_ERROR_BUFLEN does not count as recoverable in libmad, so it is named separately;
            // the next round then refills.
            if (MAD_RECOVERABLE(w->stream.error) || w->stream.error == MAD_ERROR_BUFLEN) {
                if (w->output_count >= len)
                    break;
                continue;
            }
            printf("unrecoverable frame level error (%s).\n", mad_stream_errorstr(&w->stream));
            return 0;
        }
        // Synthesis at half rate turns 44100 Hz into the 22050 Hz that openAudio asks for.
        if (w->frame.header.samplerate == 44100)
            w->frame.options |= MAD_OPTION_HALFSAMPLERATE;
        mad_synth_frame(&w->synth, &w->frame);
        appendFrame(w);
    }

    // With an empty buffer, a request of 8192 bytes and frames of 2304, four frames give 9216
    // bytes and 1024 stay for the next call.
    int mixed = std::min(len, static_cast<int>(w->output_count));
    SDL_MixAudio(out, w->output_buffer.data(), static_cast<Uint32>(mixed), w->volume);
    w->output_count -= mixed;
    // The rest moves to the front because appendFrame writes at output_count.
    std::memmove(w->output_buffer.data(), w->output_buffer.data() + mixed, static_cast<size_t>(w->output_count));
    return mixed;
}

void MAD_WRAPPER_delete(MAD_WRAPPER* w)
{
    if (!w)
        return;
    mad_synth_finish(&w->synth);
    mad_frame_finish(&w->frame);
    mad_stream_finish(&w->stream);
    // The audio thread must be done with the player by now; releaseMP3Player removes the mixer
    // hook first.
    SDL_RWclose(w->source);
    delete w;
}

bool holdsMP3Frame(const unsigned char* data, size_t length)
{
    mad_stream stream;
    mad_frame frame;
    mad_stream_init(&stream);
    mad_frame_init(&frame);
    mad_stream_buffer(&stream, data, length);
    bool found = false;
    // Ends without a counter: recoverable errors move on through the data, and running out of it
    // gives MAD_ERROR_BUFLEN, which is not recoverable.
    for (;;) {
        if (mad_frame_decode(&frame, &stream) == 0) {
            found = true;
            break;
        }
        if (!MAD_RECOVERABLE(stream.error))
            break;
    }
    mad_frame_finish(&frame);
    mad_stream_finish(&stream);
    return found;
}
