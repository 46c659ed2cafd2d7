// The sound commands run from scripts: channels and their limits, load and play, the music
// commands and their fallbacks, CD tracks, loop BGM, the volumes and the "v"/"dv" shorthands.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <cstring>

#include "sound/SoundFixtures.h"
#include "sound/Volume.h"
#include "support/EngineHarness.h"

namespace {

// Runs the game's start label up to the marker that sets %1 to 1; the script then parks.
std::string game(const std::string& body)
{
    // body must end in a newline, or the marker would join its last command. The long wait keeps
    // the engine alive with its sounds running while a test looks at them.
    return "*define\ngame\n*start\n" + body + "mov %1,1\nwait 1000000\n";
}

// Each run() builds a new harness, so the rows of a case loop share no engine or game directory.
// Tests that must act between the building and the start, or halfway through the script, create
// the harness themselves.
class SoundCommand : public testing::Test {
protected:
    // The game with the resources it plays, run until its commands are done.
    void run(const std::string& body, const std::vector<std::pair<std::string, std::string>>& files = {})
    {
        harness = std::make_unique<EngineHarness>(game(body));
        ASSERT_TRUE(harness->ready());
        for (const auto& [name, bytes] : files)
            harness->game().write(name, bytes);
        // Started only now: the game directory comes with the harness, and the script looks for
        // its files as soon as it runs, so they are written in between.
        harness->start();
        // %1 at 1 means that the commands were carried out, not that their sounds have ended. A
        // failed ASSERT here leaves run() only; the test body goes on.
        ASSERT_TRUE(harness->runUntil([&] { return harness->var(1) == 1; }));
    }
    TovraneLabel& e() { return harness->engine(); }

    std::unique_ptr<EngineHarness> harness;
};

// Three seconds, so that a sample that should still be playing has not ended by itself when the
// checks run.
const std::string long_wave = makeWaveMs(3000);

}  // namespace

TEST_F(SoundCommand, DwaveLimitsTheChannelToTheEffectRange)
{
    struct Case {
        const char* channel;
        int played_on;
    };
    // Out-of-range numbers move to the nearest effect channel, 60 to 49 and -3 to 0; channels
    // above 49 serve other sounds.
    const Case cases[] = {{"60", 49}, {"49", 49}, {"-3", 0}, {"7", 7}};
    for (const Case& c : cases) {
        run(std::string("dwave ") + c.channel + ",\"se.wav\"\n", {{"se.wav", long_wave}});
        EXPECT_NE(e().wave_sample[c.played_on], nullptr) << c.channel;
        EXPECT_EQ(Mix_Playing(c.played_on), 1) << c.channel;
    }
}

TEST_F(SoundCommand, DwaveloadWaitsForDwaveplay)
{
    run("dwaveload 5,\"se.wav\"\nmov %2,1\nwait 100\ndwaveplay 5\ndwaveplay 6\n", {{"se.wav", long_wave}});
    EXPECT_EQ(Mix_Playing(5), 1);
    EXPECT_EQ(e().wave_sample[6], nullptr);
    EXPECT_EQ(Mix_Playing(6), 0);
}

TEST_F(SoundCommand, DwaveloadAloneDoesNotStart)
{
    run("dwaveload 5,\"se.wav\"\n", {{"se.wav", long_wave}});
    EXPECT_NE(e().wave_sample[5], nullptr);
    EXPECT_EQ(Mix_Playing(5), 0);
}

TEST_F(SoundCommand, DwaveOncePlaysToTheEndAndDwaveloopRepeats)
{
    run("dwave 3,\"blip.wav\"\ndwaveloop 4,\"blip.wav\"\n", {{"blip.wav", makeWaveMs(50)}});
    // Ten lengths of the 50 ms sample: the one played once has been freed by its end event, the
    // looping one must have repeated.
    harness->runFor(500);
    EXPECT_EQ(e().wave_sample[3], nullptr);
    EXPECT_NE(e().wave_sample[4], nullptr);
    EXPECT_EQ(Mix_Playing(4), 1);
}

