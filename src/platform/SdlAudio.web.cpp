// The audio helpers SDL_mixer calls that emscripten's SDL leaves out: WAV loading, format and rate
// conversion, and mixing. The browser's audio output itself stays emscripten's.
#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

int sampleBytes(SDL_AudioFormat format)
{
    return (format & 0xFF) / 8;
}

int readSample(const Uint8* at, SDL_AudioFormat format)
{
    switch (format) {
    case AUDIO_U8:
        return (at[0] - 128) << 8;
    case AUDIO_S8:
        return static_cast<Sint8>(at[0]) << 8;
    case AUDIO_U16LSB:
        return (at[0] | (at[1] << 8)) - 32768;
    case AUDIO_U16MSB:
        return ((at[0] << 8) | at[1]) - 32768;
    case AUDIO_S16MSB:
        return static_cast<Sint16>((at[0] << 8) | at[1]);
    default:
        return static_cast<Sint16>(at[0] | (at[1] << 8));
    }
}

void writeSample(Uint8* at, SDL_AudioFormat format, int value)
{
    switch (format) {
    case AUDIO_U8:
        at[0] = static_cast<Uint8>((value >> 8) + 128);
        break;
    case AUDIO_S8:
        at[0] = static_cast<Uint8>(value >> 8);
        break;
    case AUDIO_U16LSB:
        value += 32768;
        at[0] = static_cast<Uint8>(value);
        at[1] = static_cast<Uint8>(value >> 8);
        break;
    case AUDIO_U16MSB:
        value += 32768;
        at[0] = static_cast<Uint8>(value >> 8);
        at[1] = static_cast<Uint8>(value);
        break;
    case AUDIO_S16MSB:
        at[0] = static_cast<Uint8>(value >> 8);
        at[1] = static_cast<Uint8>(value);
        break;
    default:
        at[0] = static_cast<Uint8>(value);
        at[1] = static_cast<Uint8>(value >> 8);
        break;
    }
}

int sourceChannels(const SDL_AudioCVT* cvt) { return cvt->filter_index & 0xFF; }
int targetChannels(const SDL_AudioCVT* cvt) { return (cvt->filter_index >> 8) & 0xFF; }

// Converts the whole buffer in one pass: samples to 16 bits, channels mapped, rate by nearest frame.
void convertAll(SDL_AudioCVT* cvt, SDL_AudioFormat)
{
    const int in_channels = sourceChannels(cvt), out_channels = targetChannels(cvt);
    const int in_frame = sampleBytes(cvt->src_format) * in_channels;
    const int out_frame = sampleBytes(cvt->dst_format) * out_channels;
    const int in_frames = in_frame > 0 ? cvt->len / in_frame : 0;
    const int out_frames = static_cast<int>(in_frames * cvt->rate_incr);
    std::vector<Uint8> out(static_cast<size_t>(out_frames) * out_frame);
    for (int f = 0; f < out_frames; ++f) {
        const int from = std::min(in_frames - 1, static_cast<int>(f / cvt->rate_incr));
        const Uint8* in = cvt->buf + from * in_frame;
        int values[2];
        for (int c = 0; c < std::min(in_channels, 2); ++c)
            values[c] = readSample(in + c * sampleBytes(cvt->src_format), cvt->src_format);
        if (in_channels == 1)
            values[1] = values[0];
        else if (out_channels == 1)
            values[0] = (values[0] + values[1]) / 2;
        for (int c = 0; c < out_channels; ++c)
            writeSample(out.data() + f * out_frame + c * sampleBytes(cvt->dst_format), cvt->dst_format,
                        values[std::min(c, 1)]);
    }
    memcpy(cvt->buf, out.data(), out.size());
    cvt->len_cvt = static_cast<int>(out.size());
}

bool supported(SDL_AudioFormat format, int channels)
{
    const int bits = format & 0xFF;
    return (bits == 8 || bits == 16) && channels >= 1 && channels <= 2;
}

}  // namespace

