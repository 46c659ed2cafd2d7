// The codecs: SPB to BMP, LZSS with its 256-byte window, NBZ through bzip2, and how each behaves
// on streams that are short, lying or not what they claim to be.
#include <gtest/gtest.h>

#include "archive/ArchiveTestSupport.h"
#include "archive/DirectReader.h"
#include "archive/Encoders.h"
#include "support/TestSupport.h"

namespace {

// "0101 1..." (spaces ignored) to bytes, most significant bit first, the last byte zero-padded.
Bytes bits(std::string_view text)
{
    Bytes out;
    int count = 0;
    for (char c : text) {
        if (c == ' ')
            continue;
        // count holds digits only, since spaces skip the increment, so a new zero byte starts at
        // digits 0, 8, 16. Only 1-digits set a bit, which leaves the tail of the last byte zero:
        // "0101 1" gives 0x58.
        if (count % 8 == 0)
            out.push_back(0);
        if (c == '1')
            out.back() |= static_cast<unsigned char>(0x80 >> (count % 8));
        ++count;
    }
    return out;
}

// A file holding the bytes, with one archive entry over all of them.
struct StreamFile {
    TempDir dir;
    BaseReader::ArchiveInfo archive;

    StreamFile(const Bytes& bytes, unsigned decoded_length)
    {
        dir.write("stream", toString(bytes));
        archive.file.reset(std::fopen((dir.path() / "stream").c_str(), "rb"));
        const unsigned length = static_cast<unsigned>(bytes.size());
        // The coding is fixed to LZSS because only decodeLzss hands the archive entry to a
        // decoder; the SPB and NBZ helpers use the bare file handle, which is why they can pass 0
        // as decoded length.
        archive.entries.push_back({"STREAM", LZSS_COMPRESSION, 0, length, decoded_length});
    }
    std::FILE* file() { return archive.file.get(); }
};

// Asks for the length first and allocates exactly that. A refused stream gives length 0 and so an
// empty buffer; the resize then trims to what decodeSPB returned, so a short result shows in
// size().
Bytes decodeSpb(DirectReader& reader, const Bytes& stream)
{
    StreamFile source(stream, 0);
    unsigned length = reader.getDecompressedFileLength(SPB_COMPRESSION, source.file(), 0);
    Bytes out(length);
    out.resize(reader.decodeSPB(source.file(), 0, out.data(), length));
    return out;
}

// decoded_length is both the length in the entry and the buffer size. The stream carries no length
// itself, so a short one shows only through the returned count.
Bytes decodeLzss(DirectReader& reader, const Bytes& stream, unsigned decoded_length)
{
    StreamFile source(stream, decoded_length);
    Bytes out(decoded_length);
    out.resize(reader.decodeLZSS(source.archive, 0, out.data(), decoded_length));
    return out;
}

// out_size comes from the test and not from the stream's prefix, so the two limits can be set
// apart.
Bytes decodeNbz(DirectReader& reader, const Bytes& stream, unsigned out_size)
{
    StreamFile source(stream, 0);
    Bytes out(out_size);
    out.resize(reader.decodeNBZ(source.file(), 0, out.data(), out_size));
    return out;
}

}  // namespace

TEST(SpbDecoder, OnePixelPictureIsA58ByteBmpWithOnePaddingByte)
{
    DirectReader reader;
    const Bytes pixels = {0x10, 0x20, 0x30};
    Bytes bmp = decodeSpb(reader, encodeSPB(1, 1, pixels.data()));
    ASSERT_EQ(bmp.size(), 58u);
    EXPECT_EQ(bmp, referenceBmp(1, 1, pixels));
    EXPECT_EQ(bmp[54], 0x10);  // blue first
    EXPECT_EQ(bmp[57], 0x00);  // the row padding
}

