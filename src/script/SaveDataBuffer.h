// The encoding buffer of persistent data: two-pass writing (measure, then store) of chars,
// little-endian ints and NUL-terminated texts, reading them back, and whole-file load and save.
// ScriptParser derives from it and adds the variable blocks and the files of the game directory.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class SaveDataBuffer {
public:
    std::vector<uint8_t> file_io_buf;    // its size is the capacity
    int file_io_buf_len = 0;             // capacity of file_io_buf (and of save_data_buf)
    int file_io_buf_ptr = 0;             // next byte to write or read; after measuring, the size needed
    int file_io_data_len = 0;            // end of the data the readers may see
    std::vector<uint8_t> save_data_buf;  // the kept save point, same capacity as file_io_buf
    int save_data_len = 0;

    // With output clear only file_io_buf_ptr advances (the measuring pass).
    void writeChar(char c, bool output);
    void writeInt(int value, bool output);
    // A missing and an empty text are both written as the NUL alone.
    void writeStr(const std::string& text, bool output);
    // After measuring: grows both buffers to the measured size if needed and rewinds.
    void allocFileIOBuf();

    // Past the end of the data: 0 and an empty text, the position unchanged.
    char readChar();
    int readInt();
    void readStr(std::string& text);

    // 0; -1 when the file cannot be opened; -2 when fewer bytes than its size were read.
    int loadFile(const std::string& path);
    // Makes `bytes` the data the readers see, from the first byte, as loadFile does with a file's.
    void loadBytes(const std::vector<uint8_t>& bytes);
    // The bytes from offset to file_io_buf_ptr, replacing the file atomically.
    // 0; -1 when the file cannot be created; -2 when not all bytes could be written.
    int saveFile(const std::string& path, int offset) const;

private:
    void growTo(int capacity);
    bool readable(int bytes) const
    {
        return file_io_buf_ptr >= 0 && file_io_buf_ptr <= file_io_data_len - bytes;
    }
};
