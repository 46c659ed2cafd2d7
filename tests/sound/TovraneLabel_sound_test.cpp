// Playback in the running engine on the silent dummy device: samples and their modes, Ogg Vorbis
// and MP3 through the reader, the volume arithmetic, stopping music, the sound-end events, click
// voices and MIDI through an outside command.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>

#include "sound/SoundFixtures.h"
#include "sound/Volume.h"
#include "support/EngineHarness.h"

namespace {

// Drives the engine's sound calls directly while its script sits in a long wait, then checks the
// results in the mixer and in the engine's sample slots, player and name fields. Files go into the
// game directory before the call that loads them. A sound's end arrives as an event, so tests
// either let the loop run or hand flushEventSub an event themselves to imitate a late one.
// main_volume is a global that outlives an engine; tests that change it put 70 back. MIDI goes
// through a shell script whose log is counted. One test runs a whole program under a memory limit
// instead.
const char* const parked_game = "*define\ngame\n*start\nwait 1000000\n";

// The file as its only copy in the game directory.
void put(EngineHarness& h, const std::string& name, const std::string& bytes)
{
    h.game().write(name, bytes);
}

// Runs the loop until the engine is idle for a moment (queued sound events handled).
void settle(EngineHarness& h, int ms = 50)
{
    h.runFor(ms);
}

}  // namespace

TEST(AudioPlayback, TheDeviceOpensInTheMixersFixedFormat)
{
    EngineHarness h(parked_game);
    ASSERT_TRUE(h.ready());
    ASSERT_TRUE(h.engine().audio_open_flag);
    int rate = 0, channels = 0;
    Uint16 format = 0;
    ASSERT_NE(Mix_QuerySpec(&rate, &format, &channels), 0);
    EXPECT_EQ(rate, 22050);
    EXPECT_EQ(format, AUDIO_S16SYS);
    EXPECT_EQ(channels, 2);
    EXPECT_EQ(Mix_AllocateChannels(-1), 54);
}

TEST(AudioPlayback, LoadOnlyWaitsAndPlayOnlyStartsWithoutReadingTheFile)
{
    EngineHarness h(parked_game);
    TovraneLabel& e = h.engine();
    put(h, "se.wav", makeWaveMs(500));
    e.se_volume = 50;
    EXPECT_EQ(e.playWave("se.wav", false, 5, PLAY_WAVE_LOAD), 0);
    ASSERT_NE(e.wave_sample[5], nullptr);
    EXPECT_EQ(Mix_Playing(5), 0);
    // With main_volume at 70 this is 50 * 70 * 128 / 10000 = 44.8, truncated to 44: the volume is
    // set at the load, before anything plays.
    EXPECT_EQ(Mix_Volume(5, -1), 50 * main_volume * 128 / 10000);

    // With the file gone, the start below can only come from the sample loaded above.
    std::filesystem::remove(h.game().path() / "se.wav");
    EXPECT_EQ(e.playWave(nullptr, false, 5, PLAY_WAVE_PLAY), 0);
    EXPECT_EQ(Mix_Playing(5), 1);

    EXPECT_EQ(e.playWave(nullptr, false, 6, PLAY_WAVE_PLAY), -1);
    EXPECT_EQ(Mix_Playing(6), 0);
}

TEST(AudioPlayback, WhatCannotBeLoadedLeavesNothingToPlay)
{
    EngineHarness h(parked_game);
    TovraneLabel& e = h.engine();
    put(h, "junk.wav", std::string(3000, 'x'));
    put(h, "good.wav", makeWaveMs(100));
    EXPECT_EQ(e.playWave("missing.wav", false, 3), -1);
    EXPECT_EQ(e.playWave("junk.wav", false, 3), -1);
    EXPECT_EQ(e.wave_sample[3], nullptr);
    EXPECT_EQ(e.playWave("good.wav", false, 54), -1);
    EXPECT_EQ(e.playWave("good.wav", false, -1), -1);

    // Only the flag changes, the device stays open; with it cleared, each of the three kinds of
    // playback refuses.
    e.audio_open_flag = false;
    EXPECT_EQ(e.playWave("good.wav", false, 3), -1);
    EXPECT_EQ(e.playMP3(0), -1);
    EXPECT_EQ(e.playMIDIFile("good.wav"), -1);
    // playMIDIFile copies its resource to tmp.mid before playing; the absent file shows that the
    // refusal comes before the copy.
    EXPECT_FALSE(h.game().exists("tmp.mid"));
    e.audio_open_flag = true;
}

