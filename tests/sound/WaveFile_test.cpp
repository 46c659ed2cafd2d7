// The WAVE header and the in-memory Ogg Vorbis decoder: formats, sizes, the two passes agreeing,
// and data that is not Ogg Vorbis or ends early.
#include <gtest/gtest.h>

#include <algorithm>

#include "sound/SoundFixtures.h"
#include "sound/WaveFile.h"

namespace {

// Checks the header written by setupWaveHeader byte by byte, and runs decodeOggVorbis on sound
// fixtures, foreign data and shortened streams. The helper decode() makes the two passes a caller
// needs: one with no destination, whose result sizes the buffer, and one that fills it. Tests
// about small buffers or rejected data call the decoder directly, since they need control over its
// arguments. Header fields are put together from single bytes, so those checks do not depend on
// the byte order of the host.
uint32_t le(const unsigned char* p, int bytes)
{
    uint32_t value = 0;
    // Starts at the highest byte because the fields are little-endian: 0x44 0xAC gives 0xAC << 8 |
    // 0x44 = 44100.
    for (int i = bytes - 1; i >= 0; --i)
        value = value << 8 | p[i];
    return value;
}

struct Decoded {
    size_t counted = 0;
    int channels = 0, rate = 0;
    std::vector<int16_t> samples;
};

Decoded decode(const std::vector<unsigned char>& src)
{
    Decoded d;
    d.counted = decodeOggVorbis(src.data(), src.size(), nullptr, 0, &d.channels, &d.rate);
    std::vector<unsigned char> pcm(d.counted);
    size_t written = decodeOggVorbis(src.data(), src.size(), pcm.data(), pcm.size(), &d.channels, &d.rate);
    // An EXPECT, because the ASSERT macros return without a value and cannot be used in a function
    // that returns one.
    EXPECT_EQ(written, d.counted);
    d.samples.resize(pcm.size() / 2);
    // An empty vector may give a null pointer, which memcpy must not get even for zero bytes.
    if (!pcm.empty())
        std::memcpy(d.samples.data(), pcm.data(), d.samples.size() * 2);
    return d;
}

}  // namespace

TEST(WaveHeader, FieldsFollowTheFormat)
{
    struct Case {
        int channels, rate;
        uint32_t length;
        uint32_t bytes_per_second, block_align;
    };
    // The rate in bytes is rate * channels * 2 bytes per sample: 22050 * 2 * 2 = 88200, with 2 * 2
    // = 4 bytes per frame.
    const Case cases[] = {
        {1, 44100, 1000, 88200, 2},
        {2, 22050, 8192, 88200, 4},
        {2, 48000, 0, 192000, 4},
    };
    for (const Case& c : cases) {
        unsigned char h[WAVE_HEADER_SIZE];
        setupWaveHeader(h, c.channels, c.rate, c.length);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(h), 4), "RIFF");
        // The RIFF size leaves out its own first 8 bytes: 44 - 8 = 36 header bytes remain, so 1000
        // bytes of data give 1036.
        EXPECT_EQ(le(h + 4, 4), c.length + 36);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(h + 8), 8), "WAVEfmt ");
        EXPECT_EQ(le(h + 16, 4), 16u);
        EXPECT_EQ(le(h + 20, 2), 1u);
        EXPECT_EQ(le(h + 22, 2), static_cast<uint32_t>(c.channels));
        EXPECT_EQ(le(h + 24, 4), static_cast<uint32_t>(c.rate));
        EXPECT_EQ(le(h + 28, 4), c.bytes_per_second);
        EXPECT_EQ(le(h + 32, 2), c.block_align);
        EXPECT_EQ(le(h + 34, 2), 16u);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(h + 36), 4), "data");
        EXPECT_EQ(le(h + 40, 4), c.length);
    }
}

