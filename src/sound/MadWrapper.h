// A small MP3 player on libmad: decodes a stream frame by frame when the mixer asks for audio and
// mixes 16-bit stereo into the mixer's output at its own volume.
#pragma once

#include <SDL.h>
#include <mad.h>

#include <atomic>
#include <memory>
#include <vector>

constexpr int MAD_INPUT_BUFFER_SIZE = 40960;
constexpr int MAD_OUTPUT_BUFFER_SIZE = 23040;

struct MAD_WRAPPER {
    SDL_RWops* source = nullptr;  // owned
    Sint32 length = 0;
    mad_stream stream;
    mad_frame frame;
    mad_synth synth;
    // Written by the main thread, read by the audio thread.
    std::atomic<bool> playing{false};
    std::atomic<int> volume{64};
    std::vector<unsigned char> input_buffer;
    std::vector<unsigned char> output_buffer;
    Sint32 output_count = 0;
};

// The two further arguments of the constructors are not used.
MAD_WRAPPER* MAD_WRAPPER_new(const char* path, void* unused1, void* unused2);
MAD_WRAPPER* MAD_WRAPPER_new_rwops(SDL_RWops* source, void* unused1, void* unused2);
void MAD_WRAPPER_play(MAD_WRAPPER* w);
void MAD_WRAPPER_stop(MAD_WRAPPER* w);
// 0..100 maps to 0..128; other values are ignored.
void MAD_WRAPPER_setvolume(MAD_WRAPPER* w, int volume);
// "Mad open error" for a player that could not be made, else null.
const char* MAD_WRAPPER_error(MAD_WRAPPER* w);
// Mixes up to len bytes into out: the bytes mixed, 0 at the end of the stream, -1 when stopped.
int MAD_WRAPPER_playAudio(MAD_WRAPPER* w, Uint8* out, int len);
void MAD_WRAPPER_delete(MAD_WRAPPER* w);

// Whether the bytes hold an MP3 frame that decodes with the next frame's header behind it; a WAVE
// the mixer refused or a MIDI file does not.
bool holdsMP3Frame(const unsigned char* data, size_t length);

struct MadWrapperDelete {
    void operator()(MAD_WRAPPER* w) const { MAD_WRAPPER_delete(w); }
};
using MadWrapperPtr = std::unique_ptr<MAD_WRAPPER, MadWrapperDelete>;
