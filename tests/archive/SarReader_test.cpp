// .sar archives: round trips through the writer, lookup rules, the chain order, loose files first,
// late registrations, indexes out of range, copying entries, and broken archives.
#include "archive/SarReader.h"

#include <gtest/gtest.h>

#include "archive/ArchiveTestSupport.h"
#include "archive/ArchiveWriter.h"
#include "archive/Encoders.h"
#include "support/TestSupport.h"

namespace {

std::string gamePath(const TempDir& dir)
{
    return dir.str() + "/";
}

ArchiveEntry plain(std::string name, std::string_view content)
{
    return {std::move(name), NO_COMPRESSION, toBytes(content), 0};
}

// On failure ASSERT_TRUE leaves only this helper and the calling test runs on, so the tests still
// check the result of open() themselves.
void writeSar(const TempDir& dir, const std::string& name, const std::vector<ArchiveEntry>& entries)
{
    ASSERT_TRUE(writeArchive((dir.path() / name).string(), ARCHIVE_TYPE_SAR, entries));
}

// Header bytes of a .sar archive with raw entries: (name bytes incl. any NUL, offset, length).
struct RawEntry {
    std::string name;
    unsigned offset, length;
};
// Count and base go in as given, unchecked against the entries, so a test can build headers that
// lie. The layout is a 2-byte count, a 4-byte base, then per entry the name, a 4-byte offset
// counted from base and a 4-byte length.
Bytes rawSar(unsigned count, unsigned base, const std::vector<RawEntry>& entries, std::string_view data = {})
{
    Bytes out;
    // Writes big-endian: put(20, 4) gives 00 00 00 14.
    auto put = [&](unsigned value, int width) {
        for (int i = width - 1; i >= 0; --i)
            out.push_back(static_cast<unsigned char>(value >> (8 * i)));
    };
    put(count, 2);
    put(base, 4);
    for (const RawEntry& entry : entries) {
        out.insert(out.end(), entry.name.begin(), entry.name.end());
        put(entry.offset, 4);
        put(entry.length, 4);
    }
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

}  // namespace

TEST(SarReader, RoundTripsEntriesOfEveryCoding)
{
    TempDir dir;
    const Bytes picture = generatedPicture(21, 10, 1);
    const Bytes voice = generatedText(30000, 2);
    // The writer takes SPB data already coded but codes NBZ data itself: voice goes in uncoded and
    // still comes back equal after decoding.
    writeSar(dir, "arc.sar",
             {plain("bg\\a.bmp", "bitmap"), {"image.spb", SPB_COMPRESSION, encodeSPB(21, 10, picture.data()), 0},
              {"voice.nbz", NBZ_COMPRESSION, voice, 0}, plain("empty.txt", "")});
    SarReader reader(gamePath(dir));
    reader.registerCompressionType("NBZ", NBZ_COMPRESSION);
    ASSERT_EQ(reader.open("arc.sar"), 0);
    EXPECT_STREQ(reader.getArchiveName(), "sar");
    EXPECT_EQ(reader.getNumFiles(), 4);
    EXPECT_EQ(reader.getFileByIndex(0).name, "BG\\A.BMP");
    EXPECT_EQ(reader.getFileByIndex(1).compression_type, SPB_COMPRESSION);
    EXPECT_EQ(reader.getFileByIndex(2).compression_type, NBZ_COMPRESSION);

    int location = -1;
    EXPECT_EQ(toString(readResource(reader, "bg/a.bmp", &location)), "bitmap");
    EXPECT_EQ(location, LOCATION_SAR);
    EXPECT_EQ(readResource(reader, "IMAGE.SPB"), referenceBmp(21, 10, picture));
    EXPECT_EQ(reader.getFileLength("voice.nbz"), voice.size());
    EXPECT_EQ(readResource(reader, "voice.nbz"), voice);
    // A length of 0 stands for empty as well as absent; getFileLength does not tell the two apart.
    EXPECT_EQ(reader.getFileLength("empty.txt"), 0u);
    EXPECT_EQ(reader.getFileLength("absent.txt"), 0u);
}

TEST(SarReader, NamesAreComparedUpperCasedWithBackslashes)
{
    TempDir dir;
    writeSar(dir, "arc.sar", {plain("BG\\A.BMP", "a"), plain("cg\\Sub\\b.png", "b")});
    SarReader reader(gamePath(dir));
    ASSERT_EQ(reader.open("ARC.SAR"), 0);  // the archive name itself goes through the case fallback
    for (const char* name : {"bg/a.bmp", "BG/A.BMP", "bg\\a.bmp", "Bg\\A.bmp"})
        EXPECT_EQ(toString(readResource(reader, name)), "a") << name;
    EXPECT_EQ(toString(readResource(reader, "CG/SUB/B.PNG")), "b");
    // Archive lookup does not merge doubled separators, unlike the lookup of loose files, where
    // "se//hit.wav" is found.
    EXPECT_EQ(reader.getFileLength("bg//a.bmp"), 0u);
    // A miss is reported as the number of entries, 2 here, so a result must be compared with the
    // count before it serves as an index.
    EXPECT_EQ(reader.getIndexFromFile(reader.archives[0], "nothing"), 2);
}

TEST(SarReader, FirstEntryOfANameWins)
{
    TempDir dir;
    writeSar(dir, "one.sar", {plain("same.txt", "first"), plain("SAME.TXT", "second"), plain("only1.txt", "1")});
    writeSar(dir, "two.sar", {plain("same.txt", "other archive"), plain("only2.txt", "2")});
    dir.write("loose.txt", "loose");
    writeSar(dir, "three.sar", {plain("loose.txt", "archived")});
    SarReader reader(gamePath(dir));
    ASSERT_EQ(reader.open("one.sar"), 0);
    ASSERT_EQ(reader.open("two.sar"), 0);
    ASSERT_EQ(reader.open("three.sar"), 0);
    // 3 + 2 + 1: shadowed duplicates keep their places in the count.
    EXPECT_EQ(reader.getNumFiles(), 6);
    // The search goes through loose files, then the archives in the order they were opened, then
    // the entries in header order.
    EXPECT_EQ(toString(readResource(reader, "same.txt")), "first");
    EXPECT_EQ(toString(readResource(reader, "only2.txt")), "2");
    int location = -1;
    EXPECT_EQ(toString(readResource(reader, "loose.txt", &location)), "loose");
    EXPECT_EQ(location, LOCATION_LOOSE_FILE);
}

TEST(SarReader, EmptyEntryDoesNotHideTheNextArchive)
{
    // The length reported and the data delivered come from the same archive.
    TempDir dir;
    writeSar(dir, "one.sar", {plain("x.txt", "")});
    writeSar(dir, "two.sar", {plain("x.txt", "from two")});
    SarReader reader(gamePath(dir));
    ASSERT_EQ(reader.open("one.sar"), 0);
    ASSERT_EQ(reader.open("two.sar"), 0);
    // The entry in one.sar has length 0, which the search treats as not found, so it goes on to
    // two.sar. Length and data must follow the same rule, or a buffer sized for one archive could
    // be filled from another.
    EXPECT_EQ(toString(readResource(reader, "x.txt")), "from two");
}

TEST(SarReader, ExtensionRegisteredAfterOpeningIsDecoded)
{
    TempDir dir;
    const Bytes data = generatedText(9000, 3);
    writeSar(dir, "arc.sar", {{"se.nbz", NBZ_COMPRESSION, data, 0}});
    SarReader reader(gamePath(dir));
    ASSERT_EQ(reader.open("arc.sar"), 0);
    // At opening "nbz" was unknown, so the entry counts as plain and its length is the stored
    // size. Registering afterwards is enough, without opening the archive again.
    EXPECT_EQ(reader.getFileByIndex(0).compression_type, NO_COMPRESSION);
    EXPECT_EQ(reader.getFileLength("se.nbz"), reader.getFileByIndex(0).length);
    reader.registerCompressionType("nbz", NBZ_COMPRESSION);
    EXPECT_EQ(reader.getFileLength("se.nbz"), data.size());
    EXPECT_EQ(readResource(reader, "se.nbz"), data);
}

TEST(SarReader, IndexOutOfRangeIsReportedWithTheIndexLeft)
{
    TempDir dir;
    writeSar(dir, "one.sar", {plain("a", "1"), plain("b", "2")});
    writeSar(dir, "two.sar", {plain("c", "3")});
    SarReader reader(gamePath(dir));
    ASSERT_EQ(reader.open("one.sar"), 0);
    ASSERT_EQ(reader.open("two.sar"), 0);
    EXPECT_EQ(reader.getFileByIndex(2).name, "C");
    testing::internal::CaptureStdout();
    // Each archive takes its entry count off the index: 5 - 2 - 1 = 2 is left and printed. -1 is
    // reported unreduced.
    EXPECT_EQ(reader.getFileByIndex(5).name, "");
    EXPECT_EQ(reader.getFileByIndex(-1).name, "");
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "SarReader::getFileByIndex  Index 2 is out of range\n"
              "SarReader::getFileByIndex  Index -1 is out of range\n");
}

