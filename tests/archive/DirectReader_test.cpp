// Loose files: the case-insensitive fallback, backslash names, Shift_JIS names, the compression
// list, short names, and coded loose files delivered decoded.
#include "archive/DirectReader.h"

#include <gtest/gtest.h>

#include "archive/ArchiveTestSupport.h"
#include "archive/Encoders.h"
#include "support/TestSupport.h"

namespace {

std::string gamePath(const TempDir& dir)
{
    return dir.str() + "/";
}

}  // namespace

TEST(DirectReader, FindsLooseFilesWithCaseAndSeparatorDifferences)
{
    TempDir dir;
    dir.write("game/image/bg01.bmp", "picture");
    dir.write("game/cg/a.bmp", "cg");
    dir.write("game/Se/Hit.WAV", "sound");
    DirectReader reader(dir.str() + "/game/");
    struct Case {
        const char* name;
        const char* content;
    };
    // An empty content marks a name that must not be found. Besides case, the names vary the
    // separator: a backslash counts as '/', and a doubled one as a single one.
    for (const Case& c : {Case{"image/bg01.bmp", "picture"}, Case{"Image/BG01.BMP", "picture"},
                          Case{"cg\\a.bmp", "cg"}, Case{"CG\\\\A.BMP", "cg"}, Case{"se//hit.wav", "sound"},
                          Case{"image/missing.bmp", ""}, Case{"nodir/bg01.bmp", ""}}) {
        int location = -1;
        EXPECT_EQ(toString(readResource(reader, c.name, &location)), c.content) << c.name;
        if (*c.content)
            EXPECT_EQ(location, LOCATION_LOOSE_FILE) << c.name;
    }
}

TEST(DirectReader, EmptyArchivePathMeansTheCurrentDirectory)
{
    TempDir dir;
    dir.write("Data.TXT", "here");
    std::string previous = std::filesystem::current_path().string();
    std::filesystem::current_path(dir.path());
    DirectReader reader;
    std::string content = toString(readResource(reader, "data.txt"));
    // The working directory belongs to the whole process, so it is put back before the check and
    // before the temporary directory goes.
    std::filesystem::current_path(previous);
    EXPECT_EQ(content, "here");
}

TEST(DirectReader, NamesOfAtMostTwoBytesAreNotFound)
{
    TempDir dir;
    dir.write("ab", "two");
    dir.write("abc", "three");
    DirectReader reader(gamePath(dir));
    // The file exists, so the 0 comes from the length of its name alone; three bytes are enough.
    // The 5 below is the length of "three".
    EXPECT_EQ(reader.getFileLength("ab"), 0u);
    EXPECT_EQ(reader.getFileLength("abc"), 5u);
}

TEST(DirectReader, DirectoriesAreNotResources)
{
    TempDir dir;
    dir.write("image/x.bmp", "x");
    DirectReader reader(gamePath(dir));
    // On Linux fopen for reading succeeds on a directory, so a handle alone does not prove that
    // there is a file to read.
    EXPECT_EQ(reader.getFileLength("image"), 0u);
    unsigned char byte = 0;
    EXPECT_EQ(reader.getFile("image", &byte), 0u);
}

TEST(DirectReader, ShiftJisNamesOpenTheirUtf8Files)
{
    TempDir dir;
    dir.write("\xE7\x94\xBB\xE5\x83\x8F.txt", "kanji");  // "画像.txt" in UTF-8
    dir.write("\xFF\xFE.txt", "raw");                     // bytes that are no Shift_JIS
    DirectReader reader(gamePath(dir));
    // 89 E6 and 91 9C are the same two characters in Shift_JIS, so the file is found only once the
    // name is converted to UTF-8. FF FE has no such reading and is tried as it stands.
    EXPECT_EQ(toString(readResource(reader, "\x89\xE6\x91\x9C.txt")), "kanji");
    EXPECT_EQ(toString(readResource(reader, "\xFF\xFE.txt")), "raw");
}