TEST(SpbDecoder, RoundTripsPicturesOfEveryRowPadding)
{
    DirectReader reader;
    struct Size {
        unsigned width, height;
    };
    // A row of width w takes 3w bytes and w % 4 padding bytes, so widths 4 and 64 need none, 1 and
    // 5 one, 2 and 6 two, 3 and 7 three. 0 x 5 and 6 x 0 have no pixels.
    for (Size size : {Size{1, 1}, Size{2, 3}, Size{3, 2}, Size{4, 4}, Size{5, 1}, Size{7, 9}, Size{64, 33},
                      Size{1, 40}, Size{0, 5}, Size{6, 0}}) {
        const Bytes pixels = generatedPicture(size.width, size.height, size.width * 100 + size.height);
        EXPECT_EQ(decodeSpb(reader, encodeSPB(size.width, size.height, pixels.data())),
                  referenceBmp(size.width, size.height, pixels))
            << size.width << "x" << size.height;
    }
}

TEST(SpbDecoder, GroupWithKZeroRepeatsTheFirstValue)
{
    // 5 x 1: per plane the first value 0x42, then k = 0 (four copies).
    const std::string plane = "01000010 000";
    DirectReader reader;
    // Width and height lead the stream as 16-bit big-endian numbers. Each plane then takes 8 + 3
    // bits, and 1 + 4 values fill the five pixels exactly.
    Bytes bmp = decodeSpb(reader, bits("00000000 00000101 00000000 00000001" + plane + plane + plane));
    ASSERT_EQ(bmp.size(), 54u + 16u);
    for (int i = 0; i < 15; ++i)
        EXPECT_EQ(bmp[54 + i], 0x42) << i;
}

TEST(SpbDecoder, SerpentineRowsAndStepWidthsDecodeAsWritten)
{
    // 2 x 2: per plane the first value 10, then k = 6 (raw bytes): 11, 9, 200 and one extra byte
    // that is ignored. Row 1 runs right to left.
    const std::string plane = "00001010 110 00001011 00001001 11001000 11001000";
    DirectReader reader;
    Bytes bmp = decodeSpb(reader, bits("00000000 00000010 00000000 00000010" + plane + plane + plane));
    // A row of two pixels takes 6 bytes, padded to 8, so the top row starts at 54 + 8 and its
    // second pixel 3 bytes later.
    ASSERT_EQ(bmp.size(), 54u + 16u);
    // Top row (10, 11) is stored last; bottom row holds 200 at x = 0 and 9 at x = 1.
    EXPECT_EQ(bmp[54 + 8], 10);
    EXPECT_EQ(bmp[54 + 11], 11);
    EXPECT_EQ(bmp[54 + 0], 200);
    EXPECT_EQ(bmp[54 + 3], 9);
}

TEST(SpbDecoder, TruncatedStreamGivesACompleteBmpWithTheRestBlack)
{
    const Bytes pixels = generatedPicture(16, 16, 5);
    Bytes stream = encodeSPB(16, 16, pixels.data());
    // The cut must stay small: what is left still has to pass the minimum-length check, or
    // decodeSpb would get length 0 and an empty result.
    stream.resize(stream.size() - 8);
    DirectReader reader;
    Bytes bmp = decodeSpb(reader, stream);
    ASSERT_EQ(bmp.size(), 54u + 16u * 48u);
    const Bytes reference = referenceBmp(16, 16, pixels);
    EXPECT_EQ(Bytes(bmp.begin(), bmp.begin() + 54), Bytes(reference.begin(), reference.begin() + 54));
    // The red plane comes last, and its bottom row last of all: never reached by the stream.
    ASSERT_NE(reference[56], 0);
    // Row 15 runs right to left, so the bottom-left pixel is the last of its plane, and 54 + 2 is
    // its red byte. The assertion above makes sure that 0 differs from the real value.
    EXPECT_EQ(bmp[56], 0);
    EXPECT_EQ(bmp[54], reference[54]);
}

TEST(SpbDecoder, StreamTooShortForItsPictureGivesNoLength)
{
    // 16 x 16 needs at least 24 + 9 * 64 bits of stream; a 65535 x 16384 header with a few bytes
    // would otherwise promise a BMP of 3 GB.
    DirectReader reader;
    const Bytes pixels = generatedPicture(16, 16, 5);
    Bytes cut = encodeSPB(16, 16, pixels.data());
    // Each plane has 255 values after its first, in 64 groups of at least 3 bits: 3 * (8 + 64 * 3)
    // = 600 bits, or 75 bytes. 40 bytes cannot hold that.
    cut.resize(40);
    StreamFile short_stream(cut, 0);
    EXPECT_EQ(reader.getDecompressedFileLength(SPB_COMPRESSION, short_stream.file(), 0), 0u);
    // Rows of 196608 bytes times 16384 make 3221225472, which still fits 32 bits, so the stream
    // length and not an overflow has to rule this size out.
    StreamFile huge(Bytes{0xFF, 0xFF, 0x40, 0x00, 1, 2, 3, 4, 5, 6, 7, 8}, 0);
    EXPECT_EQ(reader.getDecompressedFileLength(SPB_COMPRESSION, huge.file(), 0), 0u);
}

