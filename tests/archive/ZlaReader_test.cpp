// .zla archive sets: the three header variants with every coding, the order of arc, arc1 … arc9,
// the "arc.sar" preference, the key-table extension, and headers that lie about their entries.
#include "archive/ZlaReader.h"

#include <gtest/gtest.h>

#include "archive/ArchiveTestSupport.h"
#include "archive/ArchiveWriter.h"
#include "archive/Encoders.h"
#include "support/TestSupport.h"

namespace {

// Gives the reader the game directory with a closing slash, in the same form as the "data/"
// directory that one test passes to open().
std::string gamePath(const TempDir& dir)
{
    return dir.str() + "/";
}

// The last field, the decoded length, stays 0 for plain entries, as it does for the SPB and NBZ
// ones below; only the LZSS entries state it.
ArchiveEntry plain(std::string name, std::string_view content)
{
    return {std::move(name), NO_COMPRESSION, toBytes(content), 0};
}

// Creates the directories in `name` first, so "data/arc.zla" works too. It has to return void
// because ASSERT_TRUE returns from the function it stands in: a failed write is recorded, but the
// calling test carries on.
void writeZla(const TempDir& dir, const std::string& name, const std::vector<ArchiveEntry>& entries,
              int archive_type = ARCHIVE_TYPE_ZLA)
{
    std::filesystem::create_directories((dir.path() / name).parent_path());
    ASSERT_TRUE(writeArchive((dir.path() / name).string(), archive_type, entries));
}

}  // namespace

TEST(ZlaReader, EveryHeaderVariantRoundTripsEveryCoding)
{
    const Bytes picture = generatedPicture(17, 11, 1);
    const Bytes text = generatedText(40000, 2);
    const Bytes voice = generatedText(25000, 3);
    // The SPB and LZSS entries are handed over already encoded, the NBZ one as raw bytes, and all
    // must read back decoded. The first two names use backslashes while the lookups below use
    // forward slashes, so both spellings have to reach the same entry.
    const std::vector<ArchiveEntry> entries = {
        plain("script\\a.txt", "plain entry"),
        {"image\\bg.spb", SPB_COMPRESSION, encodeSPB(17, 11, picture.data()), 0},
        {"text.lzs", LZSS_COMPRESSION, encodeLZSS(text.data(), text.size()), static_cast<unsigned>(text.size())},
        {"voice.wav", NBZ_COMPRESSION, voice, 0},
    };
    // Each pass has its own directory, and the type used for writing is given to open() again: the
    // three variants put their header at different positions.
    for (int type : {ARCHIVE_TYPE_ZLA, ARCHIVE_TYPE_ZL2, ARCHIVE_TYPE_ZL3}) {
        TempDir dir;
        writeZla(dir, "arc.zla", entries, type);
        ZlaReader reader(gamePath(dir));
        ASSERT_EQ(reader.open({}, type), 0) << type;
        EXPECT_FALSE(reader.sar_flag);
        EXPECT_STREQ(reader.getArchiveName(), "zla");
        EXPECT_EQ(reader.getNumFiles(), 4);
        EXPECT_EQ(reader.getFileByIndex(2).compression_type, LZSS_COMPRESSION);
        int location = -1;
        EXPECT_EQ(toString(readResource(reader, "script/a.txt", &location)), "plain entry") << type;
        EXPECT_EQ(location, LOCATION_ZLA);
        // An SPB entry reads back as a complete BMP file, not as the stored bytes or bare pixels.
        EXPECT_EQ(readResource(reader, "image/bg.spb"), referenceBmp(17, 11, picture)) << type;
        EXPECT_EQ(readResource(reader, "text.lzs"), text) << type;
        EXPECT_EQ(readResource(reader, "voice.wav"), voice) << type;
    }
}