namespace {

// The Ogg Vorbis file with the sample rate of its identification header replaced, and the first
// page's checksum made anew so that the decoder takes the page.
std::string withVorbisRate(std::string ogg, uint32_t rate)
{
    const size_t segments = static_cast<unsigned char>(ogg[26]);
    size_t length = 27 + segments;
    for (size_t i = 0; i < segments; ++i)
        length += static_cast<unsigned char>(ogg[27 + i]);
    // After the packet type, "vorbis", the version and the channel count.
    const size_t rate_at = 27 + segments + 1 + 6 + 4 + 1;
    for (int i = 0; i < 4; ++i)
        ogg[rate_at + i] = static_cast<char>(rate >> (8 * i));
    for (int i = 22; i < 26; ++i)
        ogg[i] = 0;
    uint32_t crc = 0;
    for (size_t i = 0; i < length; ++i) {
        crc ^= static_cast<uint32_t>(static_cast<unsigned char>(ogg[i])) << 24;
        for (int bit = 0; bit < 8; ++bit)
            crc = crc & 0x80000000u ? (crc << 1) ^ 0x04C11DB7u : crc << 1;
    }
    for (int i = 0; i < 4; ++i)
        ogg[22 + i] = static_cast<char>(crc >> (8 * i));
    return ogg;
}

}  // namespace

TEST(AudioPlayback, AnOggVorbisOfARateTheMixerCannotConvertIsRefused)
{
    EngineHarness h(parked_game);
    TovraneLabel& e = h.engine();
    const std::string ogg = soundFixture("tone_mono_44100.ogg");
    put(h, "same.ogg", withVorbisRate(ogg, 44100));
    ASSERT_EQ(e.playWave("same.ogg", false, 7), 0);  // the rewrite itself keeps the file whole
    for (uint32_t rate : {1u, 100u, 5000000u}) {
        put(h, "odd.ogg", withVorbisRate(ogg, rate));
        testing::internal::CaptureStdout();
        EXPECT_EQ(e.playWave("odd.ogg", false, 8), -1) << rate;
        EXPECT_EQ(testing::internal::GetCapturedStdout(), " *** can't load file [odd.ogg] ***\n") << rate;
        EXPECT_EQ(e.wave_sample[8], nullptr) << rate;
    }
}

TEST(AudioPlayback, AMissingFileLeavesNoPausedSampleBehind)
{
    EngineHarness h(parked_game);
    TovraneLabel& e = h.engine();
    put(h, "voice.wav", makeWaveMs(3000));
    ASSERT_EQ(e.playWave("voice.wav", false, VOICE_CHANNEL), 0);
    EXPECT_EQ(e.playWave("missing.wav", false, VOICE_CHANNEL), -1);
    // A paused voice would never end, and a wait for the voice with it.
    EXPECT_EQ(e.wave_sample[VOICE_CHANNEL], nullptr);
    EXPECT_FALSE(e.voiceChannelBusy());
}

TEST(AudioPlayback, OggVorbisIsDecodedIntoASample)
{
    EngineHarness h(parked_game);
    TovraneLabel& e = h.engine();
    put(h, "tone.ogg", soundFixture("tone_mono_44100.ogg"));
    ASSERT_EQ(e.playWave("tone.ogg", false, 7), 0);
    ASSERT_NE(e.wave_sample[7], nullptr);
    // A quarter second, converted by the mixer to 22050 Hz stereo 16-bit.
    EXPECT_GE(e.wave_sample[7]->alen, 22050u * 4 / 4 - 16);
    // alen counts bytes: 22050 frames a second at 4 bytes each make 22050 bytes in a quarter
    // second. The bounds, 22034 and 26146, leave room for what decoding and resampling add or lose
    // at the ends.
    EXPECT_LE(e.wave_sample[7]->alen, 22050u * 4 / 4 + 4096);
    EXPECT_EQ(Mix_Playing(7), 1);
}