TEST(SpbDecoder, LengthsThatCannotBeCountedAreRefused)
{
    DirectReader reader;
    // 65535 x 65535 would take 196608 * 65535 bytes, about 12.9 billion, more than a 32-bit length
    // can express.
    StreamFile huge(bits("11111111 11111111 11111111 11111111 0000"), 0);
    EXPECT_EQ(reader.getDecompressedFileLength(SPB_COMPRESSION, huge.file(), 0), 0u);
    StreamFile short_header(Bytes{0x00, 0x01, 0x00}, 0);
    EXPECT_EQ(reader.getDecompressedFileLength(SPB_COMPRESSION, short_header.file(), 0), 0u);
    EXPECT_EQ(reader.getDecompressedFileLength(LZSS_COMPRESSION, short_header.file(), 0), 0u);
}

TEST(SpbDecoder, SmallerBufferThanThePictureIsRefused)
{
    const Bytes pixels = generatedPicture(4, 4, 6);
    StreamFile source(encodeSPB(4, 4, pixels.data()), 0);
    DirectReader reader;
    // The picture needs 54 + 4 * 12 = 102 bytes. A buffer of 60 gets a refusal with 0, not a BMP
    // cut short.
    Bytes out(60, 0xAA);
    EXPECT_EQ(reader.decodeSPB(source.file(), 0, out.data(), 60), 0u);
}

TEST(SpbDecoder, StreamIsReadThroughTheKeyTable)
{
    const Bytes pixels = generatedPicture(9, 5, 7);
    KeyTable table = scrambledKeyTable();
    DirectReader reader({}, &table);
    EXPECT_EQ(decodeSpb(reader, scrambleFor(table, encodeSPB(9, 5, pixels.data()))), referenceBmp(9, 5, pixels));
}

TEST(SpbDecoder, LengthQueryRestoresTheFilePosition)
{
    StreamFile source(Bytes{1, 2, 0, 1, 0, 1, 9, 9, 9}, 0);
    std::fseek(source.file(), 6, SEEK_SET);
    DirectReader reader;
    // Offset 2 skips the bytes 1 and 2, so 0, 1, 0, 1 reads as 1 x 1. The three bytes left are the
    // 24 bits that one value per plane needs, so the size is accepted.
    EXPECT_EQ(reader.getDecompressedFileLength(SPB_COMPRESSION, source.file(), 2), 58u);
    EXPECT_EQ(std::ftell(source.file()), 6);
}

TEST(LzssDecoder, RoundTripsData)
{
    DirectReader reader;
    for (const Bytes& data : {generatedText(100000, 1), randomBytes(5000, 2), Bytes(3000, 0), Bytes{'x'},
                              toBytes("abababababababababababababababababab")}) {
        Bytes stream = encodeLZSS(data.data(), data.size());
        EXPECT_EQ(decodeLzss(reader, stream, static_cast<unsigned>(data.size())), data) << data.size();
    }
}

TEST(LzssDecoder, ReferenceBeforeAnyOutputCopiesZeros)
{
    // A reference to position 0 with count 3 (5 bytes), then the literal 'A'.
    DirectReader reader;
    // A token is flag 0, 8 bits of position and 4 bits of count, copying count + 2 bytes, or flag
    // 1 and 8 literal bits. These 22 bits leave two padding bits; the decoder stops at 6 bytes,
    // before they could count as a token.
    EXPECT_EQ(decodeLzss(reader, bits("0 00000000 0011 1 01000001"), 6), Bytes({0, 0, 0, 0, 0, 'A'}));
}