TEST(SarReader, HeaderAndPlainDataAreReadThroughTheKeyTable)
{
    TempDir plain_dir;
    writeSar(plain_dir, "arc.sar", {plain("Key.txt", "secret"), plain("other.bin", "xyz")});
    TempDir dir;
    KeyTable table = scrambledKeyTable();
    // The whole file is scrambled, header included, so names, offsets and lengths have to be
    // mapped before the data can even be found.
    dir.write("arc.sar", toString(scrambleFor(table, toBytes(plain_dir.read("arc.sar")))));
    SarReader reader(gamePath(dir), &table);
    ASSERT_EQ(reader.open("arc.sar"), 0);
    EXPECT_EQ(reader.getFileByIndex(0).name, "KEY.TXT");
    EXPECT_EQ(toString(readResource(reader, "key.txt")), "secret");
}

TEST(SarReader, UnmodifiedEntriesAreCopiedIntoANewArchive)
{
    TempDir dir;
    const Bytes picture = generatedPicture(8, 8, 4);
    writeSar(dir, "arc.sar",
             {plain("A.TXT", "alpha"), {"B.SPB", SPB_COMPRESSION, encodeSPB(8, 8, picture.data()), 0}});
    SarReader source(gamePath(dir));
    ASSERT_EQ(source.open("arc.sar"), 0);

    FileHandle out(std::fopen((dir.path() / "copy.sar").c_str(), "wb+"));
    // The header is written once ahead of the data and again when the entries are in place. The
    // copy holds the same names, so the header keeps its size and base_offset stays right for it.
    ASSERT_EQ(source.writeHeader(out.get()), 0);
    unsigned offset = source.archives[0].base_offset;
    std::vector<unsigned char> buffer;
    for (int i = 0; i < source.getNumFiles(); ++i) {
        FileInfo entry = source.getFileByIndex(i);
        // putFile returns how many bytes the entry took, which gives the start of the next one.
        // With false the bytes come from the source archive, so the empty buffer does no harm.
        offset += source.putFile(out.get(), i, offset, entry.length, entry.decoded_length, false, buffer);
    }
    ASSERT_EQ(source.writeHeader(out.get()), 0);
    out.reset();
    EXPECT_EQ(dir.read("copy.sar"), dir.read("arc.sar"));
}

