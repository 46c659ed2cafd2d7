// .sar archives: header reading with the checks that keep broken archives harmless, name lookup
// through the per-archive index, delivery of entries, and the writing of headers and entries.
#include "archive/SarReader.h"

#include <sys/stat.h>

#include <algorithm>
#include <climits>

namespace {

// Reads archive headers into a list of ArchiveInfo and serves entries from it by name or by
// running index. Opening reads the records, completeEntry settles their types, offsets and
// lengths, and buildIndex then makes the names searchable. A request tries the loose file first
// and the archives in the order they were opened; the length query and the delivery share
// findInArchives, so both settle on the same entry. Writing works on the first archive alone:
// putFile stores the data and updates the entry, and writeHeader puts the updated entries out.
constexpr std::size_t MAX_ENTRY_NAME = 255;
constexpr std::size_t MAX_REQUEST_NAME = 512;
constexpr unsigned WRITE_BLOCK = 4096;

// Entries of these types carry a compression type byte and a decoded length in the header; for the
// others both have to be worked out.
bool isZlaType(int archive_type)
{
    return archive_type == ARCHIVE_TYPE_ZLA || archive_type == ARCHIVE_TYPE_ZL2 ||
           archive_type == ARCHIVE_TYPE_ZL3;
}

// Bytes in front of a header and added to its base offset.
unsigned leadingBytes(int archive_type)
{
    return archive_type == ARCHIVE_TYPE_ZL2 ? 1 : archive_type == ARCHIVE_TYPE_ZL3 ? 2 : 0;
}

// The types that have a decoder; an entry of another type is delivered as stored.
bool isCoded(int type)
{
    return type == SPB_COMPRESSION || type == LZSS_COMPRESSION || type == NBZ_COMPRESSION;
}

// A failed query gives 0, which makes completeEntry set the length of the entries to 0.
unsigned long long fileSize(std::FILE* file)
{
    struct stat status;
    return fstat(fileno(file), &status) == 0 ? static_cast<unsigned long long>(status.st_size) : 0;
}

}  // namespace

// Of several entries with the same name the first wins, since try_emplace leaves an existing key
// alone. The index holds positions, so it has to be rebuilt when entries are added, removed or
// reordered.
void BaseReader::ArchiveInfo::buildIndex()
{
    index.clear();
    index.reserve(entries.size());
    for (int i = 0; i < numFiles(); ++i)
        index.try_emplace(entries[i].name, i);
}

SarReader::SarReader(std::string_view path, const KeyTable* table) : DirectReader(path, table) {}

// Adds one more archive to the search chain, read as SAR whatever type is passed; a missing and a
// broken file both give -1.
int SarReader::open(std::string_view name, int)
{
    return appendArchive(fopen(name, "rb"), ARCHIVE_TYPE_SAR) == OpenResult::Opened ? 0 : -1;
}

// Takes over the file handle and adds the archive to the chain only once its header has been read
// in full, so a failure leaves the chain as it was.
SarReader::OpenResult SarReader::appendArchive(FileHandle file, int archive_type)
{
    if (!file)
        return OpenResult::Missing;
    ArchiveInfo archive;
    archive.file = std::move(file);
    if (readArchive(archive, archive_type) != 0)
        return OpenResult::Broken;
    archives.push_back(std::move(archive));
    return OpenResult::Opened;
}

int SarReader::close()
{
    archives.clear();
    return 0;
}

int SarReader::getNumFiles()
{
    int total = 0;
    for (const ArchiveInfo& archive : archives)
        total += archive.numFiles();
    return total;
}