TEST(AudioPlayback, ChannelVolumesScaleByTheMasterVolume)
{
    EngineHarness h(parked_game);
    TovraneLabel& e = h.engine();
    put(h, "a.wav", makeWaveMs(500));
    struct Case {
        int channel, voice, se, master, expected;
    };
    // Channel 0 follows voice_volume, channels 1 and 51 se_volume; in those rows the other volume
    // differs, so a mix-up would show. Fourth row: 30 * 70 * 128 / 10000 = 26.88, truncated to 26.
    const Case cases[] = {
        {0, 80, 100, 70, 71},  // 80 * 70 * 128 / 10000, truncated
        {0, 100, 10, 100, 128},
        {1, 10, 100, 50, 64},
        {51, 100, 30, 70, 26},
        {53, 100, 100, 0, 0},
    };
    for (const Case& c : cases) {
        e.voice_volume = c.voice;
        e.se_volume = c.se;
        main_volume = c.master;
        ASSERT_EQ(e.playWave("a.wav", false, c.channel), 0);
        EXPECT_EQ(Mix_Volume(c.channel, -1), c.expected) << c.channel;
    }
    main_volume = 70;
}

TEST(AudioPlayback, TheMasterVolumeKeysReachSamplesAndTheMP3Player)
{
    EngineHarness h(parked_game);
    TovraneLabel& e = h.engine();
    put(h, "a.wav", makeWaveMs(2000));
    put(h, "m.mp3", soundFixture("tone_stereo_44100.mp3"));
    e.music_file_name = "m.mp3";
    ASSERT_EQ(e.playMP3(0), 0);
    ASSERT_EQ(e.playWave("a.wav", false, 4), 0);
    ASSERT_EQ(e.playWave("a.wav", false, 50), 0);
    e.se_volume = 50;
    e.music_volume = 80;
    main_volume = 70;
    SDL_Event event{};
    event.type = SDL_JOYBUTTONDOWN;
    event.jbutton.button = GP2X_VOLUME_UP;
    e.handleEvent(event);
    EXPECT_EQ(main_volume, 80);
    // One key press has added 10 to the master volume: 50 * 80 * 128 / 10000 = 51.2, so 51.
    // Channel 50 stays at 89, from 100 * 70 * 128 / 10000.
    EXPECT_EQ(Mix_Volume(4, -1), 50 * 80 * 128 / 10000);
    EXPECT_EQ(Mix_Volume(50, -1), 100 * 70 * 128 / 10000);  // kept until its next start
    // Two truncating divisions in this order: 80 * 80 / 100 = 64, then 64 * 128 / 100 = 81.92, so
    // 81.
    EXPECT_EQ(e.mp3_player->volume, (80 * 80 / 100) * 128 / 100);
    main_volume = 70;
}

TEST(AudioPlayback, MP3MusicStreamsFromTheNamedFileOrTheTrackFile)
{
    EngineHarness h(parked_game);
    TovraneLabel& e = h.engine();
    put(h, "cd/track07.mp3", soundFixture("tone_mono_44100.mp3"));
    e.music_volume = 50;
    // No music name is set yet, so the track number picks the file, written with two digits: 7
    // gives cd/track07.mp3.
    ASSERT_EQ(e.playMP3(7), 0);
    ASSERT_TRUE(e.mp3_player);
    EXPECT_TRUE(e.mp3_player->playing);
    EXPECT_EQ(e.mp3_player->volume, (50 * main_volume / 100) * 128 / 100);
    EXPECT_EQ(e.mp3_buffer.size(), soundFixture("tone_mono_44100.mp3").size());
    e.stopBGM(false);
    EXPECT_FALSE(e.mp3_player);
    EXPECT_TRUE(e.mp3_buffer.empty());

    EXPECT_EQ(e.playMP3(8), -1);
    // A name takes precedence over the track number: 8 has no file, yet the call now succeeds with
    // the named one.
    e.music_file_name = "cd/track07.mp3";
    EXPECT_EQ(e.playMP3(8), 0);
}

