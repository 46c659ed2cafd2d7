// Whole-archive writing: the header is reserved, the entries are put one after the other, and the
// header is written again with their final offsets and lengths.
#include "archive/ArchiveWriter.h"

#include "archive/ZlaReader.h"

namespace {

bool isZla(int archive_type)
{
    return archive_type != ARCHIVE_TYPE_SAR;
}

unsigned headerSize(int archive_type, const std::vector<ArchiveEntry>& entries)
{
    unsigned size = (archive_type == ARCHIVE_TYPE_ZL2 ? 1 : archive_type == ARCHIVE_TYPE_ZL3 ? 2 : 0) + 6;
    for (const ArchiveEntry& entry : entries)
        size += static_cast<unsigned>(entry.name.size()) + 1 + 8 + (isZla(archive_type) ? 5 : 0);
    return size;
}

}  // namespace

bool writeArchive(const std::string& path, int archive_type, const std::vector<ArchiveEntry>& entries)
{
    FileHandle out(std::fopen(path.c_str(), "wb+"));
    if (!out)
        return false;
    // A SarReader writes .sar headers, a ZlaReader the .zla variants; both share the entry writer.
    SarReader sar_writer;
    ZlaReader zla_writer;
    SarReader& writer = isZla(archive_type) ? zla_writer : sar_writer;

    BaseReader::ArchiveInfo archive;
    archive.base_offset = headerSize(archive_type, entries);
    for (const ArchiveEntry& entry : entries)
        archive.entries.push_back({entry.name, entry.compression_type, 0, 0, 0, {}});
    writer.archives.push_back(std::move(archive));

    unsigned offset = writer.archives.front().base_offset;
    std::vector<unsigned char> buffer;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const ArchiveEntry& entry = entries[i];
        const int index = static_cast<int>(i);
        const unsigned size = static_cast<unsigned>(entry.data.size());
        buffer = entry.data;
        unsigned written;
        if (isZla(archive_type))
            written = zla_writer.putFile(out.get(), index, offset, size, size, entry.compression_type, true,
                                         buffer);
        else
            written = sar_writer.putFile(out.get(), index, offset, size, size, true, buffer);
        if (written == 0 && size != 0)
            return false;
        // Data that arrives already coded keeps its coding in the header.
        FileInfo& stored = writer.archives.front().entries[i];
        if (entry.compression_type == SPB_COMPRESSION || entry.compression_type == LZSS_COMPRESSION) {
            stored.compression_type = entry.compression_type;
            stored.decoded_length = entry.compression_type == LZSS_COMPRESSION ? entry.decoded_length : size;
        }
        offset += written;
    }
    int header = isZla(archive_type) ? zla_writer.writeHeader(out.get(), archive_type)
                                     : sar_writer.writeHeader(out.get());
    return header == 0 && std::fflush(out.get()) == 0 && !std::ferror(out.get());
}
