// The MP3 stream player: volume mapping, the stopped player, mono to stereo, the half rate of
// 44100 Hz streams, the end of the stream and junk input.
#include <gtest/gtest.h>

#include <algorithm>

#include "sound/MadWrapper.h"
#include "sound/SoundFixtures.h"

namespace {

// A player on a private copy of the bytes (the stream reads the copy in place).
struct Player {
    explicit Player(const std::string& data) : bytes(data)
    {
        // SDL_RWFromConstMem copies nothing, so the stream points into this object's own bytes and
        // not into the caller's argument, which may be a temporary.
        w.reset(MAD_WRAPPER_new_rwops(SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size())), nullptr,
                                      nullptr));
    }
    // Declared before w: members are destroyed in reverse order, so the player goes before the
    // bytes it reads.
    std::string bytes;
    MadWrapperPtr w;
};

struct Played {
    std::vector<int16_t> samples;  // left, right, ...
    int last_result = 0;
    int calls = 0;
};

// Mixes chunks of `len` bytes into silence until the player reports its end.
Played playToEnd(MAD_WRAPPER* w, int len = 8192)
{
    Played played;
    MAD_WRAPPER_setvolume(w, 100);  // 128: mixing into silence copies the samples
    MAD_WRAPPER_play(w);
    std::vector<Uint8> chunk(static_cast<size_t>(len));
    for (;;) {
        // The player adds its samples to what the buffer holds, so without clearing, each chunk
        // would carry the sum of those before it.
        std::fill(chunk.begin(), chunk.end(), 0);
        played.last_result = MAD_WRAPPER_playAudio(w, chunk.data(), len);
        ++played.calls;
        // The chunk of the last call is dropped, though the call is counted. The limit ends a
        // player that never reports its end; calls then stands at 10001, which a test can tell
        // from a normal finish.
        if (played.last_result <= 0 || played.calls > 10000)
            break;
        EXPECT_EQ(played.last_result, len);
        size_t old = played.samples.size();
        played.samples.resize(old + static_cast<size_t>(len) / 2);
        std::memcpy(played.samples.data() + old, chunk.data(), static_cast<size_t>(len));
    }
    return played;
}

int peak(const std::vector<int16_t>& samples)
{
    int p = 0;
    for (int16_t s : samples)
        p = std::max(p, std::abs(static_cast<int>(s)));
    return p;
}

}  // namespace

TEST(MadWrapper, VolumeMapsAPercentageAndIgnoresOtherValues)
{
    Player p(soundFixture("tone_mono_44100.mp3"));
    ASSERT_TRUE(p.w);
    EXPECT_EQ(p.w->volume, 64);
    struct Case {
        int set, expected;
    };
    // The rows run in order on one player, so a rejected value shows the volume of the row before:
    // 101 and the first -1 leave 64, the second -1 leaves 0. 33 gives 33 * 128 / 100 = 42.24,
    // truncated to 42.
    const Case cases[] = {{100, 128}, {50, 64}, {101, 64}, {-1, 64}, {0, 0}, {-1, 0}, {33, 42}};
    for (const Case& c : cases) {
        MAD_WRAPPER_setvolume(p.w.get(), c.set);
        EXPECT_EQ(p.w->volume, c.expected) << c.set;
    }
}

TEST(MadWrapper, CreationMeasuresTheSourceAndStartsStopped)
{
    Player p(soundFixture("tone_stereo_44100.mp3"));
    EXPECT_EQ(p.w->length, static_cast<Sint32>(p.bytes.size()));
    EXPECT_FALSE(p.w->playing);
    EXPECT_EQ(p.w->output_count, 0);
    EXPECT_EQ(MAD_WRAPPER_error(p.w.get()), nullptr);
    EXPECT_STREQ(MAD_WRAPPER_error(nullptr), "Mad open error");
    EXPECT_EQ(MAD_WRAPPER_new("/nonexistent/file.mp3", nullptr, nullptr), nullptr);
}