TEST_F(SoundCommand, DwavestopFreesTheChannelAndIgnoresOthers)
{
    run("dwave 5,\"se.wav\"\ndwave 6,\"se.wav\"\ndwavestop 5\ndwavestop 60\ndwavestop -1\n", {{"se.wav", long_wave}});
    EXPECT_EQ(e().wave_sample[5], nullptr);
    EXPECT_EQ(Mix_Playing(5), 0);
    EXPECT_NE(e().wave_sample[6], nullptr);
}

TEST_F(SoundCommand, WaveRecordsItsNameAndLoopFlagAndWavestopForgetsThem)
{
    struct Case {
        const char* body;
        bool named, loop, sample;
    };
    // wavestop clears the name and frees the sample but leaves wave_play_loop_flag as waveloop set
    // it, which is why the third row expects true.
    const Case cases[] = {
        {"wave \"w.wav\"\n", true, false, true},
        {"waveloop \"w.wav\"\n", true, true, true},
        {"waveloop \"w.wav\"\nwavestop\n", false, true, false},
        {"wave \"missing.wav\"\n", true, false, false},  // the name is kept though nothing plays
    };
    for (const Case& c : cases) {
        run(c.body, {{"w.wav", long_wave}});
        EXPECT_EQ(e().wave_file_name.has_value(), c.named) << c.body;
        EXPECT_EQ(e().wave_play_loop_flag, c.loop) << c.body;
        EXPECT_EQ(e().wave_sample[WAVE_CHANNEL] != nullptr, c.sample) << c.body;
    }
}

TEST_F(SoundCommand, MusicCommandsSetTheSaveAndLoopFlags)
{
    struct Case {
        const char* command;
        bool save, loop;
    };
    // Saving and looping are separate: mp3save saves without looping, mp3loop and bgm do both, mp3
    // and bgmonce neither.
    const Case cases[] = {
        {"mp3", false, false}, {"bgmonce", false, false}, {"mp3save", true, false},
        {"mp3loop", true, true}, {"bgm", true, true},
    };
    for (const Case& c : cases) {
        run(std::string(c.command) + " \"m.mp3\"\n", {{"m.mp3", soundFixture("tone_stereo_44100.mp3")}});
        EXPECT_EQ(e().mp3save_flag, c.save) << c.command;
        EXPECT_EQ(e().mp3_play_loop_flag, c.loop) << c.command;
        EXPECT_EQ(e().music_file_name, "m.mp3") << c.command;
        EXPECT_TRUE(e().mp3_player) << c.command;
    }
}

TEST_F(SoundCommand, BgmOfOggVorbisPlaysAsASampleThatRepeats)
{
    run("bgm \"music.ogg\"\n", {{"music.ogg", soundFixture("tone_stereo_22050.ogg")}});
    // bgm first tries the file as a sample on MUSIC_CHANNEL; for Ogg Vorbis that works, so no
    // stream player is made.
    ASSERT_NE(e().wave_sample[MUSIC_CHANNEL], nullptr);
    EXPECT_FALSE(e().mp3_player);
    harness->runFor(600);  // longer than the quarter-second tone
    EXPECT_EQ(Mix_Playing(MUSIC_CHANNEL), 1);
    EXPECT_NE(e().wave_sample[MUSIC_CHANNEL], nullptr);
}

TEST_F(SoundCommand, BgmOfAnMP3FailsAsASampleAndStreams)
{
    // The tries follow in order: sample, MP3 stream, MIDI. The first fails, the second succeeds
    // and the third is not made, so midi_music stays null.
    run("bgm \"music.mp3\"\n", {{"music.mp3", soundFixture("tone_stereo_44100.mp3")}});
    EXPECT_EQ(e().wave_sample[MUSIC_CHANNEL], nullptr);
    ASSERT_TRUE(e().mp3_player);
    EXPECT_TRUE(e().mp3_player->playing);
    EXPECT_EQ(e().midi_music, nullptr);
}