TEST(ZlaReader, LeadingBytesAreZeroAndTheBaseOffsetIsStoredLessThem)
{
    struct Case {
        int type;
        unsigned lead;
    };
    // For ZL3 the header takes 2 + 6 + 2 + 13 = 23 bytes and the file 27. The base offset, stored
    // high byte first, is 21, so a reader has to add the 2 leading bytes to find "data" at 23.
    for (Case c : {Case{ARCHIVE_TYPE_ZLA, 0}, Case{ARCHIVE_TYPE_ZL2, 1}, Case{ARCHIVE_TYPE_ZL3, 2}}) {
        TempDir dir;
        writeZla(dir, "arc.zla", {plain("A", "data")}, c.type);
        const std::string bytes = dir.read("arc.zla");
        const unsigned header = c.lead + 6 + 2 + 13;
        ASSERT_EQ(bytes.size(), header + 4);
        EXPECT_EQ(bytes.substr(0, c.lead), std::string(c.lead, '\0'));
        const unsigned char* base = reinterpret_cast<const unsigned char*>(bytes.data()) + c.lead + 2;
        EXPECT_EQ(unsigned(base[0] << 24 | base[1] << 16 | base[2] << 8 | base[3]), header - c.lead) << c.type;
        EXPECT_EQ(bytes.substr(header), "data");
    }
}

// With arc2 missing, arc3 is not opened, and the missing archive is no error for open(). The count
// is 1 + 2 = 3 because the second a.txt still takes an index although lookups by name find the one
// in arc. A name that is not found has length 0.
TEST(ZlaReader, NumberedArchivesStopAtTheFirstMissingOne)
{
    TempDir dir;
    writeZla(dir, "arc.zla", {plain("a.txt", "arc")});
    writeZla(dir, "arc1.zla", {plain("b.txt", "arc1"), plain("a.txt", "hidden")});
    writeZla(dir, "arc3.zla", {plain("c.txt", "arc3")});
    ZlaReader reader(gamePath(dir));
    ASSERT_EQ(reader.open(), 0);
    EXPECT_EQ(reader.archives.size(), 2u);
    EXPECT_EQ(reader.getNumFiles(), 3);
    EXPECT_EQ(toString(readResource(reader, "a.txt")), "arc");
    EXPECT_EQ(toString(readResource(reader, "b.txt")), "arc1");
    EXPECT_EQ(reader.getFileLength("c.txt"), 0u);
}

TEST(ZlaReader, EarlierNumberedArchiveWins)
{
    TempDir dir;
    writeZla(dir, "arc.zla", {plain("x", "x")});
    writeZla(dir, "arc1.zla", {plain("same.txt", "one")});
    writeZla(dir, "arc2.zla", {plain("same.txt", "two"), plain("own.txt", "two's")});
    ZlaReader reader(gamePath(dir));
    ASSERT_EQ(reader.open(), 0);
    EXPECT_EQ(toString(readResource(reader, "same.txt")), "one");
    EXPECT_EQ(toString(readResource(reader, "own.txt")), "two's");
    // Indexes run on through the archives: x is 0, the two same.txt are 1 and 2, own.txt is 3.
    // Names come back in upper case.
    EXPECT_EQ(reader.getFileByIndex(3).name, "OWN.TXT");
}

// Once arc.sar is found, arc.zla is left out altogether: z.txt, which only the latter holds, has
// length 0. Only sar_flag and the location show the switch, since getArchiveName() still says
// "zla".
TEST(ZlaReader, ArcSarIsPreferredAndUsedAsASarArchive)
{
    TempDir dir;
    ASSERT_TRUE(writeArchive((dir.path() / "arc.sar").string(), ARCHIVE_TYPE_SAR, {plain("a.txt", "sar")}));
    writeZla(dir, "arc.zla", {plain("a.txt", "zla"), plain("z.txt", "zla only")});
    ZlaReader reader(gamePath(dir));
    ASSERT_EQ(reader.open(), 0);
    EXPECT_TRUE(reader.sar_flag);
    EXPECT_STREQ(reader.getArchiveName(), "zla");
    int location = -1;
    EXPECT_EQ(toString(readResource(reader, "a.txt", &location)), "sar");
    EXPECT_EQ(location, LOCATION_SAR);
    EXPECT_EQ(reader.getFileLength("z.txt"), 0u);
    testing::internal::CaptureStdout();
    // The one SAR entry is taken off the index before the range message is printed, so 7 is
    // reported as 6.
    reader.getFileByIndex(7);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "SarReader::getFileByIndex  Index 6 is out of range\n");
}