int SarReader::readArchive(ArchiveInfo& archive, int archive_type)
{
    std::FILE* file = archive.file.get();
    const bool zla = isZlaType(archive_type);
    const unsigned long long size = fileSize(file);
    std::fseek(file, 0, SEEK_SET);
    for (unsigned i = 0; i < leadingBytes(archive_type); ++i)
        readChar(file);
    damage = {};
    const unsigned count = readShort(file);
    archive.base_offset = readLong(file) + leadingBytes(archive_type);
    if (std::feof(file)) {
        noteDamage(0, 0, "the header is shorter than its 6-byte start");
        return -1;
    }
    archive.entries.clear();
    archive.entries.reserve(count);
    for (unsigned i = 0; i < count; ++i) {
        FileInfo entry;
        const long record = std::ftell(file);
        if (record >= static_cast<long>(archive.base_offset))
            noteDamage(static_cast<int>(i), static_cast<unsigned long long>(record),
                       "its record lies past the start of the data (more entries counted than recorded)");
        for (;;) {
            int c = std::getc(file);
            if (c == EOF) {
                noteDamage(static_cast<int>(i), static_cast<unsigned long long>(record),
                           "the header ends inside its record (more entries counted than the file holds)");
                return -1;
            }
            c = key_table[c];
            if (c == 0)
                break;
            // Longer names are cut; the rest up to the NUL is skipped so the records stay in step.
            if (entry.name.size() < MAX_ENTRY_NAME) {
                entry.name += static_cast<char>(c >= 'a' && c <= 'z' ? c - ('a' - 'A') : c);
                if (keep_stored_names)
                    entry.stored_name += static_cast<char>(c);
            }
        }
        if (zla)
            entry.compression_type = static_cast<int>(readChar(file));
        entry.offset = readLong(file);
        entry.length = readLong(file);
        if (zla)
            entry.decoded_length = readLong(file);
        if (std::feof(file)) {
            noteDamage(static_cast<int>(i), static_cast<unsigned long long>(record),
                       "the header ends inside its record (more entries counted than the file holds)");
            return -1;
        }
        archive.entries.push_back(std::move(entry));
    }
    for (std::size_t i = 0; i < archive.entries.size(); ++i) {
        FileInfo& entry = archive.entries[i];
        const unsigned long long start = static_cast<unsigned long long>(archive.base_offset) + entry.offset;
        if (start + entry.length > size)
            noteDamage(static_cast<int>(i), start, "its data runs past the end of the file");
        completeEntry(archive, entry, archive_type, size);
    }
    archive.buildIndex();
    return 0;
}

void SarReader::noteDamage(int entry, unsigned long long offset, const char* what)
{
    if (!damage.found)
        damage = {true, entry, offset, what};
}

// Makes the stored offset absolute and the lengths agree with what the file holds, so that no
// entry promises more than its data can give.
void SarReader::completeEntry(const ArchiveInfo& archive, FileInfo& entry, int archive_type,
                              unsigned long long file_size)
{
    // Added in 64 bits because two 32-bit fields can exceed 32: 4294967000 + 1000 would otherwise
    // wrap to 704 and point at unrelated data. The length is then cut at the end of the file: 200
    // bytes at 900 in a file of 1000 become 100.
    const unsigned long long start = static_cast<unsigned long long>(archive.base_offset) + entry.offset;
    entry.offset = static_cast<unsigned>(std::min<unsigned long long>(start, UINT_MAX));
    entry.length = start >= file_size
                       ? 0
                       : static_cast<unsigned>(std::min<unsigned long long>(entry.length, file_size - start));

    // Without a stored type the extension decides.
    if (!isZlaType(archive_type) || entry.compression_type == NO_COMPRESSION)
        entry.compression_type = getRegisteredCompressionType(entry.name);
    if (!isZlaType(archive_type) || !isCoded(entry.compression_type))
        entry.decoded_length = entry.length;  // uncoded data is exactly what is stored
    // An LZSS stream does not state its own length, so the value is capped by what the stored
    // bytes can yield: 13 bytes give at most (104 / 13 + 1) * 17 = 153.
    if (entry.compression_type == LZSS_COMPRESSION)
        entry.decoded_length = std::min(entry.decoded_length, largestDecodedLength(LZSS_COMPRESSION, entry.length));
    // These codings carry their size in their own data, which replaces the length taken from the
    // header.
    if (entry.compression_type == SPB_COMPRESSION || entry.compression_type == NBZ_COMPRESSION)
        entry.decoded_length = entry.length == 0 ? 0
            : getDecompressedFileLength(entry.compression_type, archive.file.get(), entry.offset, entry.length);
}

// Returns the entry's position, or numFiles() when the name is unknown. The request is folded as
// archive names are spelled: "bg/Sky.bmp" is looked up as "BG\SKY.BMP". The key is built in the
// member lookup_key, so a second lookup must not run at the same time.
int SarReader::getIndexFromFile(const ArchiveInfo& archive, std::string_view name)
{
    // Stored names have at most 255 bytes, so cutting a longer request here cannot make it match.
    name = name.substr(0, MAX_REQUEST_NAME);
    lookup_key.assign(name);
    for (char& c : lookup_key) {
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - ('a' - 'A'));
        else if (c == '/')
            c = '\\';
    }
    auto found = archive.index.find(std::string_view(lookup_key));
    return found != archive.index.end() ? found->second : archive.numFiles();
}

