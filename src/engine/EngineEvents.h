// What the event loop, the timers and the audio callbacks share: wait bits, user events, the one
// tick timer, and the handheld's button map.
#pragma once

#include <SDL.h>

#include "engine/EventWait.h"

// Event-mode bits of wait_flags: what the current command waits for.
enum : unsigned int {
    EV_IDLE = 0x000,
    EV_EFFECT = 0x001,
    EV_BUTTON = 0x002,
    EV_INPUT = 0x00C,  // two bits, always set and tested together
    EV_SLEEP = 0x010,
    EV_TIMER = 0x020,
    EV_TEXTBTN = 0x040,
    EV_VOICE = 0x080,
    EV_TEXT = 0x100,
};

// User events, posted as SDL_USEREVENT + n.
enum {
    TICK_EVENT = 24,
    MP3_END_EVENT = 25,
    CDAUDIO_END_EVENT = 26,
    MIDI_END_EVENT = 27,
    CHANNEL_END_EVENT = 28,  // code = mixer channel
    NOTICE_END_EVENT = 29,   // the notice's second is over
};

constexpr int SPRITE_LAYER_COUNT = 1000;
constexpr int MIXER_CHANNEL_COUNT = 54;
constexpr int VOICE_CHANNEL = 0;
constexpr int LOOPBGM_CHANNEL = 52;
constexpr int LOOPBGM_LOOP_CHANNEL = 53;

// The handheld's joystick buttons and the keys they stand for (0 = none).
constexpr int GP2X_BUTTON_COUNT = 19;
constexpr int GP2X_VOLUME_UP = 16;
constexpr int GP2X_VOLUME_DOWN = 17;
extern const int gp2x_button_map[GP2X_BUTTON_COUNT];

// The one timer that posts TICK_EVENT, and the CD-track timer that posts CDAUDIO_END_EVENT.
OneShotTimer& tickTimer();
OneShotTimer& cdaudioTimer();
// The timer that ends a notice shown over the picture (TovraneLabel_notice.cpp).
OneShotTimer& noticeTimer();

// Callbacks of other threads and of signals: they only post events.
void midiCallback(int signal_number);
void waveCallback(int channel);