TEST(AudioPlayback, AnMP3StartedOverARunningOneReplacesIt)
{
    EngineHarness h(parked_game);
    TovraneLabel& e = h.engine();
    put(h, "a.mp3", soundFixture("tone_stereo_44100.mp3"));
    put(h, "b.mp3", soundFixture("tone_stereo_32000.mp3"));
    e.music_file_name = "a.mp3";
    ASSERT_EQ(e.playMP3(0), 0);
    h.runFor(100);
    e.music_file_name = "b.mp3";
    ASSERT_EQ(e.playMP3(0), 0);
    h.runFor(200);  // the audio thread streams from the new buffer only
    ASSERT_TRUE(e.mp3_player);
    EXPECT_EQ(e.mp3_buffer.size(), soundFixture("tone_stereo_32000.mp3").size());
}

TEST(AudioPlayback, WhatIsNotAnMP3IsNotStreamed)
{
    EngineHarness h(parked_game);
    TovraneLabel& e = h.engine();
    // Four foreign bytes ahead of a valid MP3: the data behind them could be decoded, so the
    // refusal has to come from the start of the file.
    std::string wma = "\x30\x26\xB2\x75" + soundFixture("tone_mono_44100.mp3");
    const std::pair<const char*, std::string> cases[] = {
        {"a.wma", wma}, {"a.mid", makeMidi()}, {"a.wav", makeWaveMs(100)}, {"a.txt", std::string(4000, 'x')}};
    for (const auto& [name, bytes] : cases) {
        put(h, name, bytes);
        e.music_file_name = name;
        EXPECT_EQ(e.playMP3(0), -1) << name;
        EXPECT_FALSE(e.mp3_player);
        EXPECT_TRUE(e.mp3_buffer.empty());
    }
}

TEST(AudioPlayback, StoppingMusicKeepsOrForgetsItsNames)
{
    EngineHarness h(parked_game);
    TovraneLabel& e = h.engine();
    put(h, "m.mp3", soundFixture("tone_mono_44100.mp3"));
    put(h, "s.wav", makeWaveMs(500));
    // Both passes set up the same music, as the stop in the first has ended it. keep decides only
    // over names, flags and track number; the player and the sample go in either case.
    for (bool keep : {true, false}) {
        e.music_file_name = "m.mp3";
        e.mp3_play_loop_flag = e.midi_play_loop_flag = e.play_loop_flag = e.music_play_loop_flag = true;
        e.midi_file_name = "x.mid";
        e.current_cd_track = 4;
        ASSERT_EQ(e.playMP3(0), 0);
        ASSERT_EQ(e.playWave("s.wav", true, MUSIC_CHANNEL), 0);
        e.stopBGM(keep);
        EXPECT_FALSE(e.mp3_player);
        EXPECT_EQ(e.wave_sample[MUSIC_CHANNEL], nullptr);
        EXPECT_EQ(e.music_file_name.has_value(), keep);
        EXPECT_EQ(e.midi_file_name.has_value(), keep);
        EXPECT_EQ(e.mp3_play_loop_flag, keep);
        EXPECT_EQ(e.midi_play_loop_flag, keep);
        EXPECT_EQ(e.play_loop_flag, keep);
        EXPECT_EQ(e.music_play_loop_flag, keep);
        EXPECT_EQ(e.current_cd_track, keep ? 4 : -1);
    }
}

