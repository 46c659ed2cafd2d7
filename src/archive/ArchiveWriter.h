// Builds a whole .sar or .zla archive from entries in memory, through the readers' own writing
// operations (writeHeader, putFile); used by tools, tests and benchmarks.
#pragma once

#include <string>
#include <vector>

#include "archive/BaseReader.h"

struct ArchiveEntry {
    std::string name;  // stored as given; readers compare names upper-cased
    int compression_type = NO_COMPRESSION;
    // NBZ: the plain bytes, compressed while writing. SPB and LZSS: the coded stream (encodeSPB,
    // encodeLZSS). Otherwise the bytes as stored.
    std::vector<unsigned char> data;
    unsigned decoded_length = 0;  // LZSS only: the length the stream decodes to
};

// Writes the archive; archive_type is ARCHIVE_TYPE_SAR or one of the .zla variants. A .sar
// header has no coding field: its readers choose the coding by extension. false on a write error.
bool writeArchive(const std::string& path, int archive_type, const std::vector<ArchiveEntry>& entries);