TEST_F(SoundCommand, BgmWithAnEmptyNameOnlyStopsTheMusic)
{
    run("bgm \"music.mp3\"\nbgm \"\"\n", {{"music.mp3", soundFixture("tone_stereo_44100.mp3")}});
    EXPECT_FALSE(e().mp3_player);
    EXPECT_FALSE(e().music_file_name);
    // bgm sets this flag even when it has nothing to play.
    EXPECT_TRUE(e().mp3_play_loop_flag);
}

TEST_F(SoundCommand, StoppingCommandsForgetTheMusic)
{
    for (const char* stop : {"playstop", "mp3stop", "bgmstop", "stop"}) {
        run(std::string("bgm \"music.mp3\"\nwave \"w.wav\"\n") + stop + "\n",
            {{"music.mp3", soundFixture("tone_stereo_44100.mp3")}, {"w.wav", long_wave}});
        EXPECT_FALSE(e().mp3_player) << stop;
        EXPECT_FALSE(e().music_file_name) << stop;
        EXPECT_FALSE(e().mp3_play_loop_flag) << stop;
        // stop also ends the wave on WAVE_CHANNEL and forgets its name; the other three commands
        // leave both alone.
        bool wave_stopped = std::string(stop) == "stop";
        EXPECT_EQ(e().wave_sample[WAVE_CHANNEL] == nullptr, wave_stopped) << stop;
        EXPECT_EQ(e().wave_file_name.has_value(), !wave_stopped) << stop;
    }
}

TEST_F(SoundCommand, Mp3volChangesTheRunningPlayerAtOnce)
{
    for (const char* command : {"mp3vol", "bgmvol"}) {
        run(std::string("bgm \"music.mp3\"\n") + command + " 40\n",
            {{"music.mp3", soundFixture("tone_stereo_44100.mp3")}});
        EXPECT_EQ(e().music_volume, 40);
        ASSERT_TRUE(e().mp3_player);
        // With main_volume at 70: 40 * 70 / 100 = 28, then 28 * 128 / 100 = 35.84, so 35. The
        // player has this without a restart.
        EXPECT_EQ(e().mp3_player->volume, (40 * main_volume / 100) * 128 / 100) << command;
    }
}

TEST_F(SoundCommand, ACDTrackWithoutCDAudioPlaysItsMP3AndKeepsPlayingWhenAskedAgain)
{
    // Built by hand and not by run(), since the test has to act between the two plays. %2 marks
    // the first one done, and the wait of 200 leaves time to mark the player before the second
    // play comes.
    harness = std::make_unique<EngineHarness>(
        game("play \"*3\"\nmov %2,1\nwait 200\nplay \"*3\"\nplayonce \"*3\"\n"));
    harness->game().write("cd/track03.mp3", soundFixture("tone_stereo_44100.mp3"));
    harness->start();
    ASSERT_TRUE(harness->runUntil([&] { return harness->var(2) == 1; }));
    ASSERT_TRUE(e().mp3_player);
    EXPECT_EQ(e().current_cd_track, 3);
    EXPECT_TRUE(e().music_play_loop_flag);
    // A mark on this player (its length is not read again) shows whether it is replaced.
    e().mp3_player->length = -12345;

    ASSERT_TRUE(harness->runUntil([&] { return harness->var(1) == 1; }));
    ASSERT_TRUE(e().mp3_player);
    EXPECT_EQ(e().mp3_player->length, -12345);
    // playonce on the track already playing changes only the loop flag; the player stays the same
    // one.
    EXPECT_FALSE(e().music_play_loop_flag);
    EXPECT_EQ(e().current_cd_track, 3);
}

