// What the archive fuzz targets share: a private game directory and reading every resource the way
// the engine does, into a buffer of exactly the reported length.
#pragma once

#include <stdlib.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "archive/BaseReader.h"
#include "tools/archive/ArchiveTool.h"

namespace fuzzing {

// Lengths above this are skipped: the engine would allocate them, the fuzzer need not.
constexpr unsigned MAX_ALLOCATION = 1u << 22;

inline const std::string& gameDirectory()
{
    static const std::string path = [] {
        char pattern[] = "/tmp/tovrane-fuzz-XXXXXX";
        const char* made = mkdtemp(pattern);
        return std::string(made ? made : "/tmp") + "/";
    }();
    return path;
}

inline void writeFile(const std::string& name, const unsigned char* data, std::size_t size)
{
    if (std::FILE* file = std::fopen((gameDirectory() + name).c_str(), "wb")) {
        std::fwrite(data, 1, size, file);
        std::fclose(file);
    }
}

inline void readResource(BaseReader& reader, const std::string& name)
{
    const unsigned length = reader.getFileLength(name);
    if (length == 0 || length > MAX_ALLOCATION)
        return;
    std::vector<unsigned char> buffer(length);
    if (reader.getFile(name, buffer.data()) > length)
        __builtin_trap();
}

// Reads up to 64 entries by name, as a game would after opening the archives.
inline void readEntries(BaseReader& reader)
{
    const int count = std::min(reader.getNumFiles(), 64);
    for (int i = 0; i < count; ++i)
        readResource(reader, reader.getFileByIndex(i).name);
}

// Reads the archive file as tovrane-archive's list and extract do: the damage checks of the
// header, every entry decoded by index into a buffer of its reported length, and the name check.
inline void readForExtract(const std::string& name, int archive_type)
{
    ArchiveFile archive;
    if (!archive.openArchive(gameDirectory() + name, archive_type))
        return;
    std::vector<unsigned char> data;
    const int count = std::min(archive.getNumFiles(), 64);
    for (int i = 0; i < count; ++i) {
        safeEntryPath(archive.entries()[i].stored_name);
        if (archive.decodedLength(i) <= MAX_ALLOCATION)
            archive.readEntry(i, data);
    }
}

}  // namespace fuzzing
