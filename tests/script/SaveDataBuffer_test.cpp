// The encoding buffer: byte layout of the primitives, the two passes, reading past the end, files.
#include <gtest/gtest.h>

#include <string>

#include "script/SaveDataBuffer.h"
#include "support/TestSupport.h"

namespace {

// Pins the bytes that SaveDataBuffer produces for ints, chars and texts, how they read back, and
// how they go to and from files. A writer makes the same calls twice: with output false they only
// advance file_io_buf_ptr, allocFileIOBuf sizes the buffer from that position and returns it to 0,
// and with output true they store the bytes. encode() takes these steps and hands back everything
// before the position through contents(). Reading uses the same position, so it must go back to 0
// after writing.
std::string contents(const SaveDataBuffer& buffer)
{
    return std::string(buffer.file_io_buf.begin(), buffer.file_io_buf.begin() + buffer.file_io_buf_ptr);
}

// Measuring pass, allocation, writing pass: the four steps every writer of a file takes.
template <typename Writer>
std::string encode(SaveDataBuffer& buffer, Writer write)
{
    buffer.file_io_buf_ptr = 0;
    write(false);
    buffer.allocFileIOBuf();
    write(true);
    return contents(buffer);
}

}  // namespace

TEST(SaveDataBuffer, PrimitivesHaveTheirByteLayout)
{
    struct Case {
        const char* what;
        void (*write)(SaveDataBuffer&, bool);
        std::string bytes;
    };
    // Ints are stored lowest byte first: -2 is 0xFFFFFFFE and gives FE FF FF FF. Texts end in a
    // zero byte, so their cases pass an explicit length; without it std::string would stop at that
    // zero and drop it.
    const Case cases[] = {
        {"int -2", [](SaveDataBuffer& b, bool o) { b.writeInt(-2, o); }, std::string("\xFE\xFF\xFF\xFF", 4)},
        {"int 0x01020304", [](SaveDataBuffer& b, bool o) { b.writeInt(0x01020304, o); }, "\x04\x03\x02\x01"},
        {"char", [](SaveDataBuffer& b, bool o) { b.writeChar('\x80', o); }, "\x80"},
        {"text", [](SaveDataBuffer& b, bool o) { b.writeStr("ab", o); }, std::string("ab\0", 3)},
        {"empty text", [](SaveDataBuffer& b, bool o) { b.writeStr("", o); }, std::string("\0", 1)},
    };
    for (const Case& c : cases) {
        SaveDataBuffer buffer;
        EXPECT_EQ(encode(buffer, [&](bool output) { c.write(buffer, output); }), c.bytes) << c.what;
    }
}

TEST(SaveDataBuffer, MeasuringPassStoresNothingAndGivesTheSize)
{
    SaveDataBuffer buffer;
    buffer.writeInt(7, false);
    buffer.writeStr("abc", false);
    buffer.writeChar(1, false);
    // 4 bytes for the int, 3 + 1 for the text and its closing zero, 1 for the char.
    EXPECT_EQ(buffer.file_io_buf_ptr, 9);
    EXPECT_EQ(buffer.file_io_buf_len, 0);
    buffer.allocFileIOBuf();
    EXPECT_EQ(buffer.file_io_buf_len, 9);
    EXPECT_EQ(buffer.file_io_buf_ptr, 0);
}

TEST(SaveDataBuffer, SmallerMeasureKeepsTheBufferAndTheSavePoint)
{
    SaveDataBuffer buffer;
    // Setting the position by hand has the effect of a measuring pass that needed 64 bytes.
    buffer.file_io_buf_ptr = 64;
    buffer.allocFileIOBuf();
    buffer.save_data_buf[0] = 'k';
    buffer.save_data_len = 1;
    buffer.file_io_buf_ptr = 8;
    buffer.allocFileIOBuf();
    EXPECT_EQ(buffer.file_io_buf_len, 64);
    EXPECT_EQ(buffer.file_io_buf_ptr, 0);
    // Growing again keeps the kept save point's bytes.
    buffer.file_io_buf_ptr = 200;
    buffer.allocFileIOBuf();
    EXPECT_EQ(buffer.save_data_buf.size(), 200u);
    EXPECT_EQ(buffer.save_data_buf[0], 'k');
}

TEST(SaveDataBuffer, ReadsBackWhatWasWritten)
{
    SaveDataBuffer buffer;
    encode(buffer, [&](bool output) {
        buffer.writeInt(-123456, output);
        buffer.writeStr("text", output);
        buffer.writeStr("", output);
        buffer.writeChar('z', output);
    });
    buffer.file_io_buf_ptr = 0;
    // Filled beforehand so that the checks show readStr replacing the old text, also when the
    // stored one is empty.
    std::string text = "old", empty = "old";
    EXPECT_EQ(buffer.readInt(), -123456);
    buffer.readStr(text);
    buffer.readStr(empty);
    EXPECT_EQ(text, "text");
    EXPECT_EQ(empty, "");
    EXPECT_EQ(buffer.readChar(), 'z');
    // At the end: zeros and empty texts, the position stays.
    int end = buffer.file_io_buf_ptr;
    EXPECT_EQ(buffer.readChar(), 0);
    EXPECT_EQ(buffer.readInt(), 0);
    buffer.readStr(text);
    EXPECT_EQ(text, "");
    EXPECT_EQ(buffer.file_io_buf_ptr, end);
}

TEST(SaveDataBuffer, LoadedFileEndsTheDataEvenInALargerBuffer)
{
    TempDir dir;
    SaveDataBuffer buffer;
    dir.write("big", std::string(32, '\x01'));
    ASSERT_EQ(buffer.loadFile((dir.path() / "big").string()), 0);
    // The literal is split because \x00ab would be read as one hex escape. These six bytes
    // overwrite the start of the 32, so from offset 6 on the buffer still holds 01 bytes.
    dir.write("small", std::string("\x05\x00\x00\x00" "ab", 6));
    ASSERT_EQ(buffer.loadFile((dir.path() / "small").string()), 0);
    EXPECT_EQ(buffer.file_io_buf_len, 32);
    EXPECT_EQ(buffer.readInt(), 5);
    EXPECT_EQ(buffer.readInt(), 0) << "two bytes left: an int cannot be read";
    std::string text;
    buffer.readStr(text);
    EXPECT_EQ(text, "ab") << "a text cut off at the end of the data is still a text";
    buffer.readStr(text);
    EXPECT_EQ(text, "") << "the old bytes of the larger buffer are not data";
}

TEST(SaveDataBuffer, FileErrors)
{
    TempDir dir;
    SaveDataBuffer buffer;
    EXPECT_EQ(buffer.loadFile((dir.path() / "missing").string()), -1);
    EXPECT_EQ(buffer.saveFile((dir.path() / "no" / "file").string(), 0), -1);
}

TEST(SaveDataBuffer, SavesFromTheOffsetToThePosition)
{
    TempDir dir;
    SaveDataBuffer buffer;
    encode(buffer, [&](bool output) {
        buffer.writeInt(1, output);
        buffer.writeStr("body", output);
    });
    // Nine bytes are encoded: 01 00 00 00, then "body" and its zero. Starting at offset 2 drops 01
    // 00 and leaves seven.
    ASSERT_EQ(buffer.saveFile((dir.path() / "f").string(), 2), 0);
    EXPECT_EQ(dir.read("f"), std::string("\0\0body\0", 7));
}
