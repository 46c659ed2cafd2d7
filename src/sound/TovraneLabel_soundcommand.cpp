// The sound commands: samples on the effect, wave and loop-BGM channels, the music commands with
// their fallbacks from sample to MP3 to MIDI, CD tracks, volumes, and the "v"/"dv" shorthands.
#include "engine/TovraneLabel.h"

#include <SDL_mixer.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdint>

namespace {

// Carries out the script's sound commands: each handler reads its arguments from script_h, updates
// the playback state and starts or frees channels through playWave, freeChannel and stopBGM.
// Several command names share one handler, which tests the name before it reads the arguments.
// stopBGM(false) clears the music names, loop flags and current track, so handlers set these after
// calling it. A sound that fails to start does not stop the script, which gets RESULT_CONTINUE all
// the same.
int effectChannel(int channel)
{
    // Channel 60 becomes 49 and -1 becomes 0, so the dwave commands cannot load into the wave or
    // music channel.
    return std::clamp(channel, 0, SOUND_EFFECT_CHANNEL_LAST);
}

bool allDigits(std::string_view text)
{
    // all_of is true for empty text, hence the separate test; the cast is needed because isdigit
    // is undefined for negative values.
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); });
}

// One row for each command name that mp3Command serves: save goes to mp3save_flag, and loop
// applies to whichever player takes the file.
struct MusicForm {
    const char* command;
    bool save;
    bool loop;
};

// The first row is also the fallback of mp3Command for a name not listed.
const MusicForm music_forms[] = {
    {"mp3", false, false}, {"bgmonce", false, false}, {"mp3save", true, false},
    {"mp3loop", true, true}, {"bgm", true, true},
};

}  // namespace

int TovraneLabel::waveCommand()
{
    bool loop = script_h.isName("waveloop");
    std::string name = script_h.readStr();
    freeChannel(WAVE_CHANNEL);
    wave_file_name = name;
    wave_play_loop_flag = loop;
    // The result is ignored: the name and loop flag stay recorded even if no sample starts.
    playWave(name.c_str(), loop, WAVE_CHANNEL);
    return RESULT_CONTINUE;
}

int TovraneLabel::wavestopCommand()
{
    freeChannel(WAVE_CHANNEL);
    wave_file_name.reset();
    return RESULT_CONTINUE;
}

int TovraneLabel::dwaveCommand()
{
    bool loop = script_h.isName("dwaveloop");
    int mode = script_h.isName("dwaveload") ? PLAY_WAVE_LOAD : 0;
    int channel = effectChannel(script_h.readInt());
    std::string name = script_h.readStr();
    playWave(name.c_str(), loop, channel, mode);
    return RESULT_CONTINUE;
}

int TovraneLabel::dwaveplayCommand()
{
    bool loop = script_h.isName("dwaveplayloop");
    int channel = effectChannel(script_h.readInt());
    // No name is needed, as this mode starts what the channel holds; an empty channel stays
    // silent.
    playWave(nullptr, loop, channel, PLAY_WAVE_PLAY);
    return RESULT_CONTINUE;
}

int TovraneLabel::dwavestopCommand()
{
    // Not clamped like the other dwave commands: freeChannel ignores a number outside the mixer's
    // range instead of stopping a neighbour.
    freeChannel(script_h.readInt());
    return RESULT_CONTINUE;
}

int TovraneLabel::playCommand()
{
    bool loop = !script_h.isName("playonce");
    std::string name = script_h.readStr();

    // A leading '*' marks a track number, as in "*5"; anything else, even an empty name, is taken
    // as a MIDI file.
    if (name.empty() || name[0] != '*') {
        stopBGM(false);
        midi_file_name = name;
        midi_play_loop_flag = play_loop_flag = loop;
        playMIDIFile(name.c_str());
        return RESULT_CONTINUE;
    }

    int track = leadingDecimal(name.c_str() + 1);
    music_play_loop_flag = loop;
    if (track == current_cd_track)
        return RESULT_CONTINUE;  // the track plays on; only its loop flag changed
    stopBGM(false);
    // Set again because stopBGM(false) has just cleared it.
    music_play_loop_flag = loop;
    current_cd_track = track;
    // Without CD audio the track comes from an MP3 file: track 5 is "cd\track05.mp3", since
    // stopBGM has cleared music_file_name.
    if (!cdaudio_flag)
        playMP3(track);
    else if (cdrom_info)
        playCDAudio(track);
    return RESULT_CONTINUE;
}