TEST(SarReader, PutFileRefusesAnIndexOrBufferThatDoesNotFit)
{
    TempDir dir;
    writeSar(dir, "arc.sar", {plain("a.txt", "alpha")});
    SarReader reader(gamePath(dir));
    ASSERT_EQ(reader.open("arc.sar"), 0);
    FileHandle out(std::fopen((dir.path() / "out.sar").c_str(), "wb+"));
    std::vector<unsigned char> small(2);
    // Index 1 is one past the only entry. The third call has a valid index, but with true the data
    // is to come from the buffer, and 5 bytes do not fit into its 2.
    EXPECT_EQ(reader.putFile(out.get(), 1, 100, 5, 5, false, small), 0u);
    EXPECT_EQ(reader.putFile(out.get(), -1, 100, 5, 5, false, small), 0u);
    EXPECT_EQ(reader.putFile(out.get(), 0, 100, 5, 5, true, small), 0u);
    SarReader empty;
    EXPECT_EQ(empty.writeHeader(out.get()), -1);
}

TEST(SarReader, BrokenHeadersAreRefused)
{
    struct Case {
        const char* what;
        Bytes bytes;
    };
    // The second case promises three records but holds one, with a base of 30 in a file of 16
    // bytes; the last case ends two bytes into its 4-byte offset. A refused archive must leave no
    // entries behind, not even those already read.
    const std::vector<Case> cases = {
        {"empty file", {}},
        {"count past the end", rawSar(3, 30, {{std::string("A\0", 2), 0, 1}})},
        {"name without its NUL", rawSar(1, 20, {}, "NAME-WITHOUT-END")},
        {"record cut short", Bytes{0, 1, 0, 0, 0, 20, 'A', 0, 0, 0}},
    };
    for (const Case& c : cases) {
        TempDir dir;
        dir.write("bad.sar", toString(c.bytes));
        SarReader reader(gamePath(dir));
        EXPECT_EQ(reader.open("bad.sar"), -1) << c.what;
        EXPECT_EQ(reader.getNumFiles(), 0) << c.what;
    }
}

