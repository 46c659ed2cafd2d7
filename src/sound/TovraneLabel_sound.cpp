// Audio playback: the device, samples on the mixer channels (WAV as it is, Ogg Vorbis decoded to
// WAVE), MP3 through the stream player, MIDI through the mixer's music, CD tracks, and the volumes.
#include "engine/TovraneLabel.h"

#include <SDL_mixer.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <new>
#include <system_error>
#include <unistd.h>

#include "archive/ResourceRead.h"
#include "platform/AtomicFile.h"
#include "sound/SoundHeader.h"
#include "sound/Volume.h"
#include "sound/WaveFile.h"

namespace {

// The bytes the mixer loads: Ogg Vorbis becomes a WAVE in memory, anything else stays as it is.
// Nothing when there is no memory for the decoded samples.
std::vector<unsigned char> toMixerData(std::vector<unsigned char> bytes, const char* name)
{
    int channels = 0, rate = 0;
    size_t pcm = decodeOggVorbis(bytes.data(), bytes.size(), nullptr, 0, &channels, &rate);
    if (pcm == 0 || pcm > UINT32_MAX - WAVE_HEADER_SIZE)
        return bytes;
    std::vector<unsigned char> wave;
    try {
        wave.resize(WAVE_HEADER_SIZE + pcm);
    } catch (const std::bad_alloc&) {
        printf(" *** not enough memory for [%s] (%zu bytes) ***\n", name, pcm);
        return {};
    }
    decodeOggVorbis(bytes.data(), bytes.size(), wave.data() + WAVE_HEADER_SIZE, pcm, &channels, &rate);
    setupWaveHeader(wave.data(), channels, rate, static_cast<uint32_t>(pcm));
    return wave;
}

// Only a WAVE whose header the mixer handles safely is handed over. A refused WAVE says so; other
// bytes fail silently as the mixer would fail them, so that the music commands try MP3 next.
bool mixerTakesSample(const std::vector<unsigned char>& data, const char* name)
{
    if (soundFormat(data.data(), data.size()) != SoundFormat::Wave)
        return false;
    if (soundHeaderAcceptable(data.data(), data.size()))
        return true;
    printf(" *** can't load file [%s] ***\n", name);
    return false;
}

// Replaced whole, so that an outside player still reading the last music keeps its own copy.
bool writeWholeFile(const std::string& path, const std::vector<unsigned char>& bytes)
{
    return writeFileAtomically(path, bytes.data(), bytes.size()) == AtomicWriteResult::Written;
}

bool validChannel(int channel)
{
    return channel >= 0 && channel < MIXER_CHANNEL_COUNT;
}

}  // namespace

void mp3callback(void* userdata, Uint8* stream, int len)
{
    auto* player = static_cast<MAD_WRAPPER*>(userdata);
    if (MAD_WRAPPER_playAudio(player, stream, len) == 0) {
        // Stopped, the player reports its end once instead of once per chunk.
        MAD_WRAPPER_stop(player);
        postEngineEvent(MP3_END_EVENT);
    }
}

void TovraneLabel::openAudio()
{
    if (Mix_OpenAudio(22050, AUDIO_S16SYS, 2, 2048) < 0) {
        printf("Couldn't open audio device!\n  reason: [%s].\n", SDL_GetError());
        audio_open_flag = false;
        return;
    }
    int rate = 0, channels = 0;
    Uint16 format = 0;
    Mix_QuerySpec(&rate, &format, &channels);
    printf("Audio: %d Hz %d bit %s\n", rate, format & 0xFF, channels >= 2 ? "stereo" : "mono");
    audio_open_flag = true;
    Mix_AllocateChannels(MIXER_CHANNEL_COUNT);
    Mix_ChannelFinished(waveCallback);
}

bool TovraneLabel::readResource(const char* name, std::vector<unsigned char>& bytes)
{
    if (!reader || !name)
        return false;
    Resource resource = readWholeResource(*reader, name);
    bytes = std::move(resource.bytes);
    return resource.status == ResourceStatus::Read && !bytes.empty();
}

int TovraneLabel::channelVolume(int channel) const
{
    int volume = channel == VOICE_CHANNEL ? voice_volume : se_volume;
    return scaleByMainVolume(volume, 128, 10000);
}

int TovraneLabel::playWave(const char* file_name, bool loop, int channel, int mode)
{
    if (!audio_open_flag || !validChannel(channel))
        return -1;
    Mix_Pause(channel);

    if (!(mode & PLAY_WAVE_PLAY)) {
        std::vector<unsigned char> bytes;
        bool found = readResource(file_name, bytes);
        // A paused sample would hold the channel for good (and a voice wait with it).
        freeChannel(channel);
        if (!found)
            return -1;
        std::vector<unsigned char> data = toMixerData(std::move(bytes), file_name);
        if (!mixerTakesSample(data, file_name))
            return -1;
        // The mixer copies the samples; the buffer goes when this returns.
        wave_sample[channel] = Mix_LoadWAV_RW(SDL_RWFromConstMem(data.data(), static_cast<int>(data.size())), 1);
    }
    if (!wave_sample[channel])
        return -1;

    Mix_Volume(channel, channelVolume(channel));
    if (mode & PLAY_WAVE_LOAD)
        return 0;
    Mix_PlayChannel(channel, wave_sample[channel], loop ? -1 : 0);
    return 0;
}