TEST_F(SoundCommand, MusicPlayedOnceAfterALoopingCDTrackEndsOnce)
{
    for (const char* once : {"mp3", "bgmonce", "mp3save"}) {
        run(std::string("play \"*3\"\n") + once + " \"jingle.mp3\"\n",
            {{"cd/track03.mp3", soundFixture("tone_stereo_44100.mp3")},
             {"jingle.mp3", soundFixture("tone_mono_44100.mp3")}});
        ASSERT_TRUE(e().mp3_player) << once;
        EXPECT_EQ(e().current_cd_track, -1) << once;
        // The track's loop went with the track: the jingle's end stops the music.
        EXPECT_TRUE(harness->runUntil([&] { return !e().mp3_player; }, 5000)) << once;
        EXPECT_FALSE(e().music_file_name) << once;
    }
}

TEST_F(SoundCommand, ACDTrackWithCDAudioButNoDrivePlaysNothing)
{
    harness = std::make_unique<EngineHarness>(game("play \"*2\"\n"));
    harness->game().write("cd/track02.mp3", soundFixture("tone_stereo_44100.mp3"));
    // Set before the start. With CD audio on, a track is left to the drive, so cd/track02.mp3 is
    // not used though it exists; number and loop flag are recorded all the same.
    e().cdaudio_flag = true;
    ASSERT_EQ(e().cdrom_info, nullptr);
    harness->start();
    ASSERT_TRUE(harness->runUntil([&] { return harness->var(1) == 1; }));
    EXPECT_FALSE(e().mp3_player);
    EXPECT_EQ(e().current_cd_track, 2);
    EXPECT_TRUE(e().music_play_loop_flag);
    e().cdaudio_flag = false;
}

TEST_F(SoundCommand, LoopbgmPlaysTheFirstFileOnceThenRepeatsTheSecond)
{
    // The intro is long enough to be still playing when the checks below run on a busy machine.
    run("loopbgm \"intro.wav\",\"loop.wav\"\n", {{"intro.wav", makeWaveMs(1000)}, {"loop.wav", makeWaveMs(80)}});
    EXPECT_EQ(Mix_Playing(LOOPBGM_CHANNEL), 1);
    ASSERT_NE(e().wave_sample[LOOPBGM_LOOP_CHANNEL], nullptr);
    // The second file is loaded at once but kept silent, so it can follow the first without a
    // read.
    EXPECT_EQ(Mix_Playing(LOOPBGM_LOOP_CHANNEL), 0);
    EXPECT_EQ(e().loop_bgm_name[0], "intro.wav");
    EXPECT_EQ(e().loop_bgm_name[1], "loop.wav");

    // The end event of the first channel frees its sample and starts the second, so the empty slot
    // shows that the handover has happened.
    ASSERT_TRUE(harness->runUntil([&] { return e().wave_sample[LOOPBGM_CHANNEL] == nullptr; }, 5000));
    EXPECT_EQ(Mix_Playing(LOOPBGM_LOOP_CHANNEL), 1);
    harness->runFor(400);  // several times the second file's length
    EXPECT_EQ(Mix_Playing(LOOPBGM_LOOP_CHANNEL), 1);
    EXPECT_NE(e().wave_sample[LOOPBGM_LOOP_CHANNEL], nullptr);
}

TEST_F(SoundCommand, LoopbgmStopsOtherMusicFirst)
{
    run("bgm \"m.mp3\"\nloopbgm \"intro.wav\",\"loop.wav\"\n",
        {{"m.mp3", soundFixture("tone_stereo_44100.mp3")}, {"intro.wav", long_wave}, {"loop.wav", long_wave}});
    EXPECT_FALSE(e().mp3_player);
    EXPECT_FALSE(e().music_file_name);
    EXPECT_EQ(Mix_Playing(LOOPBGM_CHANNEL), 1);
}