int TovraneLabel::mp3stopCommand()
{
    stopBGM(false);
    return RESULT_CONTINUE;
}

int TovraneLabel::mp3Command()
{
    const MusicForm* form = &music_forms[0];
    for (const MusicForm& candidate : music_forms) {
        if (script_h.string_buffer == candidate.command)
            form = &candidate;
    }
    mp3save_flag = form->save;
    stopBGM(false);
    mp3_play_loop_flag = form->loop;

    std::string name = script_h.readStr();
    // An empty name only stops the music that was playing.
    if (name.empty())
        return RESULT_CONTINUE;
    music_file_name = name;
    // The order matters: playMP3 is tried only when the sample fails, and it takes its file from
    // music_file_name, so track 0 goes unused.
    if (playWave(name.c_str(), form->loop, MUSIC_CHANNEL) == 0 || playMP3(0) == 0)
        return RESULT_CONTINUE;
    // playMIDI reads this flag when it starts, so it must be set before the call.
    midi_play_loop_flag = form->loop;
    playMIDIFile(name.c_str());
    return RESULT_CONTINUE;
}

int TovraneLabel::mp3volCommand()
{
    music_volume = script_h.readInt();
    setMP3Volume();
    return RESULT_CONTINUE;
}

int TovraneLabel::loopbgmCommand()
{
    std::string first = script_h.readStr();
    std::string second = script_h.readStr();
    stopBGM(false);
    loop_bgm_name = {first, second};
    // Loaded ahead without starting, so that onChannelEnd can start it in a loop as soon as the
    // first sample ends.
    playWave(second.c_str(), false, LOOPBGM_LOOP_CHANNEL, PLAY_WAVE_LOAD);
    playWave(first.c_str(), false, LOOPBGM_CHANNEL);
    return RESULT_CONTINUE;
}

int TovraneLabel::loopbgmstopCommand()
{
    freeChannel(LOOPBGM_CHANNEL);
    freeChannel(LOOPBGM_LOOP_CHANNEL);
    // onChannelEnd checks only this first name before it starts the loop part.
    loop_bgm_name[0].reset();
    return RESULT_CONTINUE;
}

int TovraneLabel::chvolCommand()
{
    int channel = script_h.readInt();
    // A volume of 50 gives 64. It lasts until playWave or a volume command sets the channel again.
    int volume = script_h.readInt();
    // Computed wide: a script may give any number, and the mixer caps what is too loud.
    if (audio_open_flag && channel >= 0 && channel < MIXER_CHANNEL_COUNT && wave_sample[channel])
        Mix_Volume(channel, static_cast<int>(std::clamp<int64_t>(int64_t{volume} * 128 / 100, INT_MIN, INT_MAX)));
    return RESULT_CONTINUE;
}

int TovraneLabel::voicevolCommand()
{
    voice_volume = script_h.readInt();
    setSampleVolumes(VOICE_CHANNEL, VOICE_CHANNEL);
    return RESULT_CONTINUE;
}

int TovraneLabel::sevolCommand()
{
    se_volume = script_h.readInt();
    // Starts one above the voice channel, whose volume belongs to voicevolCommand.
    setSampleVolumes(VOICE_CHANNEL + 1, SOUND_EFFECT_CHANNEL_LAST);
    setSampleVolumes(LOOPBGM_CHANNEL, LOOPBGM_LOOP_CHANNEL);
    return RESULT_CONTINUE;
}

int TovraneLabel::stopCommand()
{
    stopBGM(false);
    return wavestopCommand();
}

int TovraneLabel::playShorthand(const std::string& word)
{
    struct Shorthand {
        const char* prefix;
        const char* directory;
        int channel;
    };
    static const Shorthand shorthands[] = {{"v", "wav", WAVE_CHANNEL}, {"dv", "voice", VOICE_CHANNEL}};
    for (const Shorthand& s : shorthands) {
        std::string_view prefix = s.prefix;
        // "dv12" plays voice/12.wav on the voice channel, and "v07" plays wav/07.wav with its zero
        // kept. A bare "v" or a word such as "vol" does not match.
        if (word.size() > prefix.size() && word.compare(0, prefix.size(), prefix) == 0 &&
            allDigits(std::string_view(word).substr(prefix.size()))) {
            std::string file = std::string(s.directory) + '/' + word.substr(prefix.size()) + ".wav";
            playWave(file.c_str(), false, s.channel);
            return RESULT_CONTINUE;
        }
    }
    return RESULT_NO_MATCH;
}