// The extension is checked again because its type may have been registered after the archive was
// opened, when decoded_length was still the stored length. getArchiveEntry picks the type in the
// same way, and the two must stay in step.
unsigned SarReader::deliveredLength(const ArchiveInfo& archive, const FileInfo& entry)
{
    if (entry.compression_type == NO_COMPRESSION) {
        int registered = getRegisteredCompressionType(entry.name);
        if (registered == SPB_COMPRESSION || registered == NBZ_COMPRESSION)
            return entry.length == 0 ? 0
                : getDecompressedFileLength(registered, archive.file.get(), entry.offset, entry.length);
    }
    return entry.decoded_length;
}

// An entry that would deliver 0 bytes is passed over, so it does not hide one of the same name in
// a later archive. The result points into archives and is good only until that list changes.
SarReader::Found SarReader::findInArchives(std::string_view name)
{
    for (ArchiveInfo& archive : archives) {
        int index = getIndexFromFile(archive, name);
        if (index == archive.numFiles())
            continue;
        if (unsigned length = deliveredLength(archive, archive.entries[index]))
            return {&archive, index, length};
    }
    return {};
}

// A loose file with content overrides the archives; 0 stands for a missing name as well as for an
// empty or undeliverable resource.
unsigned SarReader::getFileLength(std::string_view name)
{
    if (unsigned length = DirectReader::getFileLength(name))
        return length;
    return findInArchives(name).length;
}

// Writes at most out_size bytes and returns how many it wrote, which a damaged stream may leave
// below the announced length. The index must be valid.
unsigned SarReader::getArchiveEntry(ArchiveInfo& archive, int index, unsigned char* buffer, unsigned out_size)
{
    const FileInfo& entry = archive.entries[index];
    std::FILE* file = archive.file.get();
    int type = entry.compression_type != NO_COMPRESSION ? entry.compression_type
                                                        : getRegisteredCompressionType(entry.name);
    switch (type) {
    case NBZ_COMPRESSION:
        return decodeNBZ(file, entry.offset, buffer, out_size);
    case LZSS_COMPRESSION:
        return decodeLZSS(archive, index, buffer, out_size);
    case SPB_COMPRESSION:
        return decodeSPB(file, entry.offset, buffer, out_size);
    default:
        break;
    }
    if (std::fseek(file, entry.offset, SEEK_SET) != 0)
        return 0;
    unsigned done = static_cast<unsigned>(std::fread(buffer, 1, std::min(entry.length, out_size), file));
    // Stored bytes are mapped here, whereas the SPB and LZSS decoders hand the table to the bit
    // reader themselves.
    if (key_table_flag)
        for (unsigned i = 0; i < done; ++i)
            buffer[i] = key_table[buffer[i]];
    return done;
}

// Returns the bytes delivered, 0 when nothing is found. The location is optional and is left
// untouched when the name is not found; archive_location is what gets reported for a hit in an
// archive.
unsigned SarReader::getFileFromChain(std::string_view name, unsigned char* buffer, int* location,
                                     int archive_location)
{
    int type;
    unsigned length;
    FileHandle loose = getFileHandle(name, type, length);
    if (loose && length > 0) {
        unsigned result = readLooseFile(loose.get(), type, length, buffer);
        if (location)
            *location = LOCATION_LOOSE_FILE;
        return result;
    }
    loose.reset();
    // The same choice as getFileLength, so the caller's buffer always fits.
    Found found = findInArchives(name);
    if (!found.archive)
        return 0;
    // The length found doubles as the output limit, so a buffer sized by getFileLength is not
    // overrun.
    unsigned result = getArchiveEntry(*found.archive, found.index, buffer, found.length);
    if (location)
        *location = archive_location;
    return result;
}

unsigned SarReader::getFile(std::string_view name, unsigned char* buffer, int* location)
{
    return getFileFromChain(name, buffer, location, LOCATION_SAR);
}

// Counts through the archives as if their entries formed one list, reducing index on the way: with
// archives of 10 and 5 entries, 12 ends as entry 2 of the second. On success index is therefore
// the position within its archive.
const FileInfo* SarReader::entryAtIndex(int& index) const
{
    if (index < 0)
        return nullptr;
    for (const ArchiveInfo& archive : archives) {
        if (index < archive.numFiles())
            return &archive.entries[index];
        index -= archive.numFiles();
    }
    return nullptr;
}