TEST_F(SoundCommand, LoopbgmstopFreesBothChannelsAndKeepsTheSecondName)
{
    run("loopbgm \"intro.wav\",\"loop.wav\"\nloopbgmstop\n", {{"intro.wav", long_wave}, {"loop.wav", long_wave}});
    EXPECT_EQ(e().wave_sample[LOOPBGM_CHANNEL], nullptr);
    EXPECT_EQ(e().wave_sample[LOOPBGM_LOOP_CHANNEL], nullptr);
    // Only the first name is forgotten here; a reset clears the second one too.
    EXPECT_FALSE(e().loop_bgm_name[0]);
    EXPECT_EQ(e().loop_bgm_name[1], "loop.wav");
}

TEST_F(SoundCommand, ChvolSetsAChannelWithoutTheMasterVolume)
{
    struct Case {
        const char* volume;
        int mixer;
    };
    // 50 * 128 / 100 = 64; were the master volume counted in, 70 would make it 44. In the last row
    // 20000000 * 128 is 2560000000, beyond the 32-bit int limit of 2147483647, so the value has to
    // be cut to full volume before such a product.
    const Case cases[] = {
        {"50", 64},
        {"100", 128},
        {"20000000", 128},  // far beyond full volume: full, not a wrapped-around number
    };
    for (const Case& c : cases) {
        run(std::string("dwave 5,\"se.wav\"\nchvol 5,") + c.volume + "\nchvol 6,50\nchvol 60,50\n",
            {{"se.wav", long_wave}});
        EXPECT_EQ(Mix_Volume(5, -1), c.mixer) << c.volume;
        EXPECT_EQ(e().se_volume, 100);  // not remembered
    }
}

TEST_F(SoundCommand, VoicevolAndSevolReachTheirChannelsOnly)
{
    // loopbgm first: as a music command it stops the other music.
    run("loopbgm \"s.wav\",\"s.wav\"\ndwave 0,\"s.wav\"\ndwave 5,\"s.wav\"\nwave \"s.wav\"\n"
        "bgm \"s.wav\"\nvoicevol 30\nsevol 50\n",
        {{"s.wav", long_wave}});
    // With main_volume at 70: before is 89.6 cut to 89, se is 44.8 cut to 44, and channel 0 gets
    // 26.88 cut to 26. All three differ, so each row shows which volume its channel follows.
    const int before = 100 * main_volume * 128 / 10000;
    const int se = 50 * main_volume * 128 / 10000;
    struct Case {
        int channel, volume;
    };
    const Case cases[] = {
        {0, 30 * main_volume * 128 / 10000},
        {5, se},
        {WAVE_CHANNEL, before},   // until its next start
        {MUSIC_CHANNEL, before},  // likewise
        {LOOPBGM_CHANNEL, se},
        {LOOPBGM_LOOP_CHANNEL, se},
    };
    for (const Case& c : cases) {
        ASSERT_NE(e().wave_sample[c.channel], nullptr) << c.channel;
        EXPECT_EQ(Mix_Volume(c.channel, -1), c.volume) << c.channel;
    }
}

TEST_F(SoundCommand, ShorthandsPlayNumberedFilesOfTheirDirectories)
{
    run("v12\ndv3\n", {{"wav/12.wav", makeWaveMs(1000)}, {"voice/3.wav", makeWaveMs(2000)}});
    // The number is used as written, 12 for wav/12.wav and 3 for voice/3.wav. Lengths of one and
    // two seconds, 88200 and 176400 bytes, show that each file went to its own channel.
    ASSERT_NE(e().wave_sample[WAVE_CHANNEL], nullptr);
    EXPECT_EQ(e().wave_sample[WAVE_CHANNEL]->alen, 22050u * 4);
    ASSERT_NE(e().wave_sample[VOICE_CHANNEL], nullptr);
    EXPECT_EQ(e().wave_sample[VOICE_CHANNEL]->alen, 22050u * 8);
}