TEST(ZlaReader, KeyTableSelectsTheUnderscoreExtensionAndMapsTheHeader)
{
    TempDir plain_dir;
    writeZla(plain_dir, "arc.zla", {plain("Key.txt", "secret")});
    KeyTable table = scrambledKeyTable();
    TempDir dir;
    // The whole archive is scrambled, entry data as well as header, so both the name and the
    // content below have to come back through the table.
    dir.write("arc.___", toString(scrambleFor(table, toBytes(plain_dir.read("arc.zla")))));
    dir.write("arc.zla", plain_dir.read("arc.zla"));
    ZlaReader reader(gamePath(dir), &table);
    // The extension is settled by the constructor, before open() looks for a file; without a table
    // it is "zla".
    EXPECT_EQ(reader.extension, "___");
    ASSERT_EQ(reader.open(), 0);
    EXPECT_EQ(reader.getFileByIndex(0).name, "KEY.TXT");
    EXPECT_EQ(toString(readResource(reader, "key.txt")), "secret");
    EXPECT_EQ(ZlaReader().extension, "zla");
}

// Two archives are used because the directory has to go in front of the numbered names as well as
// the first.
TEST(ZlaReader, ZlaDirectoryIsPutInFrontOfTheArchiveNames)
{
    TempDir dir;
    writeZla(dir, "data/arc.zla", {plain("a.txt", "in data")});
    writeZla(dir, "data/arc1.zla", {plain("b.txt", "also")});
    ZlaReader reader(gamePath(dir));
    ASSERT_EQ(reader.open("data/"), 0);
    EXPECT_EQ(toString(readResource(reader, "a.txt")), "in data");
    EXPECT_EQ(toString(readResource(reader, "b.txt")), "also");
}

// The message gives the bare archive name without the game path. A failed open() still leaves the
// reader able to find loose files in the game directory.
TEST(ZlaReader, MissingFirstArchiveFailsWithItsName)
{
    TempDir dir;
    dir.write("loose.txt", "still found");
    ZlaReader reader(gamePath(dir));
    testing::internal::CaptureStdout();
    EXPECT_EQ(reader.open(), -1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "can't open file arc.zla\n");
    EXPECT_EQ(toString(readResource(reader, "loose.txt")), "still found");
}

TEST(ZlaReader, IndexOutOfRangeGivesTheFirstEntry)
{
    TempDir dir;
    writeZla(dir, "arc.zla", {plain("first", "1"), plain("second", "2")});
    ZlaReader reader(gamePath(dir));
    ASSERT_EQ(reader.open(), 0);
    testing::internal::CaptureStdout();
    EXPECT_EQ(reader.getFileByIndex(5).name, "FIRST");
    EXPECT_EQ(reader.getFileByIndex(-3).name, "FIRST");
    // The number printed is what remains after the entries are taken off: 5 - 2 = 3. A negative
    // index is printed as it was given.
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "ZlaReader::getFileByIndex  Index 3 is out of range\n"
              "ZlaReader::getFileByIndex  Index -3 is out of range\n");
    // With no archive open there is no first entry to fall back on, so an entry with an empty name
    // is returned.
    ZlaReader none;
    testing::internal::CaptureStdout();
    EXPECT_EQ(none.getFileByIndex(0).name, "");
    testing::internal::GetCapturedStdout();
}

TEST(ZlaReader, LengthsThatDisagreeWithTheDataAreCorrected)
{
    // Header lengths are rewritten after writing: a plain entry claiming a larger decoded length,
    // and an LZSS entry claiming far more than its stream can produce.
    TempDir dir;
    const Bytes text = generatedText(500, 4);
    const Bytes lzss = encodeLZSS(text.data(), text.size());
    writeZla(dir, "src.zla", {plain("plain.txt", "12345"), {"big.lzs", LZSS_COMPRESSION, lzss, 0xFFFFFFF0u}});
    ZlaReader source;
    ASSERT_EQ(source.openForConvert((dir.path() / "src.zla").string(), ARCHIVE_TYPE_ZLA), 0);
    // The false lengths go into the entries in memory; putFile and writeHeader then carry them
    // into arc.zla.
    source.archives[0].entries[0].decoded_length = 100000;
    source.archives[0].entries[1].decoded_length = 0xFFFFFFF0u;
    FileHandle out(std::fopen((dir.path() / "arc.zla").c_str(), "wb+"));
    std::vector<unsigned char> buffer;
    // Data starts at base_offset, which leaves room for the header written afterwards. Each
    // putFile result moves the offset on to where the next entry begins.
    unsigned offset = source.archives[0].base_offset;
    for (int i = 0; i < 2; ++i) {
        FileInfo e = source.archives[0].entries[i];
        offset += source.putFile(out.get(), i, offset, e.length, e.decoded_length, -1, false, buffer);
    }
    ASSERT_EQ(source.writeHeader(out.get(), ARCHIVE_TYPE_ZLA), 0);
    // The stream has to be closed before the reader opens the same file, or buffered bytes might
    // not be on disk yet.
    out.reset();

    ZlaReader reader(gamePath(dir));
    ASSERT_EQ(reader.open(), 0);
    // A plain entry falls back to its stored length, 5. For LZSS the claim is only cut to a bound
    // in proportion to the stored size, so the true 500 bytes show up when the entry is read.
    EXPECT_EQ(reader.getFileLength("plain.txt"), 5u);
    EXPECT_EQ(toString(readResource(reader, "plain.txt")), "12345");
    EXPECT_LT(reader.getFileLength("big.lzs"), 20u * lzss.size());
    EXPECT_EQ(readResource(reader, "big.lzs"), text);  // short: the stream ends first
}