TEST(LzssDecoder, WindowStartsWritingAtPosition239)
{
    // Literals 'a', 'b' land at 239 and 240; a reference to 239 with count 0 copies them.
    DirectReader reader;
    // 239 is 256 - 17, and 17 is the longest copy (15 + 2). 11101111 is 239, and count 0 means two
    // bytes.
    EXPECT_EQ(decodeLzss(reader, bits("1 01100001 1 01100010 0 11101111 0000"), 4), toBytes("abab"));
}

TEST(LzssDecoder, CopiesAreCutAtTheDecodedLength)
{
    DirectReader reader;
    // Count 15 asks for 17 bytes from 239, where just one 'a' has been written. The copy goes byte
    // by byte and reads back its own output; 1 + 17 = 18 bytes are then cut to 5.
    EXPECT_EQ(decodeLzss(reader, bits("1 01100001 0 11101111 1111"), 5), toBytes("aaaaa"));
}

TEST(LzssDecoder, TruncatedStreamEndsEarly)
{
    const Bytes data = generatedText(4000, 3);
    Bytes stream = encodeLZSS(data.data(), data.size());
    stream.resize(stream.size() / 2);
    DirectReader reader;
    // The entry still claims 4000 bytes, so the end of the file has to stop the decoder. What
    // comes out must be an exact prefix of the data.
    Bytes out = decodeLzss(reader, stream, 4000);
    EXPECT_GT(out.size(), 0u);
    EXPECT_LT(out.size(), 4000u);
    EXPECT_EQ(out, Bytes(data.begin(), data.begin() + out.size()));
}

TEST(LzssDecoder, StreamIsReadThroughTheKeyTable)
{
    const Bytes data = generatedText(3000, 4);
    KeyTable table = scrambledKeyTable();
    DirectReader reader({}, &table);
    EXPECT_EQ(decodeLzss(reader, scrambleFor(table, encodeLZSS(data.data(), data.size())), 3000), data);
}

TEST(NbzDecoder, DecodesTheLengthPrefixedStream)
{
    const Bytes data = generatedText(50000, 5);
    DirectReader reader;
    StreamFile source(nbzStream(data), 0);
    EXPECT_EQ(reader.getDecompressedFileLength(NBZ_COMPRESSION, source.file(), 0), data.size());
    EXPECT_EQ(decodeNbz(reader, nbzStream(data), 50000), data);
}

TEST(NbzDecoder, PrefixLargerThanTheDataEndsAtTheStreamEnd)
{
    const Bytes data = generatedText(7000, 6);
    DirectReader reader;
    EXPECT_EQ(decodeNbz(reader, nbzStream(data, 9000), 9000), data);
}

TEST(NbzDecoder, NeverWritesMoreThanTheBufferOrThePrefix)
{
    const Bytes data = generatedText(7000, 7);
    DirectReader reader;
    // The smaller limit wins: prefix 5000 against buffer 9000 gives 5000, prefix 7000 against
    // buffer 100 gives 100.
    EXPECT_EQ(decodeNbz(reader, nbzStream(data, 5000), 9000), Bytes(data.begin(), data.begin() + 5000));
    EXPECT_EQ(decodeNbz(reader, nbzStream(data), 100), Bytes(data.begin(), data.begin() + 100));
}

TEST(NbzDecoder, BadStreamsGiveNothingOrAShortResult)
{
    const Bytes data = randomBytes(30000, 8);
    Bytes truncated = nbzStream(data);
    truncated.resize(truncated.size() / 2);
    Bytes garbage = toBytes("\x00\x00\x10\x00not a bzip2 stream at all");
    DirectReader reader;
    EXPECT_LT(decodeNbz(reader, truncated, 30000).size(), 30000u);
    EXPECT_TRUE(decodeNbz(reader, garbage, 4096).empty());
    EXPECT_TRUE(decodeNbz(reader, Bytes{0x00, 0x00}, 4096).empty());
}

