// The audio device, the sample slots of the mixer channels and the master volume.
#include "engine/TovraneLabel.h"

#include <SDL_mixer.h>
#include <cstdio>

#include "sound/Volume.h"

void TovraneLabel::openAudio()
{
    if (Mix_OpenAudio(22050, AUDIO_S16SYS, 2, 2048) < 0) {
        printf("can't open audio device\n");
        audio_open_flag = false;
        return;
    }
    Mix_AllocateChannels(MIXER_CHANNEL_COUNT);
    Mix_ChannelFinished(waveCallback);
    audio_open_flag = true;
}

void TovraneLabel::freeChannel(int channel)
{
    if (channel < 0 || channel >= MIXER_CHANNEL_COUNT || !wave_sample[channel])
        return;
    Mix_FreeChunk(wave_sample[channel]);
    wave_sample[channel] = nullptr;
}

void TovraneLabel::stopAllSound()
{
    if (audio_open_flag)
        Mix_HaltChannel(-1);
    for (int channel = 0; channel < MIXER_CHANNEL_COUNT; ++channel)
        freeChannel(channel);
}

bool TovraneLabel::voiceChannelBusy() const
{
    return wave_sample[VOICE_CHANNEL] != nullptr;
}

void TovraneLabel::playClickVoice()
{
    // Click voices play once sample playback exists; nothing to do before.
}

void TovraneLabel::applyMasterVolume()
{
    if (!audio_open_flag)
        return;
    auto apply = [&](int channel, int volume) {
        if (wave_sample[channel])
            Mix_Volume(channel, main_volume * volume * 128 / 10000);
    };
    apply(VOICE_CHANNEL, voice_volume);
    for (int channel = 1; channel < 50; ++channel)
        apply(channel, se_volume);
    apply(LOOPBGM_CHANNEL, se_volume);
    apply(LOOPBGM_LOOP_CHANNEL, se_volume);
}