TEST(AudioPlayback, TheEndOfAnMP3RestartsItOnlyWhenItLoops)
{
    for (bool loop : {true, false}) {
        EngineHarness h(parked_game);
        TovraneLabel& e = h.engine();
        put(h, "m.mp3", soundFixture("tone_mono_44100.mp3"));
        e.music_file_name = "m.mp3";
        e.mp3_play_loop_flag = loop;
        ASSERT_EQ(e.playMP3(0), 0);
        int ends = 0;
        // Takes the place of the engine's own loop, so that each event can be counted before
        // handleEvent acts on it and restarts or stops the music.
        auto countEnds = [&](int ms) {
            Uint32 deadline = SDL_GetTicks() + static_cast<Uint32>(ms);
            // The signed difference stays right when the tick counter wraps: at tick 0xFFFFFFF0
            // with a deadline of 5 it is -21, so the loop goes on.
            while (static_cast<Sint32>(SDL_GetTicks() - deadline) < 0) {
                SDL_Event event;
                if (!SDL_PollEvent(&event)) {
                    SDL_Delay(1);
                    continue;
                }
                // The first end cuts the waiting time to 50 ms, far less than the half-second
                // tone, so a restarted stream cannot play to its end within it and be counted too.
                if (event.type == SDL_USEREVENT + MP3_END_EVENT && ++ends == 1)
                    deadline = SDL_GetTicks() + 50;  // a little longer: no second end may follow
                e.handleEvent(event);
            }
        };
        countEnds(5000);
        EXPECT_EQ(ends, 1);  // one end event per stream
        if (loop) {
            // A new player on the same file follows the one that ended.
            ASSERT_TRUE(e.mp3_player);
            EXPECT_TRUE(e.mp3_player->playing);
            EXPECT_EQ(e.music_file_name, "m.mp3");
        } else {
            EXPECT_FALSE(e.mp3_player);
            EXPECT_FALSE(e.music_file_name);
        }
    }
}

TEST(AudioPlayback, AnEndEventOfAnEarlierMP3LeavesThePlayingOneAlone)
{
    EngineHarness h(parked_game);
    TovraneLabel& e = h.engine();
    put(h, "m.mp3", soundFixture("tone_stereo_44100.mp3"));
    e.music_file_name = "m.mp3";
    ASSERT_EQ(e.playMP3(0), 0);
    MAD_WRAPPER* player = e.mp3_player.get();
    // The event does not say which player ended, so the engine has to look at the current one,
    // which is still streaming. Acting on the event would stop this music or start it anew.
    e.flushEventSub(userEvent(MP3_END_EVENT));
    EXPECT_EQ(e.mp3_player.get(), player);
    EXPECT_EQ(e.music_file_name, "m.mp3");
}

TEST(AudioPlayback, TheEndOfACDTrackKeepsItsNumberOnlyWhenItLoops)
{
    EngineHarness h(parked_game);
    TovraneLabel& e = h.engine();
    for (bool loop : {true, false}) {
        e.current_cd_track = 3;
        e.music_play_loop_flag = loop;
        e.flushEventSub(userEvent(CDAUDIO_END_EVENT));
        // Without a drive the restart plays nothing, but the track stays the current one.
        EXPECT_EQ(e.current_cd_track, loop ? 3 : -1) << loop;
    }
}

TEST(AudioPlayback, AFinishedChannelFreesItsSampleButARestartedOneKeepsIt)
{
    EngineHarness h(parked_game);
    TovraneLabel& e = h.engine();
    put(h, "short.wav", makeWaveMs(50));
    put(h, "long.wav", makeWaveMs(3000));
    ASSERT_EQ(e.playWave("short.wav", false, 9), 0);
    // The sample is freed when the engine handles the end event, not when the sound falls silent,
    // so the loop has to run for it.
    ASSERT_TRUE(h.runUntil([&] { return e.wave_sample[9] == nullptr; }, 3000));

    ASSERT_EQ(e.playWave("long.wav", false, 9), 0);
    // An end event that comes late, after the channel was started again. Freeing on it would take
    // the sample from a sound still playing.
    e.flushEventSub(userEvent(CHANNEL_END_EVENT, 9));
    EXPECT_NE(e.wave_sample[9], nullptr);
    EXPECT_EQ(Mix_Playing(9), 1);
    e.flushEventSub(userEvent(CHANNEL_END_EVENT, 999));  // no such channel: ignored
}

