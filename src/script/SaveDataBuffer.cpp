// The two-pass encoding buffer: writers, readers and whole-file transfer.
#include "script/SaveDataBuffer.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

#include "platform/AtomicFile.h"
#include "platform/RegularFile.h"

void SaveDataBuffer::growTo(int capacity)
{
    if (capacity <= file_io_buf_len)
        return;
    // resize keeps the leading bytes, so the kept save point survives the growth.
    file_io_buf.resize(static_cast<size_t>(capacity));
    save_data_buf.resize(static_cast<size_t>(capacity));
    file_io_buf_len = capacity;
}

void SaveDataBuffer::writeChar(char c, bool output)
{
    // A writing pass never goes past what its measuring pass allocated; the check keeps a
    // mismatched pair of passes from writing outside the buffer.
    if (output && file_io_buf_ptr >= 0 && file_io_buf_ptr < file_io_buf_len)
        file_io_buf[static_cast<size_t>(file_io_buf_ptr)] = static_cast<uint8_t>(c);
    ++file_io_buf_ptr;
}

void SaveDataBuffer::writeInt(int value, bool output)
{
    uint32_t bits = static_cast<uint32_t>(value);
    for (int shift = 0; shift < 32; shift += 8)
        writeChar(static_cast<char>((bits >> shift) & 0xFF), output);
}

void SaveDataBuffer::writeStr(const std::string& text, bool output)
{
    // Stop at an embedded NUL so the record reads back as written.
    for (char c : text) {
        if (c == 0)
            break;
        writeChar(c, output);
    }
    writeChar(0, output);
}

void SaveDataBuffer::allocFileIOBuf()
{
    growTo(file_io_buf_ptr);
    file_io_data_len = file_io_buf_ptr;
    file_io_buf_ptr = 0;
}

char SaveDataBuffer::readChar()
{
    if (!readable(1))
        return 0;
    return static_cast<char>(file_io_buf[static_cast<size_t>(file_io_buf_ptr++)]);
}

int SaveDataBuffer::readInt()
{
    if (!readable(4))
        return 0;
    uint32_t bits = 0;
    for (int shift = 0; shift < 32; shift += 8)
        bits |= static_cast<uint32_t>(file_io_buf[static_cast<size_t>(file_io_buf_ptr++)]) << shift;
    return static_cast<int>(bits);
}

void SaveDataBuffer::readStr(std::string& text)
{
    text.clear();
    while (readable(1)) {
        char c = static_cast<char>(file_io_buf[static_cast<size_t>(file_io_buf_ptr++)]);
        if (c == 0)
            break;
        text += c;
    }
}

int SaveDataBuffer::loadFile(const std::string& path)
{
    FileHandle file = openRegularFile(path).file;
    if (!file)
        return -1;
    if (fseek(file.get(), 0, SEEK_END) != 0)
        return -2;
    long size = ftell(file.get());
    if (size < 0 || size > 0x7FFFFFFF)
        return -2;
    rewind(file.get());
    growTo(static_cast<int>(size));
    file_io_buf_ptr = 0;
    size_t got = size > 0 ? fread(file_io_buf.data(), 1, static_cast<size_t>(size), file.get()) : 0;
    // Only what was read is data: older bytes of a larger buffer are never read back.
    file_io_data_len = static_cast<int>(got);
    return got == static_cast<size_t>(size) ? 0 : -2;
}

int SaveDataBuffer::saveFile(const std::string& path, int offset) const
{
    int end = file_io_buf_ptr < file_io_buf_len ? file_io_buf_ptr : file_io_buf_len;
    int length = offset >= 0 && end > offset ? end - offset : 0;
    const uint8_t* bytes = length > 0 ? file_io_buf.data() + offset : nullptr;
    return static_cast<int>(writeFileAtomically(path, bytes, static_cast<size_t>(length)));
}

void SaveDataBuffer::loadBytes(const std::vector<uint8_t>& bytes)
{
    growTo(static_cast<int>(bytes.size()));
    std::copy(bytes.begin(), bytes.end(), file_io_buf.begin());
    file_io_data_len = static_cast<int>(bytes.size());
    file_io_buf_ptr = 0;
}
