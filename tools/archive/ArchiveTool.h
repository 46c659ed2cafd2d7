// The operations of tovrane-archive on .sar and .zla archives: listing, extracting and creating,
// all through the players' own readers, writers and encoders. Messages go to standard error.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "archive/ZlaReader.h"

// How create codes each file. Auto takes the smallest the format allows.
enum class EntryCoding { None, Lzss, Nbz, Auto };

// What one archive file may hold: its header counts entries in 2 bytes and places data with
// 4-byte offsets; a .zla set has arc and arc1 … arc9.
struct ArchiveLimits {
    std::size_t max_entries = 65535;
    unsigned long long max_bytes = 0xFFFFFFFFull;
    int max_files = 10;
};

struct CreateOptions {
    int archive_type = ARCHIVE_TYPE_ZLA;
    EntryCoding coding = EntryCoding::Auto;
    bool force = false;
    std::string base_directory;  // paths are read below it and stored relative to it
    ArchiveLimits limits;
};

// The archive type a file's name suggests: .sar files are SAR, everything else the .zla header.
int archiveTypeOfName(std::string_view path);
// The archive type of a --format word, or ARCHIVE_TYPE_NONE.
int archiveTypeOfFormat(std::string_view format);
// "none", "SPB", "LZSS" or "NBZ".
const char* codingName(int compression_type);

// One archive file opened for the tool, its entries read by index without looking at loose files.
class ArchiveFile : public ZlaReader {
public:
    // False, with a message naming the fault, when the file cannot be read or its header is damaged.
    bool openArchive(const std::string& path, int archive_type);
    const std::vector<FileInfo>& entries() const { return archives.front().entries; }
    // The length the players get for entry `index`.
    unsigned decodedLength(int index);
    // Decodes entry `index` into `out`; false, with a message, when its data ends early.
    bool readEntry(int index, std::vector<unsigned char>& out);

    std::string path;
};

// Where an entry name lands below the output directory: its components joined with '/', or empty
// when the name would leave the directory (absolute, "..", a drive letter) or names no file.
std::string safeEntryPath(std::string_view name);

// The commands; each returns the exit status: 0 done, 1 a damaged archive or a refused file.
int listArchive(const std::string& path, int archive_type);
int extractArchive(const std::string& path, int archive_type, const std::string& directory,
                   const std::vector<std::string>& names, bool force);
int createArchive(const std::string& path, const std::vector<std::string>& inputs, const CreateOptions& options);
// The name of part `part` of a set: "arc.zla", then "arc1.zla", "arc2.zla", …
std::string archivePartName(const std::string& path, int part);

// Prints "tovrane-archive: " and the message as one line on standard error.
void toolMessage(const std::string& message);