FileInfo SarReader::getFileByIndex(int index)
{
    if (const FileInfo* entry = entryAtIndex(index))
        return *entry;
    std::printf("SarReader::getFileByIndex  Index %d is out of range\n", index);
    return {};
}

int SarReader::writeHeader(std::FILE* file)
{
    return writeHeaderOf(file, ARCHIVE_TYPE_SAR);
}

// Mirrors readArchive for the first archive, and returns -1 when there is none. Lengths and
// offsets have fixed widths, so the header keeps its size and can be written again in place once
// putFile has filled in the final values.
int SarReader::writeHeaderOf(std::FILE* file, int archive_type)
{
    if (archives.empty())
        return -1;
    const ArchiveInfo& archive = archives.front();
    const bool zla = isZlaType(archive_type);
    const unsigned lead = leadingBytes(archive_type);
    std::fseek(file, 0, SEEK_SET);
    for (unsigned i = 0; i < lead; ++i)
        writeChar(file, 0);
    writeShort(file, static_cast<unsigned>(archive.entries.size()));
    writeLong(file, archive.base_offset - lead);
    for (const FileInfo& entry : archive.entries) {
        // The extra byte is the NUL that readArchive looks for.
        std::fwrite(entry.name.c_str(), 1, entry.name.size() + 1, file);
        if (zla)
            writeChar(file, static_cast<unsigned>(entry.compression_type));
        // Offsets are absolute in memory and relative to the base in the file.
        writeLong(file, entry.offset - archive.base_offset);
        writeLong(file, entry.length);
        if (zla)
            writeLong(file, entry.decoded_length);
    }
    return 0;
}

// Passes -1 so that the entry keeps its present compression type.
unsigned SarReader::putFile(std::FILE* file, int index, unsigned offset, unsigned length,
                            unsigned decoded_length, bool modified, std::vector<unsigned char>& buffer)
{
    return putFileOf(file, index, offset, length, decoded_length, -1, modified, buffer);
}

// Stores one entry of the first archive at offset and returns the bytes it takes there, or 0 on
// failure. With modified set, buffer holds the new plain data; otherwise it is just work space for
// the copy.
unsigned SarReader::putFileOf(std::FILE* file, int index, unsigned offset, unsigned length,
                              unsigned decoded_length, int compression_type, bool modified,
                              std::vector<unsigned char>& buffer)
{
    if (archives.empty() || index < 0 || index >= archives.front().numFiles())
        return 0;
    ArchiveInfo& archive = archives.front();
    FileInfo& entry = archive.entries[index];
    entry.length = length;
    entry.decoded_length = decoded_length;
    if (compression_type >= 0)
        entry.compression_type = compression_type;

    // Unmodified data is copied in its stored form, neither decoded nor mapped, from the entry's
    // old offset.
    if (!modified) {
        if (!archive.file || std::fseek(archive.file.get(), entry.offset, SEEK_SET) != 0)
            return 0;
        buffer.resize(std::max<std::size_t>(buffer.size(), length));
        if (std::fread(buffer.data(), 1, length, archive.file.get()) != length)
            return 0;
    } else if (entry.compression_type != NBZ_COMPRESSION) {
        // NBZ is the one coding that can be written here, so other changed data is stored plain
        // and marked so.
        entry.compression_type = NO_COMPRESSION;
    }

    if (std::fseek(file, offset, SEEK_SET) != 0)
        return 0;
    if (modified && entry.compression_type == NBZ_COMPRESSION) {
        if (buffer.size() < decoded_length)
            return 0;
        // decodeNBZ expects this length in front of the bzip2 stream. Its 4 bytes count as part of
        // the entry: 1000 compressed bytes make a length of 1004.
        writeLong(file, decoded_length);
        unsigned compressed = encodeNBZ(file, decoded_length, buffer.data());
        if (compressed == 0)
            return 0;
        entry.length = compressed + 4;
    } else {
        if (buffer.size() < entry.length)
            return 0;
        for (unsigned done = 0; done < entry.length; done += WRITE_BLOCK)
            std::fwrite(buffer.data() + done, 1, std::min(WRITE_BLOCK, entry.length - done), file);
    }
    // Set last, because the copy above still needs the old offset. From here on the entry
    // describes the new file, so it cannot be copied unmodified from the old one again.
    entry.offset = offset;
    return entry.length;
}