TEST(NbzDecoder, WarnsWhenAKeyTableIsSet)
{
    const Bytes data = generatedText(1000, 9);
    KeyTable table;
    // The identity table leaves each byte as it is, so the stream decodes as it would without a
    // table; the warning comes from a table being set, not from what it maps.
    for (int i = 0; i < 256; ++i)
        table[i] = static_cast<unsigned char>(i);
    DirectReader reader({}, &table);
    testing::internal::CaptureStdout();
    Bytes out = decodeNbz(reader, nbzStream(data), 1000);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "may not decode NBZ with key_table enabled.\n");
    EXPECT_EQ(out, data);  // the bzip2 bytes themselves are read unmapped
}

TEST(NbzEncoder, WritesAStreamTheDecoderReads)
{
    TempDir dir;
    const Bytes data = generatedText(123457, 10);
    DirectReader reader;
    FileHandle out(std::fopen((dir.path() / "x.nbz").c_str(), "wb"));
    // encodeNBZ writes the bzip2 stream alone, and its return value leaves out the prefix; the
    // caller has to write the length first.
    DirectReader::writeLong(out.get(), static_cast<unsigned>(data.size()));
    unsigned written = reader.encodeNBZ(out.get(), static_cast<unsigned>(data.size()), data.data());
    out.reset();
    EXPECT_EQ(written + 4, std::filesystem::file_size(dir.path() / "x.nbz"));
    EXPECT_EQ(toBytes(dir.read("x.nbz").substr(4, 3)), toBytes("BZh"));
    EXPECT_EQ(decodeNbz(reader, toBytes(dir.read("x.nbz")), static_cast<unsigned>(data.size())), data);
}

TEST(DecodedLengthBound, AdmitsTheMostCompressibleDataOfEachCodec)
{
    // Uniform data is what every codec shrinks most; the bound must still let it through whole.
    const Bytes zeros(30'000'000, 0);
    const Bytes nbz = nbzStream(zeros);
    EXPECT_GE(largestDecodedLength(NBZ_COMPRESSION, nbz.size()), zeros.size()) << nbz.size();
    // The densest LZSS token turns 13 bits into 17 bytes, about 10.5 bytes per stored byte, so the
    // bound must not fall below that ratio.
    const Bytes lzss = encodeLZSS(zeros.data(), 1'000'000);
    EXPECT_GE(largestDecodedLength(LZSS_COMPRESSION, lzss.size()), 1'000'000u) << lzss.size();
    // A flat picture lets a group of four values shrink to the 3 bits of k = 0. Rows of 1200 bytes
    // need no padding, so the BMP has 54 + 360000 bytes.
    const Bytes flat(3 * 400 * 300, 0x42);
    const Bytes spb = encodeSPB(400, 300, flat.data());
    EXPECT_GE(largestDecodedLength(SPB_COMPRESSION, spb.size()), referenceBmp(400, 300, flat).size()) << spb.size();
}

TEST(NbzDecoder, APrefixBeyondWhatTheStreamGivesIsCutToIt)
{
    Bytes tiny = nbzStream(toBytes("tiny"), 0xFFFFFFF0u);
    tiny.resize(64, 0);
    Bytes garbage = toBytes(std::string("\xFF\xFF\xFF\xF0" "BZh91AY&SY", 14));
    garbage.resize(64, 0x5A);
    const Bytes zeros(30'000'000, 0);
    const Bytes text = generatedText(50000, 11);
    struct Case {
        const char* name;
        Bytes stream;
        unsigned length;
    };
    const Case cases[] = {
        // 64 bytes claiming 0xFFFFFFF0 would otherwise be given a buffer of the block bound.
        {"four bytes claiming 4 GB", tiny, 4},
        {"a broken block claiming 4 GB", garbage, 0},
        {"30 MB of zeros", nbzStream(zeros), 30'000'000},
        {"30 MB of zeros claiming 4 GB", nbzStream(zeros, 0xFFFFFFF0u), 30'000'000},
        {"text", nbzStream(text), 50000},
        {"text claiming a little more", nbzStream(text, 60000), 60000},
    };
    DirectReader reader;
    for (const Case& c : cases) {
        StreamFile source(c.stream, 0);
        EXPECT_EQ(reader.getDecompressedFileLength(NBZ_COMPRESSION, source.file(), 0), c.length) << c.name;
        EXPECT_EQ(std::ftell(source.file()), 0) << c.name;
    }
    EXPECT_EQ(decodeNbz(reader, tiny, 4096), toBytes("tiny"));
}