TEST_F(SoundCommand, AWordThatOnlyLooksLikeAShorthandIsNotOne)
{
    testing::internal::CaptureStdout();
    // wav/.wav is the name that v with no digits would build. The file exists, so taking the bare
    // word for a shorthand would leave a sample on WAVE_CHANNEL, which the last check rules out.
    run("v\nvx1\ndv\n", {{"wav/.wav", long_wave}});
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find(" command [vx1] is not supported yet!!"), std::string::npos) << out;
    EXPECT_NE(out.find(" command [dv] is not supported yet!!"), std::string::npos) << out;
    EXPECT_EQ(e().wave_sample[WAVE_CHANNEL], nullptr);
}

TEST_F(SoundCommand, WithoutAudioNamesAndFlagsAreStillSet)
{
    harness = std::make_unique<EngineHarness>(game("loopbgm \"a.wav\",\"b.wav\"\nwave \"w.wav\"\nbgm \"m.mp3\"\n"));
    harness->game().write("w.wav", long_wave);
    harness->game().write("m.mp3", soundFixture("tone_stereo_44100.mp3"));
    // Changed between building and starting, which is why run() is not used. The device itself
    // stays open, so the flag is put back at the end.
    e().audio_open_flag = false;
    harness->start();
    ASSERT_TRUE(harness->runUntil([&] { return harness->var(1) == 1; }));
    EXPECT_EQ(e().wave_file_name, "w.wav");
    EXPECT_EQ(e().music_file_name, "m.mp3");
    EXPECT_TRUE(e().mp3_play_loop_flag);
    EXPECT_EQ(e().loop_bgm_name[1], "b.wav");
    EXPECT_EQ(e().wave_sample[WAVE_CHANNEL], nullptr);
    EXPECT_FALSE(e().mp3_player);
    e().audio_open_flag = true;
}

TEST_F(SoundCommand, AResetStopsEverySound)
{
    // loopbgm comes first because it would stop the bgm; in this order four kinds of sound are
    // there at once for the reset to end.
    run("loopbgm \"w.wav\",\"w.wav\"\nbgm \"m.mp3\"\nwave \"w.wav\"\ndwaveloop 4,\"w.wav\"\n",
        {{"m.mp3", soundFixture("tone_stereo_44100.mp3")}, {"w.wav", long_wave}});
    e().resetSub();
    EXPECT_FALSE(e().mp3_player);
    EXPECT_FALSE(e().music_file_name);
    EXPECT_FALSE(e().wave_file_name);
    EXPECT_FALSE(e().loop_bgm_name[0]);
    EXPECT_FALSE(e().loop_bgm_name[1]);
    for (int channel = 0; channel < MIXER_CHANNEL_COUNT; ++channel) {
        EXPECT_EQ(e().wave_sample[channel], nullptr) << channel;
        EXPECT_EQ(Mix_Playing(channel), 0) << channel;
    }
}

// 8-bit mono PCM with the given rate and channel fields.
std::string waveOf(uint32_t rate, uint16_t channels)
{
    std::string bytes = makeWave(1, 8000, 400);
    std::memcpy(bytes.data() + 22, &channels, 2);
    std::memcpy(bytes.data() + 24, &rate, 4);
    return bytes;
}