TEST(ZlaReader, BrokenNumberedArchiveEndsTheSet)
{
    TempDir dir;
    writeZla(dir, "arc.zla", {plain("a", "0")});
    // The explicit size of 7 keeps the zero bytes in the string. The base offset reads 16, beyond
    // the end of the 7-byte file.
    dir.write("arc1.zla", std::string("\x00\x05\x00\x00\x00\x10X", 7));
    writeZla(dir, "arc2.zla", {plain("b", "2")});
    ZlaReader reader(gamePath(dir));
    testing::internal::CaptureStdout();
    // The first archive is sound, so open() succeeds; the broken arc1 is reported and dropped, and
    // arc2 is not reached although it is intact.
    EXPECT_EQ(reader.open(), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "broken archive header in arc1.zla\n");
    EXPECT_EQ(reader.getNumFiles(), 1);
}

TEST(ZlaReader, ConvertingCopiesEveryEntryIntoAnEqualArchive)
{
    TempDir dir;
    const Bytes text = generatedText(3000, 5);
    writeZla(dir, "arc.zla", {plain("A.TXT", "alpha"),
                              {"B.LZS", LZSS_COMPRESSION, encodeLZSS(text.data(), text.size()), 3000},
                              {"C.WAV", NBZ_COMPRESSION, text, 0}}, ARCHIVE_TYPE_ZL3);
    ZlaReader source;
    testing::internal::CaptureStdout();
    // Here the message holds the full path as passed in. The failure leaves the reader usable: the
    // same object opens the real archive next.
    EXPECT_EQ(source.openForConvert((dir.path() / "missing.zla").string(), ARCHIVE_TYPE_ZL3), -1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "can't open file " + (dir.path() / "missing.zla").string() + "\n");
    ASSERT_EQ(source.openForConvert((dir.path() / "arc.zla").string(), ARCHIVE_TYPE_ZL3), 0);
    FileHandle out(std::fopen((dir.path() / "copy.zla").c_str(), "wb+"));
    ASSERT_EQ(source.writeHeader(out.get(), ARCHIVE_TYPE_ZL3), 0);
    std::vector<unsigned char> buffer;
    unsigned offset = source.archives[0].base_offset;
    for (int i = 0; i < source.getNumFiles(); ++i) {
        FileInfo e = source.getFileByIndex(i);
        offset += source.putFile(out.get(), i, offset, e.length, e.decoded_length, e.compression_type, false,
                                 buffer);
    }
    // The header is written again over the first one, now that putFile has dealt with every entry;
    // the copy must then match the source byte for byte.
    ASSERT_EQ(source.writeHeader(out.get(), ARCHIVE_TYPE_ZL3), 0);
    out.reset();
    EXPECT_EQ(dir.read("copy.zla"), dir.read("arc.zla"));
}

// Default arguments follow the static type of the pointer, so this open() uses those declared in
// BaseReader, not ZlaReader's. They too must lead to the plain header.
TEST(ZlaReader, OpenedThroughTheInterfaceWithoutATypeReadsThePlainHeader)
{
    TempDir dir;
    writeZla(dir, "arc.zla", {plain("a.txt", "plain header")});
    std::unique_ptr<BaseReader> reader = std::make_unique<ZlaReader>(gamePath(dir));
    ASSERT_EQ(reader->open(), 0);
    EXPECT_EQ(toString(readResource(*reader, "a.txt")), "plain header");
}