TEST(OggVorbis, DecodesTheFormatAndAQuarterSecondOfTone)
{
    struct Case {
        const char* file;
        int channels, rate;
    };
    const Case cases[] = {{"tone_mono_44100.ogg", 1, 44100}, {"tone_stereo_22050.ogg", 2, 22050}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        Decoded d = decode(toBytes(soundFixture(c.file)));
        EXPECT_EQ(d.channels, c.channels);
        EXPECT_EQ(d.rate, c.rate);
        // A frame holds one sample per channel. At 44100 Hz the accepted range is 11025 to 13073
        // frames, at 22050 Hz it is 5512 to 7560.
        size_t frames = d.samples.size() / c.channels;
        // 0.25 s; the last packet may carry up to one block more than the stream's end.
        EXPECT_GE(frames, static_cast<size_t>(c.rate / 4));
        EXPECT_LE(frames, static_cast<size_t>(c.rate / 4 + 2048));
        int peak = 0;
        for (int16_t s : d.samples)
            peak = std::max(peak, std::abs(static_cast<int>(s)));
        // The tone was made at half scale (-6 dB).
        EXPECT_GT(peak, 12000);
        EXPECT_LT(peak, 20000);
    }
}

TEST(OggVorbis, StereoChannelsAreInterleaved)
{
    Decoded d = decode(toBytes(soundFixture("tone_stereo_22050.ogg")));
    // Must stop the test here, as the loop reads up to index 1999. Even indexes hold one channel
    // and odd ones the other; the tolerance allows for lossy coding.
    ASSERT_GT(d.samples.size(), 2000u);
    // Both channels carry the same tone.
    for (size_t i = 1000; i < 2000; i += 2)
        EXPECT_NEAR(d.samples[i], d.samples[i + 1], 64) << i;
}

TEST(OggVorbis, ASmallDestinationIsNotOverrun)
{
    std::vector<unsigned char> src = toBytes(soundFixture("tone_mono_44100.ogg"));
    // The decoder is told of 100 bytes only; the other 900 keep their fill value unless it writes
    // too far. The returned total still counts the whole stream, not the part that fitted.
    std::vector<unsigned char> dst(1000, 0xAB);
    int channels = 0, rate = 0;
    size_t total = decodeOggVorbis(src.data(), src.size(), dst.data(), 100, &channels, &rate);
    EXPECT_GT(total, 100u);
    EXPECT_TRUE(std::all_of(dst.begin() + 100, dst.end(), [](unsigned char b) { return b == 0xAB; }));
}

TEST(OggVorbis, OtherDataIsNotOggVorbis)
{
    const std::string wave = makeWave(1, 22050, 100);
    const std::string cases[] = {"", "OggS", wave, std::string(5000, '\xFF'), soundFixture("tone_mono_44100.mp3")};
    for (const std::string& data : cases) {
        std::vector<unsigned char> src = toBytes(data);
        // No real stream has -7 channels, so finding it afterwards shows that rejected data left
        // the output alone.
        int channels = -7, rate = -7;
        EXPECT_EQ(decodeOggVorbis(src.data(), src.size(), nullptr, 0, &channels, &rate), 0u);
        EXPECT_EQ(channels, -7);
    }
}

TEST(OggVorbis, HeadersCutShortAreReported)
{
    std::vector<unsigned char> src = toBytes(soundFixture("tone_mono_44100.ogg"));
    // The identification page is whole; the comment and setup headers are not.
    src.resize(200);
    // Capturing must begin before the call, since the message goes to standard output. Both format
    // pointers are null here, so the decoder has to accept that too.
    testing::internal::CaptureStdout();
    EXPECT_EQ(decodeOggVorbis(src.data(), src.size(), nullptr, 0, nullptr, nullptr), 0u);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "End of file before finding all Vorbis headers!\n");
}

TEST(OggVorbis, AStreamCutInTheAudioGivesWhatItHolds)
{
    std::vector<unsigned char> src = toBytes(soundFixture("tone_stereo_22050.ogg"));
    // Counted before the resize, which shortens the same vector. The headers stay whole, so the
    // channel count is still expected.
    size_t whole = decode(src).counted;
    src.resize(src.size() - 400);
    Decoded cut = decode(src);
    EXPECT_LT(cut.counted, whole);
    EXPECT_EQ(cut.channels, 2);
}
