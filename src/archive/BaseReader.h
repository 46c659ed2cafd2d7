// The resource reader interface shared by loose-file access and the two archive formats, with the
// entry record and the compression and archive type codes. The readers themselves live beside it.
#pragma once

#include <array>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/RegularFile.h"

constexpr int NO_COMPRESSION = 0;
constexpr int SPB_COMPRESSION = 1;
constexpr int LZSS_COMPRESSION = 2;
constexpr int NBZ_COMPRESSION = 4;

constexpr int ARCHIVE_TYPE_NONE = 0;
constexpr int ARCHIVE_TYPE_SAR = 1;
constexpr int ARCHIVE_TYPE_ZLA = 2;
constexpr int ARCHIVE_TYPE_ZL2 = 3;
constexpr int ARCHIVE_TYPE_ZL3 = 4;

// Where getFile found the data.
constexpr int LOCATION_LOOSE_FILE = 0;
constexpr int LOCATION_SAR = 1;
constexpr int LOCATION_ZLA = 2;

// The 256-byte substitution table applied to archive headers and coded data.
using KeyTable = std::array<unsigned char, 256>;

// One archive entry. Names are upper case with '\\' as the separator, at most 255 bytes.
struct FileInfo {
    std::string name;
    int compression_type = NO_COMPRESSION;
    unsigned offset = 0;          // absolute file position of the data
    unsigned length = 0;          // stored length
    unsigned decoded_length = 0;  // length after decoding (for SPB the size of the BMP produced)
    std::string stored_name;      // the name in its stored letter case, kept only for tools that ask
};

// Hashing that lets the name index be searched with a string_view.
struct NameHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view name) const { return std::hash<std::string_view>{}(name); }
};

class BaseReader {
public:
    // One open archive file and its entry table.
    struct ArchiveInfo {
        FileHandle file;
        std::vector<FileInfo> entries;
        unsigned base_offset = 0;  // file position where the entry data begins
        // Each distinct name to the first entry that carries it.
        std::unordered_map<std::string, int, NameHash, std::equal_to<>> index;

        int numFiles() const { return static_cast<int>(entries.size()); }
        void buildIndex();
    };

    virtual ~BaseReader() = default;

    virtual int open(std::string_view name = {}, int archive_type = ARCHIVE_TYPE_NONE) = 0;
    virtual int close() = 0;
    virtual const char* getArchiveName() const = 0;
    virtual int getNumFiles() = 0;
    virtual void registerCompressionType(std::string_view extension, int type) = 0;
    virtual FileInfo getFileByIndex(int index) = 0;
    // Length of the data getFile delivers for the name; 0 means "not found".
    virtual unsigned getFileLength(std::string_view name) = 0;
    // Fills at most getFileLength(name) bytes and returns how many; location gets LOCATION_*.
    virtual unsigned getFile(std::string_view name, unsigned char* buffer, int* location = nullptr) = 0;
};