TEST(MadWrapper, AStoppedPlayerMixesNothing)
{
    Player p(soundFixture("tone_mono_44100.mp3"));
    std::vector<Uint8> chunk(8192, 0x11);
    EXPECT_EQ(MAD_WRAPPER_playAudio(p.w.get(), chunk.data(), 8192), -1);
    MAD_WRAPPER_play(p.w.get());
    EXPECT_EQ(MAD_WRAPPER_playAudio(p.w.get(), chunk.data(), 4096), 4096);
    MAD_WRAPPER_stop(p.w.get());
    // Refilled because the 4096 bytes just served were mixed over; the last check needs a known
    // pattern to show that the refused call wrote nothing.
    std::fill(chunk.begin(), chunk.end(), 0x11);
    EXPECT_EQ(MAD_WRAPPER_playAudio(p.w.get(), chunk.data(), 8192), -1);
    EXPECT_TRUE(std::all_of(chunk.begin(), chunk.end(), [](Uint8 b) { return b == 0x11; }));
}

TEST(MadWrapper, AMonoStreamGivesTheSameSampleLeftAndRight)
{
    Player p(soundFixture("tone_mono_44100.mp3"));
    Played played = playToEnd(p.w.get());
    ASSERT_GT(played.samples.size(), 1000u);
    for (size_t i = 0; i + 1 < played.samples.size(); i += 2)
        ASSERT_EQ(played.samples[i], played.samples[i + 1]) << i;
    // Silence would pass the comparison of left and right too; the peak shows that a tone was
    // decoded.
    EXPECT_GT(peak(played.samples), 8000);
}

TEST(MadWrapper, Only44100HzStreamsAreDecodedAtHalfRate)
{
    // Both tones last 0.5 s. 44100 Hz arrives as 22050 frames a second, 32000 Hz as it is.
    struct Case {
        const char* file;
        int frames_per_second;
    };
    const Case cases[] = {{"tone_stereo_44100.mp3", 22050}, {"tone_stereo_32000.mp3", 32000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        Player p(soundFixture(c.file));
        Played played = playToEnd(p.w.get(), 4096);
        EXPECT_EQ(played.last_result, 0);
        // samples / 2 is frames. At 22050 a second the tone has 11025 frames and a 4096-byte chunk
        // holds 1024, so ten whole chunks give 10240 frames, 0.464 s, above the lower bound of
        // about 0.444. Full-rate 44100 Hz output would come to nearly 1 s and break the upper
        // bound.
        double seconds = static_cast<double>(played.samples.size()) / 2 / c.frames_per_second;
        // What is still buffered at the end is not mixed: up to one chunk less, and the
        // encoder's padding more.
        EXPECT_GT(seconds, 0.5 - 4096.0 / 4 / c.frames_per_second - 0.01);
        EXPECT_LT(seconds, 0.5 + 0.1);
        EXPECT_GT(peak(played.samples), 8000);
    }
}

TEST(MadWrapper, TheEndOfTheStreamKeepsReportingZero)
{
    Player p(soundFixture("tone_mono_44100.mp3"));
    Played played = playToEnd(p.w.get());
    EXPECT_EQ(played.last_result, 0);
    std::vector<Uint8> chunk(8192, 0);
    // Zero tells a finished stream from a stopped player, which answers -1.
    EXPECT_EQ(MAD_WRAPPER_playAudio(p.w.get(), chunk.data(), 8192), 0);
}

TEST(MadWrapper, ARequestLargerThanTheOutputBufferIsServed)
{
    Player p(soundFixture("tone_stereo_44100.mp3"));
    MAD_WRAPPER_play(p.w.get());
    std::vector<Uint8> chunk(65536, 0);
    EXPECT_EQ(MAD_WRAPPER_playAudio(p.w.get(), chunk.data(), 32768), 32768);
}

TEST(MadWrapper, JunkAndCutStreamsEndWithoutHarm)
{
    std::string mp3 = soundFixture("tone_stereo_44100.mp3");
    std::string junk(20000, '\0');
    for (size_t i = 0; i < junk.size(); ++i)
        junk[i] = static_cast<char>(i * 7919 % 251);
    // Bytes of 0xFF look like the start of a frame's sync word at every position. The last case
    // puts junk inside good data, so the stream turns bad after decoding has begun.
    const std::string cases[] = {"", junk, std::string(3000, '\xFF'), mp3.substr(0, mp3.size() / 2),
                                 mp3.substr(0, 3000) + junk + mp3.substr(3000)};
    for (const std::string& data : cases) {
        Player p(data);
        testing::internal::CaptureStdout();
        Played played = playToEnd(p.w.get());
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(played.last_result, 0);
        EXPECT_LT(played.calls, 10000);
    }
}
