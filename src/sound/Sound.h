// The mixer channels of fixed roles, the playWave modes and the mixer's MP3 music hook.
#pragma once

#include <SDL.h>

#include "engine/EngineEvents.h"

constexpr int SOUND_EFFECT_CHANNEL_LAST = 49;  // dwave uses 0 (the voice) to 49
constexpr int WAVE_CHANNEL = 50;               // wave, v, click voices
constexpr int MUSIC_CHANNEL = 51;              // bgm played as a sample

// playWave modes: load without starting, or start what the channel already holds.
constexpr int PLAY_WAVE_LOAD = 1;
constexpr int PLAY_WAVE_PLAY = 2;

// Music hook of the mixer: the MP3 player fills each chunk; its end posts MP3_END_EVENT once.
void mp3callback(void* userdata, Uint8* stream, int len);
