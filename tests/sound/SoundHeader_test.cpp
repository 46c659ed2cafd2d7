// The header checks sounds pass before the mixer sees them: every field of a WAVE the mixer trusts,
// its chunk walk, and the header of a MIDI file.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sound/SoundFixtures.h"
#include "sound/SoundHeader.h"

namespace {

std::string le16(uint32_t v)
{
    return {static_cast<char>(v), static_cast<char>(v >> 8)};
}

std::string le32(uint32_t v)
{
    return le16(v) + le16(v >> 16);
}

// The fields of a PCM WAVE as a file gives them, any of which a test may spoil.
struct WaveFields {
    uint32_t tag = 1, channels = 1, rate = 8000, bits = 8, align = 1;
    uint32_t format_length = 16;
    std::string before_format;  // chunks between "WAVE" and "fmt "
    std::string before_data;    // chunks between the format and the data
    uint32_t data_claimed = 400;
    uint32_t data_present = 400;
};

std::string wave(const WaveFields& f)
{
    std::string format = le16(f.tag) + le16(f.channels) + le32(f.rate) + le32(f.rate * f.align) + le16(f.align) +
                         le16(f.bits);
    format.resize(f.format_length, '\0');
    const std::string body = "WAVE" + f.before_format + "fmt " + le32(f.format_length) + format + f.before_data +
                             "data" + le32(f.data_claimed) + std::string(f.data_present, '\x40');
    return "RIFF" + le32(static_cast<uint32_t>(body.size())) + body;
}

std::string chunk(const char* tag, const std::string& data)
{
    return tag + le32(static_cast<uint32_t>(data.size())) + data;
}

bool acceptable(const std::string& b)
{
    return soundHeaderAcceptable(reinterpret_cast<const unsigned char*>(b.data()), b.size());
}

SoundFormat format(const std::string& b)
{
    return soundFormat(reinterpret_cast<const unsigned char*>(b.data()), b.size());
}

}  // namespace

TEST(SoundHeader, WaveFieldsTheMixerTrusts)
{
    struct Case {
        const char* name;
        WaveFields fields;
        bool acceptable;
    };
    auto make = [](auto spoil) {
        WaveFields f;
        spoil(f);
        return f;
    };
    const Case cases[] = {
        {"8-bit mono PCM", {}, true},
        {"16-bit stereo PCM", make([](WaveFields& f) { f.bits = 16, f.channels = 2, f.align = 4; }), true},
        {"8 channels", make([](WaveFields& f) { f.channels = 8, f.align = 8; }), true},
        {"lowest rate", make([](WaveFields& f) { f.rate = MIN_SAMPLE_RATE; }), true},
        {"highest rate", make([](WaveFields& f) { f.rate = MAX_SAMPLE_RATE; }), true},
        {"rate 0", make([](WaveFields& f) { f.rate = 0; }), false},
        {"rate 100", make([](WaveFields& f) { f.rate = 100; }), false},
        {"rate just below", make([](WaveFields& f) { f.rate = MIN_SAMPLE_RATE - 1; }), false},
        {"rate just above", make([](WaveFields& f) { f.rate = MAX_SAMPLE_RATE + 1; }), false},
        {"rate 5 000 000", make([](WaveFields& f) { f.rate = 5000000; }), false},
        {"rate 0x50001F40", make([](WaveFields& f) { f.rate = 0x50001F40; }), false},
        {"no channels", make([](WaveFields& f) { f.channels = 0, f.align = 0; }), false},
        {"9 channels", make([](WaveFields& f) { f.channels = 9, f.align = 9; }), false},
        {"65535 channels", make([](WaveFields& f) { f.channels = 65535, f.align = 65535; }), false},
        {"MS ADPCM", make([](WaveFields& f) { f.tag = 2, f.bits = 4; }), false},
        {"IMA ADPCM", make([](WaveFields& f) { f.tag = 0x11, f.bits = 4; }), false},
        {"float", make([](WaveFields& f) { f.tag = 3, f.bits = 32, f.align = 4; }), false},
        {"extensible", make([](WaveFields& f) { f.tag = 0xFFFE; }), false},
        {"4 bits", make([](WaveFields& f) { f.bits = 4; }), false},
        {"24 bits", make([](WaveFields& f) { f.bits = 24, f.align = 3; }), false},
        {"0 bits", make([](WaveFields& f) { f.bits = 0; }), false},
        {"block align 0", make([](WaveFields& f) { f.align = 0; }), false},
        {"block align not a frame", make([](WaveFields& f) { f.bits = 16, f.channels = 2, f.align = 65535; }), false},
        {"format chunk cut to 14 bytes", make([](WaveFields& f) { f.format_length = 14; }), false},
        {"format chunk with extra bytes", make([](WaveFields& f) { f.format_length = 18; }), true},
        {"data claims more than present", make([](WaveFields& f) { f.data_claimed = 0xFFFFFFF0; }), false},
        {"data of less than one frame", make([](WaveFields& f) { f.bits = 16, f.align = 2, f.data_claimed = f.data_present = 1; }), false},
        {"no data", make([](WaveFields& f) { f.data_claimed = f.data_present = 0; }), false},
        {"fact and LIST before the format", make([](WaveFields& f) { f.before_format = chunk("fact", "abcd") + chunk("LIST", "xy"); }), true},
        {"another chunk before the format", make([](WaveFields& f) { f.before_format = chunk("junk", "abcd"); }), false},
        {"chunks between format and data", make([](WaveFields& f) { f.before_data = chunk("cue ", "abcdef") + chunk("LIST", "x"); }), true},
        {"a chunk past the end before the data", make([](WaveFields& f) { f.before_data = "LIST" + le32(0x7FFFFFFF); }), false},
        // 30 minutes at 1000 Hz grow 22-fold and to four bytes a frame in the mixer's format.
        {"converted beyond the limit", make([](WaveFields& f) { f.rate = 1000, f.data_claimed = f.data_present = 3200000; }), false},
        {"converted within the limit", make([](WaveFields& f) { f.rate = 1000, f.data_claimed = f.data_present = 3000000; }), true},
    };
    for (const Case& c : cases) {
        const std::string bytes = wave(c.fields);
        EXPECT_EQ(format(bytes), SoundFormat::Wave) << c.name;
        EXPECT_EQ(acceptable(bytes), c.acceptable) << c.name;
    }
}