int TovraneLabel::playMP3(int cd_track)
{
    if (!audio_open_flag)
        return -1;
    std::string name;
    if (music_file_name) {
        name = *music_file_name;
    } else {
        char track_name[32];
        snprintf(track_name, sizeof track_name, "cd\\track%2.2d.mp3", cd_track);
        name = track_name;
    }
    std::vector<unsigned char> bytes;
    if (!readResource(name.c_str(), bytes))
        return -1;
    static const unsigned char asf_header[] = {0x30, 0x26, 0xB2, 0x75};
    if ((bytes.size() >= 4 && std::memcmp(bytes.data(), asf_header, 4) == 0) ||
        !holdsMP3Frame(bytes.data(), bytes.size()))
        return -1;

    // The running player streams from the buffer: it goes before the buffer is replaced.
    releaseMP3Player();
    mp3_buffer = std::move(bytes);
    SDL_RWops* source = SDL_RWFromConstMem(mp3_buffer.data(), static_cast<int>(mp3_buffer.size()));
    MadWrapperPtr player(MAD_WRAPPER_new_rwops(source, nullptr, nullptr));
    if (MAD_WRAPPER_error(player.get())) {
        mp3_buffer.clear();
        return -1;
    }
    mp3_player = std::move(player);
    setMP3Volume();
    Mix_HookMusic(mp3callback, mp3_player.get());
    MAD_WRAPPER_play(mp3_player.get());
    return 0;
}

int TovraneLabel::playMIDIFile(const char* file_name)
{
    if (!audio_open_flag)
        return -1;
    if (loaded_midi && loaded_midi_name == file_name)
        return playMIDI();
    std::vector<unsigned char> bytes;
    if (!readResource(file_name, bytes)) {
        printf(" *** can't find file [%s] ***\n", file_name);
        return -1;
    }
    // The mixer's MIDI loader keeps whatever it was given when it is not MIDI.
    if (soundFormat(bytes.data(), bytes.size()) != SoundFormat::Midi ||
        !soundHeaderAcceptable(bytes.data(), bytes.size())) {
        printf(" *** can't load file [%s] ***\n", file_name);
        return -1;
    }
    if (midi_music == loaded_midi.get())
        midi_music = nullptr;
    loaded_midi.reset();
    loaded_midi_name.clear();
    if (!writeMIDITemporaryFile(bytes)) {
        printf("can't open temporaly MIDI file %s\n", "tmp.mid");
        return -1;
    }
    loaded_midi_name = file_name;
    return playMIDI();
}

bool TovraneLabel::writeMIDITemporaryFile(const std::vector<unsigned char>& bytes)
{
    // The game directory may be read-only; the save directory is this player's own.
    midi_temporary_path = savePath() + "tmp.mid";
    if (writeWholeFile(midi_temporary_path, bytes))
        return true;
    std::error_code error;
    const std::filesystem::path temporary = std::filesystem::temp_directory_path(error);
    if (error)
        return false;
    midi_temporary_path = (temporary / ("tovrane-" + std::to_string(getpid()) + "-tmp.mid")).string();
    return writeWholeFile(midi_temporary_path, bytes);
}

int TovraneLabel::playMIDI()
{
    int loops = midi_play_loop_flag ? -1 : 0;

    // The player runs the command with the file as one argument of its own, never through a shell.
    const char* command = getenv("MUSIC_CMD");
    if (command) {
        signal(SIGCHLD, midiCallback);
        loops = 0;  // the end of the external player restarts the music
    }
    Mix_SetMusicCMD(command);

    if (!loaded_midi)
        loaded_midi.reset(Mix_LoadMUS(midi_temporary_path.c_str()));
    if (!loaded_midi) {
        printf("can't load MIDI file %s\n", midi_temporary_path.c_str());
        loaded_midi_name.clear();
        return -1;
    }
    midi_music = loaded_midi.get();
    Mix_VolumeMusic(scaleByMainVolume(music_volume, 1, 100));
    Mix_PlayMusic(midi_music, loops);
    current_cd_track = -2;
    return 0;
}

int TovraneLabel::playCDAudio(int track)
{
    // A track the disc does not have plays nothing.
    if (!cdrom_info || track < 1 || track > cdrom_info->numtracks)
        return 0;
    int seconds = static_cast<int>(cdrom_info->track[track - 1].length / CD_FPS);
    SDL_CDPlayTracks(cdrom_info, track - 1, 0, 1, 0);
    cdaudioTimer().arm(seconds * 1000);
    return 0;
}