TEST(AudioPlayback, ALoopingSampleKeepsPlaying)
{
    EngineHarness h(parked_game);
    TovraneLabel& e = h.engine();
    put(h, "short.wav", makeWaveMs(50));
    ASSERT_EQ(e.playWave("short.wav", true, 12), 0);
    settle(h, 400);
    EXPECT_NE(e.wave_sample[12], nullptr);
    EXPECT_EQ(Mix_Playing(12), 1);
}

TEST(AudioPlayback, TheClickVoiceBelongsToTheWaitKind)
{
    EngineHarness h(parked_game);
    TovraneLabel& e = h.engine();
    put(h, "click.wav", makeWaveMs(1000));
    put(h, "page.wav", makeWaveMs(2000));
    // State 1 takes the first name, state 2 the second, states 0 and 3 none. The two lengths
    // differ so that alen tells which was loaded: 88200 bytes for one second, 176400 for two.
    e.clickvoice_file_name = {"click.wav", "page.wav"};
    struct Case {
        int state;
        Uint32 length;  // 0: nothing plays
    };
    const Case cases[] = {{0, 0}, {1, 22050 * 4}, {2, 22050 * 8}, {3, 0}};
    for (const Case& c : cases) {
        // Clears the sample of the row before; without this the last row would find page.wav still
        // loaded.
        e.freeChannel(WAVE_CHANNEL);
        e.clickstr_state = c.state;
        e.playClickVoice();
        if (c.length == 0) {
            EXPECT_EQ(e.wave_sample[WAVE_CHANNEL], nullptr) << c.state;
        } else {
            ASSERT_NE(e.wave_sample[WAVE_CHANNEL], nullptr) << c.state;
            EXPECT_EQ(e.wave_sample[WAVE_CHANNEL]->alen, c.length);
        }
    }
    e.clickstr_state = 0;
}

TEST(AudioPlayback, MovieCommandsOnlyPrintThatTheyAreDisabled)
{
    EngineHarness h(parked_game);
    testing::internal::CaptureStdout();
    h.engine().playMPEG("a.mpg", false);
    h.engine().playAVI("a.avi", true);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "mpegplay command is disabled.\navi command is disabled.\n");
}

// MIDI goes through an outside player named by the environment; this one appends what it was
// given to a log, so each play of the music leaves one copy there.
class MidiPlayback : public testing::Test {
protected:
    void SetUp() override
    {
        player_path = tools.write("player.sh", "#!/bin/sh\ncat \"$1\" >> \"" + tools.str() + "/played\"\n");
        std::filesystem::permissions(player_path, std::filesystem::perms::owner_all);
        setenv("MUSIC_CMD", player_path.c_str(), 1);
    }
    void TearDown() override
    {
        unsetenv("MUSIC_CMD");
        Mix_SetMusicCMD(nullptr);
        signal(SIGCHLD, SIG_DFL);
    }
    // Puts a one-note MIDI resource under the name and plays it once.
    static int playOnce(EngineHarness& h, const char* name = "theme.mid")
    {
        h.game().write(name, makeMidi());
        h.engine().midi_play_loop_flag = false;
        return h.engine().playMIDIFile(name);
    }
    size_t plays() const
    {
        return tools.exists("played") ? tools.read("played").size() / makeMidi().size() : 0;
    }

    TempDir tools;
    std::filesystem::path player_path;
};

TEST_F(MidiPlayback, TheResourceIsCopiedToTheTemporaryFileAndPlayed)
{
    EngineHarness h(parked_game);
    TovraneLabel& e = h.engine();
    ASSERT_EQ(playOnce(h, "bgm/theme.mid"), 0);
    EXPECT_EQ(h.game().read("tmp.mid"), makeMidi());
    EXPECT_NE(e.midi_music, nullptr);
    EXPECT_EQ(e.current_cd_track, -2);
    ASSERT_TRUE(h.runUntil([&] { return plays() == 1; }, 5000));
    settle(h, 300);
    EXPECT_EQ(plays(), 1u);
}

