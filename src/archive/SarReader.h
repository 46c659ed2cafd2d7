// The reader of .sar archives: a chain of archive files searched in the order they were opened,
// behind the loose files, with an entry index per archive and the operations that write archives.
#pragma once

#include "archive/DirectReader.h"

// The first fault readArchive met in an archive's header: the players read on past it with the
// entry cut to what the file holds, a tool reports it.
struct ArchiveDamage {
    bool found = false;
    int entry = 0;                 // the entry whose record or data is at fault
    unsigned long long offset = 0; // the file position where it shows
    std::string what;
};

class SarReader : public DirectReader {
public:
    explicit SarReader(std::string_view archive_path = {}, const KeyTable* key_table = nullptr);

    // Appends one .sar file (relative to the archive path) to the chain; -1 when it cannot be
    // opened or its header is broken. The header is read as a .sar header whatever the type.
    int open(std::string_view name = {}, int archive_type = ARCHIVE_TYPE_SAR) override;
    int close() override;
    const char* getArchiveName() const override { return "sar"; }
    int getNumFiles() override;
    unsigned getFileLength(std::string_view name) override;
    unsigned getFile(std::string_view name, unsigned char* buffer, int* location = nullptr) override;
    FileInfo getFileByIndex(int index) override;

    // Reads the header of the archive's open file; -1 when it is truncated.
    int readArchive(ArchiveInfo& archive, int archive_type);
    // The first entry with the name (compared upper-cased with '\\' separators), or the entry count.
    int getIndexFromFile(const ArchiveInfo& archive, std::string_view name);

    // Writes the first archive's header at position 0 of the file; -1 when there is none.
    int writeHeader(std::FILE* file);
    // Writes entry `index` of the first archive at `offset` of the file and records the lengths.
    // Unmodified entries are copied from the source archive through the buffer; a modified NBZ
    // entry is compressed from buffer (decoded_length bytes). Returns the entry's new length, 0 on failure.
    unsigned putFile(std::FILE* file, int index, unsigned offset, unsigned length, unsigned decoded_length,
                     bool modified, std::vector<unsigned char>& buffer);

    std::vector<ArchiveInfo> archives;  // the chain, first opened first
    ArchiveDamage damage;  // of the archive whose header was read last
    bool keep_stored_names = false;  // fill FileInfo::stored_name as well

protected:
    enum class OpenResult { Opened, Missing, Broken };
    // Opens a file already named in full and appends it to the chain with its header read.
    OpenResult appendArchive(FileHandle file, int archive_type);

    struct Found {
        ArchiveInfo* archive = nullptr;
        int index = 0;
        unsigned length = 0;
    };
    // The first archive of the chain that delivers data for the name.
    Found findInArchives(std::string_view name);
    // Length that getArchiveEntry delivers for an entry, honouring later registrations.
    unsigned deliveredLength(const ArchiveInfo& archive, const FileInfo& entry);
    unsigned getArchiveEntry(ArchiveInfo& archive, int index, unsigned char* buffer, unsigned out_size);
    // Loose file first, then the chain; location gets `archive_location` for archive data.
    unsigned getFileFromChain(std::string_view name, unsigned char* buffer, int* location, int archive_location);
    // The entry at a chain-wide index, or none; index is left counted into the last archive.
    const FileInfo* entryAtIndex(int& index) const;

    int writeHeaderOf(std::FILE* file, int archive_type);
    // compression_type < 0 keeps the entry's type.
    unsigned putFileOf(std::FILE* file, int index, unsigned offset, unsigned length, unsigned decoded_length,
                       int compression_type, bool modified, std::vector<unsigned char>& buffer);

private:
    void noteDamage(int entry, unsigned long long offset, const char* what);
    void completeEntry(const ArchiveInfo& archive, FileInfo& entry, int archive_type,
                       unsigned long long file_size);
    std::string lookup_key;  // reused so that lookups do not allocate
};
