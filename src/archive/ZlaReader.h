// The reader of .zla archive sets: arc, arc1 … arc9 with one of three header variants, or the
// "arc.sar" archive in their place when the game directory has one.
#pragma once

#include "archive/SarReader.h"

class ZlaReader : public SarReader {
public:
    // The archive extension is "___" when a key table is given, "zla" otherwise.
    explicit ZlaReader(std::string_view archive_path = {}, const KeyTable* key_table = nullptr);

    // Opens "arc.sar" if there is one, else zla_directory + "arc.EXT" and arc1 … arc9 up to the
    // first missing one, reading their headers as archive_type; -1 when the first cannot be used.
    int open(std::string_view zla_directory = {}, int archive_type = ARCHIVE_TYPE_ZLA) override;
    // Opens a path as given (not below the archive path) as the first archive.
    int openForConvert(const std::string& path, int archive_type);
    const char* getArchiveName() const override { return "zla"; }
    unsigned getFile(std::string_view name, unsigned char* buffer, int* location = nullptr) override;
    FileInfo getFileByIndex(int index) override;

    // The writing operations applied to the first archive with the header variant of the type.
    int writeHeader(std::FILE* file, int archive_type);
    unsigned putFile(std::FILE* file, int index, unsigned offset, unsigned length, unsigned decoded_length,
                     int compression_type, bool modified, std::vector<unsigned char>& buffer);

    bool sar_flag = true;  // "arc.sar" is in use: every request behaves as in SarReader
    std::string extension;

private:
    // Opens one archive of the set and reports why it cannot be used.
    OpenResult openSetMember(const std::string& name, int archive_type);
};