TEST_F(SoundCommand, ASoundWhoseHeaderTheMixerCannotConvertIsRefusedAndTheGameGoesOn)
{
    struct Case {
        const char* name;
        std::string bytes;
    };
    const Case cases[] = {
        {"rate 0", waveOf(0, 1)},
        {"rate 100", waveOf(100, 1)},
        {"rate 5 000 000", waveOf(5000000, 1)},
        {"rate 0x50001F40", waveOf(0x50001F40, 1)},
        {"no channels", waveOf(8000, 0)},
    };
    for (const Case& c : cases) {
        testing::internal::CaptureStdout();
        run("wave \"bad.wav\"\ndwave 3,\"bad.wav\"\nloopbgm \"bad.wav\",\"bad.wav\"\nmp3 \"bad.wav\"\n",
            {{"bad.wav", c.bytes}});
        const std::string out = testing::internal::GetCapturedStdout();
        for (int channel : {WAVE_CHANNEL, 3, LOOPBGM_CHANNEL, LOOPBGM_LOOP_CHANNEL, MUSIC_CHANNEL})
            EXPECT_EQ(e().wave_sample[channel], nullptr) << c.name << " " << channel;
        EXPECT_EQ(e().wave_file_name, "bad.wav") << c.name;
        size_t messages = 0;
        for (size_t at = 0; (at = out.find(" *** can't load file [bad.wav] ***\n", at)) != std::string::npos; ++at)
            ++messages;
        // wave, dwave, the two of loopbgm, mp3 as a sample and mp3 at last as MIDI.
        EXPECT_EQ(messages, 6u) << c.name << "\n" << out;
    }
}

// MIDI through an outside player that only logs that it ran.
class MidiCommand : public SoundCommand {
protected:
    void SetUp() override
    {
        auto player = tools.write("player.sh", "#!/bin/sh\necho played >> \"" + tools.str() + "/played\"\n");
        std::filesystem::permissions(player, std::filesystem::perms::owner_all);
        // Set before run() builds the engine. This player exits at once, so looping music starts
        // it again and again.
        setenv("MUSIC_CMD", player.c_str(), 1);
    }
    void TearDown() override
    {
        // The harness is a member and would outlive this method, so the engine is ended by hand
        // before the player command and the signal handler are reset.
        harness.reset();
        unsetenv("MUSIC_CMD");
        Mix_SetMusicCMD(nullptr);
        signal(SIGCHLD, SIG_DFL);
    }
    TempDir tools;
};

TEST_F(MidiCommand, PlayAndPlayonceSetTheMidiNameAndLoopFlags)
{
    for (const char* command : {"play", "playonce"}) {
        bool loop = std::string(command) == "play";
        run(std::string(command) + " \"theme.mid\"\n", {{"theme.mid", makeMidi()}});
        EXPECT_EQ(e().midi_file_name, "theme.mid") << command;
        EXPECT_EQ(e().midi_play_loop_flag, loop) << command;
        EXPECT_EQ(e().play_loop_flag, loop) << command;
        EXPECT_NE(e().midi_music, nullptr) << command;
        EXPECT_EQ(e().current_cd_track, -2) << command;
        EXPECT_EQ(harness->game().read("tmp.mid"), makeMidi());
    }
}

TEST_F(MidiCommand, BgmOfAMidiFileFailsTwiceThenPlaysItAsMidi)
{
    run("bgm \"theme.mid\"\n", {{"theme.mid", makeMidi()}});
    EXPECT_EQ(e().wave_sample[MUSIC_CHANNEL], nullptr);
    EXPECT_FALSE(e().mp3_player);
    EXPECT_NE(e().midi_music, nullptr);
    EXPECT_TRUE(e().midi_play_loop_flag);
    EXPECT_EQ(e().music_file_name, "theme.mid");
    // The player is a separate process, so its log appears some time after the command.
    EXPECT_TRUE(harness->runUntil([&] { return tools.exists("played"); }));
}

TEST_F(MidiCommand, AMissingMusicFileFallsThroughToTheMidiMessage)
{
    testing::internal::CaptureStdout();
    run("bgm \"none.ogg\"\n");
    std::string out = testing::internal::GetCapturedStdout();
    // This is the message that playMIDIFile prints, so it shows that the sample and the stream
    // were tried and passed over first.
    EXPECT_NE(out.find(" *** can't find file [none.ogg] ***\n"), std::string::npos) << out;
    EXPECT_EQ(e().midi_music, nullptr);
}