TEST_F(MidiPlayback, TheEndOfTheOutsidePlayerRestartsLoopingMusic)
{
    EngineHarness h(parked_game);
    TovraneLabel& e = h.engine();
    put(h, "theme.mid", makeMidi());
    e.midi_play_loop_flag = true;
    ASSERT_EQ(e.playMIDIFile("theme.mid"), 0);
    // Three copies need at least two restarts, so this shows that a restarted play is restarted in
    // turn.
    EXPECT_TRUE(h.runUntil([&] { return plays() >= 3; }, 8000));
    e.stopBGM(false);
}

TEST_F(MidiPlayback, AnEndEventWhileTheMusicStillPlaysRestartsNothing)
{
    // This player keeps running, as a real one does for the length of the music.
    tools.write("player.sh", "#!/bin/sh\ncat \"$1\" >> \"" + tools.str() + "/played\"\nexec sleep 5\n");
    EngineHarness h(parked_game);
    TovraneLabel& e = h.engine();
    put(h, "theme.mid", makeMidi());
    e.midi_play_loop_flag = true;
    ASSERT_EQ(e.playMIDIFile("theme.mid"), 0);
    // The script logs before it sleeps, so a count of 1 comes while the player still has about
    // five seconds to run.
    ASSERT_TRUE(h.runUntil([&] { return plays() == 1; }, 5000));
    // The end of a player halted earlier arrives late.
    e.flushEventSub(userEvent(MIDI_END_EVENT));
    settle(h, 300);
    EXPECT_EQ(plays(), 1u);
    e.midi_play_loop_flag = false;
    e.stopBGM(false);
}

TEST_F(MidiPlayback, AMissingResourceIsReported)
{
    EngineHarness h(parked_game);
    testing::internal::CaptureStdout();
    EXPECT_EQ(h.engine().playMIDIFile("none.mid"), -1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), " *** can't find file [none.mid] ***\n");
    EXPECT_EQ(h.engine().midi_music, nullptr);
}

TEST_F(MidiPlayback, WhatIsNotMidiNeverReachesTheMixer)
{
    EngineHarness h(parked_game);
    TovraneLabel& e = h.engine();
    const std::string midi = makeMidi();
    const std::string cases[] = {std::string(2000, '\x5A'), midi.substr(0, 14), makeWaveMs(50)};
    for (const std::string& bytes : cases) {
        put(h, "junk.mid", bytes);
        testing::internal::CaptureStdout();
        EXPECT_EQ(e.playMIDIFile("junk.mid"), -1);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), " *** can't load file [junk.mid] ***\n");
        EXPECT_EQ(e.midi_music, nullptr);
        EXPECT_FALSE(e.loaded_midi);
        EXPECT_FALSE(h.game().exists("tmp.mid"));
    }
    settle(h, 200);
    EXPECT_EQ(plays(), 0u);
}

TEST_F(MidiPlayback, TheSameNameAgainPlaysTheLoadedMusic)
{
    EngineHarness h(parked_game);
    TovraneLabel& e = h.engine();
    ASSERT_EQ(playOnce(h), 0);
    const Mix_Music* first = e.loaded_midi.get();
    ASSERT_TRUE(h.runUntil([&] { return plays() == 1; }, 5000));
    e.stopBGM(false);
    EXPECT_EQ(e.midi_music, nullptr);

    // The resource is not read again, and the music is not loaded again.
    std::filesystem::remove(h.game().path() / "theme.mid");
    ASSERT_EQ(e.playMIDIFile("theme.mid"), 0);
    EXPECT_EQ(e.loaded_midi.get(), first);
    EXPECT_EQ(e.midi_music, first);
    EXPECT_TRUE(h.runUntil([&] { return plays() == 2; }, 5000));
    e.stopBGM(false);

    // Another name is loaded in its place.
    ASSERT_EQ(playOnce(h, "other.mid"), 0);
    EXPECT_EQ(e.loaded_midi_name, "other.mid");
    EXPECT_TRUE(h.game().exists("tmp.mid"));
    e.stopBGM(false);
}