extern "C" {

int SDL_BuildAudioCVT(SDL_AudioCVT* cvt, SDL_AudioFormat src_format, Uint8 src_channels, int src_rate,
                      SDL_AudioFormat dst_format, Uint8 dst_channels, int dst_rate)
{
    memset(cvt, 0, sizeof *cvt);
    if (!supported(src_format, src_channels) || !supported(dst_format, dst_channels) || src_rate <= 0 ||
        dst_rate <= 0) {
        SDL_SetError("Unsupported audio conversion");
        return -1;
    }
    cvt->src_format = src_format;
    cvt->dst_format = dst_format;
    cvt->rate_incr = static_cast<double>(dst_rate) / src_rate;
    cvt->filter_index = src_channels | (dst_channels << 8);
    cvt->len_ratio = cvt->rate_incr * (sampleBytes(dst_format) * dst_channels) /
                     static_cast<double>(sampleBytes(src_format) * src_channels);
    cvt->len_mult = std::max(1, static_cast<int>(std::ceil(cvt->len_ratio)) + 1);
    cvt->needed = src_format != dst_format || src_channels != dst_channels || src_rate != dst_rate;
    if (cvt->needed)
        cvt->filters[0] = convertAll;
    return cvt->needed ? 1 : 0;
}

int SDL_ConvertAudio(SDL_AudioCVT* cvt)
{
    if (!cvt->buf)
        return -1;
    cvt->len_cvt = cvt->len;
    if (cvt->needed && cvt->filters[0])
        cvt->filters[0](cvt, cvt->src_format);
    return 0;
}

// Adds 16-bit samples scaled by volume/128 and clips, as the desktop's mixer does.
void SDL_MixAudio(Uint8* dst, const Uint8* src, Uint32 len, int volume)
{
    if (volume == 0)
        return;
    for (Uint32 i = 0; i + 1 < len; i += 2) {
        const int s = static_cast<Sint16>(src[i] | (src[i + 1] << 8)) * volume / SDL_MIX_MAXVOLUME;
        const int d = static_cast<Sint16>(dst[i] | (dst[i + 1] << 8));
        const int mixed = std::clamp(s + d, -32768, 32767);
        dst[i] = static_cast<Uint8>(mixed);
        dst[i + 1] = static_cast<Uint8>(mixed >> 8);
    }
}

void SDL_MixAudioFormat(Uint8* dst, const Uint8* src, SDL_AudioFormat, Uint32 len, int volume)
{
    SDL_MixAudio(dst, src, len, volume);
}

// Reads a PCM WAV file: 8- or 16-bit, mono or stereo.
SDL_AudioSpec* SDL_LoadWAV_RW(SDL_RWops* src, int freesrc, SDL_AudioSpec* wave_format, Uint8** audio_buf, Uint32* audio_len)
{
    SDL_AudioSpec* result = nullptr;
    Uint32 magic = 0;
    bool have_format = false;
    if (!src)
        return nullptr;
    *audio_buf = nullptr;
    *audio_len = 0;
    if (SDL_ReadLE32(src) != 0x46464952 /* RIFF */) {
        SDL_SetError("Not a RIFF file");
        goto done;
    }
    SDL_ReadLE32(src);
    if (SDL_ReadLE32(src) != 0x45564157 /* WAVE */) {
        SDL_SetError("Not a WAVE file");
        goto done;
    }
    for (;;) {
        magic = SDL_ReadLE32(src);
        const Uint32 length = SDL_ReadLE32(src);
        if (magic == 0)
            break;
        if (magic == 0x20746D66 /* fmt */) {
            const Uint16 encoding = SDL_ReadLE16(src);
            const Uint16 channels = SDL_ReadLE16(src);
            const Uint32 rate = SDL_ReadLE32(src);
            SDL_ReadLE32(src);
            SDL_ReadLE16(src);
            const Uint16 bits = SDL_ReadLE16(src);
            if (encoding != 1 || (bits != 8 && bits != 16) || channels < 1 || channels > 2) {
                SDL_SetError("Unsupported WAV encoding");
                goto done;
            }
            memset(wave_format, 0, sizeof *wave_format);
            wave_format->freq = static_cast<int>(rate);
            wave_format->format = bits == 8 ? AUDIO_U8 : AUDIO_S16LSB;
            wave_format->channels = static_cast<Uint8>(channels);
            wave_format->samples = 4096;
            have_format = true;
            SDL_RWseek(src, static_cast<long>(length - 16 + (length & 1)), RW_SEEK_CUR);
        } else if (magic == 0x61746164 /* data */) {
            if (!have_format) {
                SDL_SetError("WAV data before its format");
                goto done;
            }
            *audio_buf = static_cast<Uint8*>(malloc(length ? length : 1));
            if (!*audio_buf)
                goto done;
            *audio_len = static_cast<Uint32>(SDL_RWread(src, *audio_buf, 1, length));
            const int frame = sampleBytes(wave_format->format) * wave_format->channels;
            *audio_len -= *audio_len % frame;
            result = wave_format;
            goto done;
        } else if (SDL_RWseek(src, static_cast<long>(length + (length & 1)), RW_SEEK_CUR) < 0) {
            break;
        }
    }
    SDL_SetError("No WAV data");
done:
    if (freesrc)
        SDL_RWclose(src);
    return result;
}

void SDL_FreeWAV(Uint8* audio_buf)
{
    free(audio_buf);
}

}  // extern "C"