TEST(SoundHeader, EveryCutOfAWaveBeforeItsDataIsRefused)
{
    const std::string whole = wave(WaveFields{});
    ASSERT_TRUE(acceptable(whole));
    // Only a cut inside the samples leaves a whole header, and then the data claims too much.
    for (std::size_t length = 0; length < whole.size(); ++length)
        EXPECT_FALSE(acceptable(whole.substr(0, length))) << length;
}

TEST(SoundHeader, WavesTheProgramMakesPass)
{
    EXPECT_TRUE(acceptable(makeWave(2, 22050, 100)));
    EXPECT_TRUE(acceptable(makeWave(1, 44100, 100)));
    const std::optional<WaveHeader> header = readWaveHeader(
        reinterpret_cast<const unsigned char*>(makeWave(2, 32000, 10).data()), makeWave(2, 32000, 10).size());
    ASSERT_TRUE(header);
    EXPECT_EQ(header->rate, 32000u);
    EXPECT_EQ(header->channels, 2u);
    EXPECT_EQ(header->bits, 16u);
    EXPECT_EQ(header->block_align, 4u);
    EXPECT_EQ(header->data_length, 40u);
}

TEST(SoundHeader, MidiFiles)
{
    const std::string midi = makeMidi();
    auto spoiled = [&](std::size_t at, char value) {
        std::string b = midi;
        b[at] = value;
        return b;
    };
    const std::string rmid = "RIFF" + le32(static_cast<uint32_t>(midi.size() + 12)) + "RMID" + chunk("data", midi);
    struct Case {
        const char* name;
        std::string bytes;
        SoundFormat format;
        bool acceptable;
    };
    const Case cases[] = {
        {"a standard MIDI file", midi, SoundFormat::Midi, true},
        {"wrapped as RMID", rmid, SoundFormat::Midi, true},
        {"only the header chunk", midi.substr(0, 14), SoundFormat::Midi, false},
        {"header cut short", midi.substr(0, 10), SoundFormat::Midi, false},
        {"header length below 6", spoiled(7, 5), SoundFormat::Midi, false},
        {"header length past the end", spoiled(4, 1), SoundFormat::Midi, false},
        {"format 3", spoiled(9, 3), SoundFormat::Midi, false},
        {"no tracks", spoiled(11, 0), SoundFormat::Midi, false},
        {"no track chunk after the header", spoiled(14, 'X'), SoundFormat::Midi, false},
        {"RMID without its data chunk", "RIFF" + le32(4) + "RMID", SoundFormat::Midi, false},
        {"random bytes", std::string(1000, '\x5A'), SoundFormat::Unknown, false},
        {"Ogg", "OggS" + std::string(60, '\0'), SoundFormat::Unknown, false},
        {"MP3", std::string("ID3\x03\0\0\0\0\0\0", 10), SoundFormat::Unknown, false},
        {"empty", "", SoundFormat::Unknown, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(format(c.bytes), c.format) << c.name;
        EXPECT_EQ(acceptable(c.bytes), c.acceptable) << c.name;
    }
}