void TovraneLabel::releaseMP3Player()
{
    if (!mp3_player)
        return;
    MAD_WRAPPER_stop(mp3_player.get());
    // The hook is gone once this returns, so the player can go.
    Mix_HookMusic(nullptr, nullptr);
    mp3_player.reset();
    mp3_buffer.clear();
}

void TovraneLabel::stopBGM(bool keep_names)
{
    if (cdaudio_flag && cdrom_info) {
        cdaudioTimer().cancel();
        CDstatus status = SDL_CDStatus(cdrom_info);
        if (status == CD_PLAYING || status == CD_PAUSED)
            SDL_CDStop(cdrom_info);
    }

    releaseMP3Player();
    freeChannel(MUSIC_CHANNEL);
    if (!keep_names) {
        music_file_name.reset();
        mp3_play_loop_flag = false;
    }

    // The loaded music stays for the next play of the same name.
    if (midi_music) {
        Mix_HaltMusic();
        midi_music = nullptr;
    }
    if (!keep_names) {
        midi_file_name.reset();
        midi_play_loop_flag = false;
        play_loop_flag = false;
        current_cd_track = -1;
        // The loop of a forgotten CD track would otherwise repeat the next MP3 played once.
        music_play_loop_flag = false;
    }
}

void TovraneLabel::playClickVoice()
{
    if (clickstr_state != 1 && clickstr_state != 2)
        return;
    const std::string& name = clickvoice_file_name[clickstr_state - 1];
    if (!name.empty())
        playWave(name.c_str(), false, WAVE_CHANNEL, 0);
}

void TovraneLabel::playMPEG(const char*, bool)
{
    printf("mpegplay command is disabled.\n");
}

void TovraneLabel::playAVI(const char*, bool)
{
    printf("avi command is disabled.\n");
}

void TovraneLabel::freeChannel(int channel)
{
    if (!validChannel(channel) || !wave_sample[channel])
        return;
    if (audio_open_flag)
        Mix_Pause(channel);
    Mix_FreeChunk(wave_sample[channel]);
    wave_sample[channel] = nullptr;
}

void TovraneLabel::stopAllSound()
{
    stopCommand();
    loopbgmstopCommand();
    loop_bgm_name = {};
    // Nothing a finished game started keeps playing: the effect channels go too.
    if (audio_open_flag)
        Mix_HaltChannel(-1);
    for (int channel = 0; channel < MIXER_CHANNEL_COUNT; ++channel)
        freeChannel(channel);
    loaded_midi.reset();
    loaded_midi_name.clear();
}

bool TovraneLabel::voiceChannelBusy() const
{
    return wave_sample[VOICE_CHANNEL] != nullptr;
}

void TovraneLabel::setSampleVolumes(int first, int last)
{
    if (!audio_open_flag)
        return;
    for (int channel = first; channel <= last; ++channel) {
        if (wave_sample[channel])
            Mix_Volume(channel, channelVolume(channel));
    }
}

void TovraneLabel::setMP3Volume()
{
    if (mp3_player)
        MAD_WRAPPER_setvolume(mp3_player.get(), scaleByMainVolume(music_volume, 1, 100));
}

void TovraneLabel::applyMasterVolume()
{
    setMP3Volume();
    // The voice keeps its own volume under the master volume, as everywhere else.
    setSampleVolumes(VOICE_CHANNEL, SOUND_EFFECT_CHANNEL_LAST);
    setSampleVolumes(LOOPBGM_CHANNEL, LOOPBGM_LOOP_CHANNEL);
}

void TovraneLabel::onMP3End()
{
    // A player still playing was started after the one that ended.
    if (!mp3_player || mp3_player->playing)
        return;
    if (mp3_play_loop_flag || (music_play_loop_flag && !cdaudio_flag)) {
        stopBGM(true);
        playMP3(current_cd_track);
    } else {
        stopBGM(false);
    }
}

void TovraneLabel::onCDAudioEnd()
{
    if (music_play_loop_flag) {
        stopBGM(true);
        playCDAudio(current_cd_track);
    } else {
        stopBGM(false);
    }
}

void TovraneLabel::onMIDIEnd()
{
    // Halting a player also ends its process: only the end of the music that plays now counts.
    if (!midi_play_loop_flag || !midi_music || Mix_PlayingMusic())
        return;
    playMIDI();
}

void TovraneLabel::onChannelEnd(int channel)
{
    // The end of an earlier start must not free what the channel plays now.
    if (!validChannel(channel) || !wave_sample[channel] || (audio_open_flag && Mix_Playing(channel)))
        return;
    Mix_FreeChunk(wave_sample[channel]);
    wave_sample[channel] = nullptr;
    if (channel == LOOPBGM_CHANNEL && loop_bgm_name[0])
        playWave(nullptr, true, LOOPBGM_LOOP_CHANNEL, PLAY_WAVE_PLAY);
}
