// The reader of loose files below the archive path: case-insensitive path resolution, Shift_JIS
// file names, the compression list by extension, and the SPB, LZSS and NBZ codecs that the archive
// readers share (DirectReader_decode.cpp).
#pragma once

#include <iconv.h>

#include <climits>
#include <optional>
#include <string>
#include <vector>

#include "archive/BaseReader.h"
#include "archive/BitReader.h"

// `directory` (empty or ending in "/") + `name` with every component spelled as on disk, matched
// ignoring ASCII case; none when a component is missing. Resource, script, font and persistent-file
// names all go through it, so a game copied from a CD ("0.TXT", "DEFAULT.TTF") is still found.
std::optional<std::string> resolveIgnoringCase(const std::string& directory, std::string_view name);
// `directory` + `name` when that exists, else the spelling resolveIgnoringCase finds, else
// `directory` + `name` (for the caller's "not found").
std::string existingPathIgnoringCase(const std::string& directory, std::string_view name);
// The names in one directory (empty when it cannot be read), for looking up many names at once.
std::vector<std::string> directoryEntries(const std::string& directory);
// The entry spelled exactly `name`, else the first that matches it ignoring case.
std::optional<std::string> entryIgnoringCase(const std::vector<std::string>& entries, std::string_view name);

// Converts resource names from Shift_JIS to UTF-8; without a converter every conversion fails.
class NameConverter {
public:
    NameConverter();
    // Another direction, as iconv names the encodings (tools store UTF-8 file names as Shift_JIS).
    NameConverter(const char* to, const char* from);
    ~NameConverter();
    NameConverter(const NameConverter&) = delete;
    NameConverter& operator=(const NameConverter&) = delete;

    std::optional<std::string> convert(std::string_view name);

private:
    iconv_t converter;
};

class DirectReader : public BaseReader {
public:
    explicit DirectReader(std::string_view archive_path = {}, const KeyTable* key_table = nullptr);

    int open(std::string_view name = {}, int archive_type = ARCHIVE_TYPE_NONE) override;
    int close() override;
    const char* getArchiveName() const override { return "direct"; }
    int getNumFiles() override { return 0; }
    void registerCompressionType(std::string_view extension, int type) override;
    FileInfo getFileByIndex(int index) override;
    unsigned getFileLength(std::string_view name) override;
    unsigned getFile(std::string_view name, unsigned char* buffer, int* location = nullptr) override;

    // Opens archive path + name, resolving the components case-insensitively when needed.
    FileHandle fopen(std::string_view name, const char* mode);

    // Big-endian reads with every byte passed through the key table; 0 bits past the end of the
    // file (the caller checks feof).
    unsigned readChar(std::FILE* file);
    unsigned readShort(std::FILE* file);
    unsigned readLong(std::FILE* file);
    // Big-endian writes, unmapped.
    static void writeChar(std::FILE* file, unsigned value);
    static void writeShort(std::FILE* file, unsigned value);
    static void writeLong(std::FILE* file, unsigned value);

    // Opens a loose file and reports its compression type and the length getFile delivers.
    FileHandle getFileHandle(std::string_view name, int& compression_type, unsigned& length);
    int getRegisteredCompressionType(std::string_view name) const;

    // The codecs. Every decoder writes at most out_size bytes and returns how many it wrote.
    // The length an entry of stored_length bytes at offset delivers (never more than its data can
    // yield, and at most what the file holds from offset); 0 when it cannot be delivered.
    unsigned getDecompressedFileLength(int type, std::FILE* file, unsigned offset,
                                       unsigned stored_length = UINT_MAX);
    unsigned decodeSPB(std::FILE* file, unsigned offset, unsigned char* out, unsigned out_size);
    unsigned decodeLZSS(const ArchiveInfo& archive, int index, unsigned char* out, unsigned out_size);
    // Without out (null) it only counts the bytes the stream gives, up to out_size.
    unsigned decodeNBZ(std::FILE* file, unsigned offset, unsigned char* out, unsigned out_size);
    // Writes the bzip2 compression of the data at the file's position; returns the bytes written.
    unsigned encodeNBZ(std::FILE* file, unsigned length, const unsigned char* data);

    struct CompressionType {
        std::string extension;  // upper case
        int type;
    };

    std::string archive_path;  // empty or ending in "/"
    KeyTable key_table;
    bool key_table_flag = false;
    std::vector<CompressionType> compression_list;
    BitReader bit_reader;
    std::vector<unsigned char> decode_buffer;
    NameConverter name_converter;

protected:
    // The key table when one was given, none otherwise (the identity costs nothing then).
    const KeyTable* activeKeyTable() const { return key_table_flag ? &key_table : nullptr; }
    // Decodes or copies a loose file opened by getFileHandle.
    unsigned readLooseFile(std::FILE* file, int type, unsigned length, unsigned char* buffer);
    // Bytes the SPB header at offset promises, or 0 when it cannot be read or is too large.
    unsigned spbLength(std::FILE* file, unsigned offset);
};

// The most that `stored_length` bytes coded with `type` can decode to, from the codec's largest
// ratio; every declared length is held to it before anything is allocated for it.
unsigned largestDecodedLength(int type, unsigned long long stored_length);

// Upper-cases a–z only, byte by byte, as archive names and extensions are compared.
std::string upperAscii(std::string_view text);