TEST(SarReader, EntriesReachingPastTheEndDeliverOnlyWhatIsThere)
{
    // Header: 3 entries, 45 bytes; data "0123456789" follows.
    const std::string a("A\0", 2), b("B\0", 2), c("C\0", 2);
    // Each record takes 2 name bytes and 8 for offset and length, so the data starts at 36.
    const unsigned base = 6 + 3 * 10;
    TempDir dir;
    dir.write("arc.sar", toString(rawSar(3, base, {{a, 2, 4}, {b, 6, 1000}, {c, 5000, 10}}, "0123456789")));
    SarReader reader(gamePath(dir));
    ASSERT_EQ(reader.open("arc.sar"), 0);
    EXPECT_EQ(toString(readResource(reader, "a")), "2345");
    // Entry b starts at 6 of 10 data bytes, so its 1000 shrink to 4; c starts past the end and
    // keeps nothing.
    EXPECT_EQ(reader.getFileLength("b"), 4u);
    EXPECT_EQ(toString(readResource(reader, "b")), "6789");
    EXPECT_EQ(reader.getFileLength("c"), 0u);
}

TEST(SarReader, OverlongNamesAreCutAndTheRecordsStayInStep)
{
    const std::string long_name = std::string(300, 'n') + std::string("\0", 1);
    // Count and base, the long record, then 3 + 8 bytes for "OK": 6 + 301 + 8 + 11 = 326.
    const unsigned base = 6 + static_cast<unsigned>(long_name.size()) + 8 + 11;
    TempDir dir;
    dir.write("arc.sar", toString(rawSar(2, base, {{long_name, 0, 1}, {std::string("OK\0", 3), 1, 2}}, "xyz")));
    SarReader reader(gamePath(dir));
    ASSERT_EQ(reader.open("arc.sar"), 0);
    // The name is kept to 255 bytes, but reading has to go on to its NUL; stopping at the cut
    // would take the remaining letters for offset and length, and "ok" would be lost.
    EXPECT_EQ(reader.getFileByIndex(0).name, std::string(255, 'N'));
    EXPECT_EQ(toString(readResource(reader, "ok")), "yz");
}

TEST(SarReader, SpbEntryWithABrokenHeaderIsNotFound)
{
    // An SPB entry too short to hold its size gives no length, so nothing is delivered.
    const unsigned base = 6 + 10 + 8;
    TempDir dir;
    dir.write("arc.sar", toString(rawSar(1, base, {{std::string("P.SPB\0", 6), 0, 2}}, "\x01")));
    SarReader reader(gamePath(dir));
    ASSERT_EQ(reader.open("arc.sar"), 0);
    EXPECT_EQ(reader.getFileLength("p.spb"), 0u);
}

TEST(SarReader, CodedEntriesPromiseNoMoreThanTheirDataCanYield)
{
    // An SPB entry of 12 bytes declaring 65535 x 21845 (a BMP of 4 GB) and an NBZ entry of 16
    // bytes declaring 0xFFFFFFF0 bytes.
    const std::string spb("\xFF\xFF\x55\x55" "abcdefgh", 12);
    const std::string nbz("\xFF\xFF\xFF\xF0" "BZh9" "12345678", 16);
    const unsigned base = 6 + (6 + 8) * 2;
    TempDir dir;
    dir.write("arc.sar", toString(rawSar(2, base, {{std::string("P.SPB\0", 6), 0, 12},
                                                    {std::string("V.NBZ\0", 6), 12, 16}}, spb + nbz)));
    SarReader reader(gamePath(dir));
    reader.registerCompressionType("NBZ", NBZ_COMPRESSION);
    ASSERT_EQ(reader.open("arc.sar"), 0);
    EXPECT_EQ(reader.getFileLength("p.spb"), 0u);
    // No valid stream behind the prefix: nothing to deliver, and no buffer for the claim.
    EXPECT_EQ(reader.getFileLength("v.nbz"), 0u);
    EXPECT_TRUE(readResource(reader, "v.nbz").empty());
}

TEST(SarReader, MissingArchiveFailsToOpen)
{
    TempDir dir;
    SarReader reader(gamePath(dir));
    EXPECT_EQ(reader.open("none.sar"), -1);
    EXPECT_EQ(reader.getNumFiles(), 0);
}