TEST(DirectReader, CompressionTypeComesFromTheFirstMatchingExtension)
{
    DirectReader reader;
    // SPB is known without registration. Extensions match whatever their case and the earliest
    // entry wins, so a later registration cannot change one that is already there.
    reader.registerCompressionType("nbz", NBZ_COMPRESSION);
    reader.registerCompressionType("NBZ", LZSS_COMPRESSION);  // never found: NBZ came first
    reader.registerCompressionType("dat", LZSS_COMPRESSION);
    struct Case {
        const char* name;
        int type;
    };
    // The extension starts after the last '.': "a.b.spb" gives "spb", and "spb." gives nothing.
    for (const Case& c : {Case{"title.spb", SPB_COMPRESSION}, Case{"TITLE.SPB", SPB_COMPRESSION},
                          Case{"a.b.spb", SPB_COMPRESSION}, Case{"photo.jpg", NO_COMPRESSION},
                          Case{"voice.nbz", NBZ_COMPRESSION}, Case{"x.dat", LZSS_COMPRESSION},
                          Case{"song.ogg", NO_COMPRESSION}, Case{"spb.", NO_COMPRESSION},
                          // without a '.', the text from the second byte is the extension
                          Case{"xspb", SPB_COMPRESSION}, Case{"x", NO_COMPRESSION}, Case{"", NO_COMPRESSION}})
        EXPECT_EQ(reader.getRegisteredCompressionType(c.name), c.type) << c.name;
}

TEST(DirectReader, LooseSpbFileIsDeliveredAsBmp)
{
    TempDir dir;
    const Bytes pixels = generatedPicture(13, 7, 1);
    dir.write("title.spb", toString(encodeSPB(13, 7, pixels.data())));
    DirectReader reader(gamePath(dir));
    // Rows take 39 bytes padded to 40, so the BMP has 54 + 7 * 40 = 334 bytes. getFileLength must
    // give this decoded size, since callers allocate by it.
    const Bytes expected = referenceBmp(13, 7, pixels);
    EXPECT_EQ(reader.getFileLength("title.spb"), expected.size());
    EXPECT_EQ(readResource(reader, "TITLE.SPB"), expected);
}

TEST(DirectReader, LooseNbzFileIsDecodedOnceRegistered)
{
    TempDir dir;
    const Bytes data = generatedText(20000, 2);
    dir.write("voice.nbz", toString(nbzStream(data)));
    DirectReader reader(gamePath(dir));
    EXPECT_EQ(reader.getFileLength("voice.nbz"), nbzStream(data).size());  // still plain
    // Registering changes the answer of an existing reader: the length goes from the stored size
    // to the decoded one, with no need to build the reader again.
    reader.registerCompressionType("NBZ", NBZ_COMPRESSION);
    EXPECT_EQ(reader.getFileLength("voice.nbz"), data.size());
    EXPECT_EQ(readResource(reader, "voice.nbz"), data);
}

TEST(DirectReader, UncodedLooseFilesIgnoreTheKeyTable)
{
    TempDir dir;
    dir.write("plain.txt", "abc");
    KeyTable table = scrambledKeyTable();
    DirectReader reader(gamePath(dir), &table);
    EXPECT_TRUE(reader.key_table_flag);
    EXPECT_EQ(toString(readResource(reader, "plain.txt")), "abc");
}

TEST(DirectReader, HeaderPrimitivesAreBigEndianAndMapped)
{
    TempDir dir;
    const Bytes plain = {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE};
    KeyTable table = scrambledKeyTable();
    dir.write("h.bin", toString(scrambleFor(table, plain)));
    DirectReader reader(gamePath(dir), &table);
    FileHandle file = reader.fopen("h.bin", "rb");
    ASSERT_TRUE(file);
    // The handle itself is plain; the mapping happens in these calls. They read in sequence, 1 + 2
    // + 4 = 7 bytes, so a wrong width in one would shift the values after it.
    EXPECT_EQ(reader.readChar(file.get()), 0x12u);
    EXPECT_EQ(reader.readShort(file.get()), 0x3456u);
    EXPECT_EQ(reader.readLong(file.get()), 0x789ABCDEu);

    FileHandle out(std::fopen((dir.path() / "w.bin").c_str(), "wb"));
    // Only the low byte is written: 0x1FF gives FF. The write calls are static and take no table,
    // so their bytes go out unmapped.
    DirectReader::writeChar(out.get(), 0x1FF);
    DirectReader::writeShort(out.get(), 0xA1B2);
    DirectReader::writeLong(out.get(), 0x01020304);
    out.reset();
    EXPECT_EQ(dir.read("w.bin"), std::string("\xFF\xA1\xB2\x01\x02\x03\x04", 7));
}