TEST_F(MidiPlayback, TheTemporaryFileGoesToTheSaveDirectory)
{
    EngineHarness h(parked_game);
    TovraneLabel& e = h.engine();
    TempDir saves;
    e.useSaveDirectory(saves.str() + "/");
    ASSERT_EQ(playOnce(h), 0);
    EXPECT_EQ(saves.read("tmp.mid"), makeMidi());
    EXPECT_FALSE(h.game().exists("tmp.mid"));
    ASSERT_TRUE(h.runUntil([&] { return plays() == 1; }, 5000));
    e.stopBGM(false);
}

TEST_F(MidiPlayback, WithoutAWritableSaveDirectoryTheSystemsTemporaryDirectoryServes)
{
    EngineHarness h(parked_game);
    TovraneLabel& e = h.engine();
    TempDir temporary;
    const char* old_tmpdir = getenv("TMPDIR");
    const std::string saved_tmpdir = old_tmpdir ? old_tmpdir : "";
    setenv("TMPDIR", temporary.str().c_str(), 1);
    e.useSaveDirectory(h.game().str() + "/no/such/place/");
    EXPECT_EQ(playOnce(h), 0);
    EXPECT_EQ(std::filesystem::path(e.midi_temporary_path).parent_path(), temporary.path());
    EXPECT_EQ(readFile(e.midi_temporary_path), makeMidi());
    EXPECT_TRUE(h.runUntil([&] { return plays() == 1; }, 5000));
    e.stopBGM(false);
    if (old_tmpdir)
        setenv("TMPDIR", saved_tmpdir.c_str(), 1);
    else
        unsetenv("TMPDIR");
}

namespace {

// 64 bytes of NBZ whose prefix claims 0xFFFFFFF0 bytes, and a SAR whose SPB entry of 12 bytes
// declares a BMP of 4 GB.
std::string hostileNbz()
{
    // The literal is split because B is a hex digit and would be read as part of the escape before
    // it. The length is 4 prefix bytes plus 10 characters.
    std::string bytes("\xFF\xFF\xFF\xF0" "BZh91AY&SY", 14);
    bytes.resize(64, '\x5A');
    return bytes;
}

std::string sarWithHugeSpb()
{
    const std::string data("\xFF\xFF\x55\x55" "abcdefgh", 12);
    // The length must be given: the bytes begin with a zero, where a plain C string would end at
    // once.
    std::string sar("\x00\x01\x00\x00\x00\x14" "P.SPB\0", 12);
    sar += std::string("\x00\x00\x00\x00\x00\x00\x00\x0C", 8);
    return sar + data;
}

}  // namespace

TEST(SoundPlayback, ClaimedLengthsStayWithinWhatTheDataCanYield)
{
    if (addressSanitized())
        GTEST_SKIP() << "an address-space limit leaves the sanitizer no room";
    TempDir game;
    game.write("x.nbz", hostileNbz());
    game.write("arc.sar", sarWithHugeSpb());
    game.write("0.txt", "*define\narc \"arc.sar\"\nsoundpressplgin \"nbzplgin.dll|nbz\"\ngame\n*start\n"
                        "wave \"x.nbz\"\ndwave 1,\"x.nbz\"\nbgm \"x.nbz\"\nwave \"p.spb\"\nmov %200,1\nend\n");
    // The plug-in is registered after arc, which replaces the reader. With 1 GB of address space,
    // reading either claim whole would end on an allocation failure.
    ProgramRun run = runProgram({"-r", game.str(), "-f", encodingFontPath()}, game.str(), 60, 1024);
    // A status of 0 means that the script got past each sound command to its end. The program runs
    // in a process of its own, so the memory limit does not touch the tests.
    EXPECT_EQ(run.exit_status, 0) << run.output;
    EXPECT_EQ(run.output.find("bad_alloc"), std::string::npos) << run.output;
}
