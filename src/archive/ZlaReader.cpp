// .zla archive sets: opening arc and the numbered archives in order, the fallback to "arc.sar",
// delivery with the .zla location, and the header variants when writing.
#include "archive/ZlaReader.h"

namespace {

// Together with the unnumbered arc this allows ten archives in a set.
constexpr int MAX_NUMBERED_ARCHIVES = 9;

}  // namespace

ZlaReader::ZlaReader(std::string_view path, const KeyTable* table)
    : SarReader(path, table), extension(table ? "___" : "zla")
{
}

// A missing file stays silent here because it is the normal end of the numbered archives; open
// reports it for the first one only.
SarReader::OpenResult ZlaReader::openSetMember(const std::string& name, int archive_type)
{
    OpenResult result = appendArchive(fopen(name, "rb"), archive_type);
    if (result == OpenResult::Broken)
        std::printf("broken archive header in %s\n", name.c_str());
    return result;
}

int ZlaReader::open(std::string_view zla_directory, int archive_type)
{
    // Any other type (as from a call through BaseReader without one) reads the plain .zla header.
    if (archive_type != ARCHIVE_TYPE_ZL2 && archive_type != ARCHIVE_TYPE_ZL3)
        archive_type = ARCHIVE_TYPE_ZLA;
    // Closing comes first because both routes below append to the chain.
    close();
    sar_flag = true;
    // The qualified call runs the base version; a plain one would enter this override again. A
    // broken arc.sar also returns -1 and so leads on to the .zla set.
    if (SarReader::open("arc.sar", ARCHIVE_TYPE_SAR) == 0)
        return 0;
    sar_flag = false;

    const std::string directory(zla_directory);
    // No separator is added: "data/" gives "data/arc.zla", while "data" would give "dataarc.zla".
    const std::string first = directory + "arc." + extension;
    OpenResult result = openSetMember(first, archive_type);
    if (result != OpenResult::Opened) {
        if (result == OpenResult::Missing)
            std::printf("can't open file %s\n", first.c_str());
        return -1;
    }
    // A gap ends the set: with arc1 and arc3 but no arc2, arc3 is not opened. A broken member ends
    // it too, yet the result is still 0 with the archives opened so far.
    for (int i = 1; i <= MAX_NUMBERED_ARCHIVES; ++i) {
        const std::string name = directory + "arc" + std::to_string(i) + "." + extension;
        if (openSetMember(name, archive_type) != OpenResult::Opened)
            break;
    }
    return 0;
}

int ZlaReader::openForConvert(const std::string& path, int archive_type)
{
    close();
    sar_flag = false;
    OpenResult result = appendArchive(openRegularFile(path).file, archive_type);
    if (result == OpenResult::Missing)
        std::printf("can't open file %s\n", path.c_str());
    else if (result == OpenResult::Broken)
        std::printf("broken archive header in %s\n", path.c_str());
    return result == OpenResult::Opened ? 0 : -1;
}

unsigned ZlaReader::getFile(std::string_view name, unsigned char* buffer, int* location)
{
    // The flag decides only the location reported for archive data; the search order is the same
    // for both kinds.
    return getFileFromChain(name, buffer, location, sar_flag ? LOCATION_SAR : LOCATION_ZLA);
}

FileInfo ZlaReader::getFileByIndex(int index)
{
    if (sar_flag)
        return SarReader::getFileByIndex(index);
    // entryAtIndex changes index through its reference, so the message below prints what is left
    // after counting, not the caller's number.
    if (const FileInfo* entry = entryAtIndex(index))
        return *entry;
    std::printf("ZlaReader::getFileByIndex  Index %d is out of range\n", index);
    if (archives.empty() || archives.front().entries.empty())
        return {};
    return archives.front().entries.front();
}

// This overload hides the inherited one-argument form, so calls through a ZlaReader must give the
// type.
int ZlaReader::writeHeader(std::FILE* file, int archive_type)
{
    return writeHeaderOf(file, archive_type);
}

unsigned ZlaReader::putFile(std::FILE* file, int index, unsigned offset, unsigned length, unsigned decoded_length,
                            int compression_type, bool modified, std::vector<unsigned char>& buffer)
{
    return putFileOf(file, index, offset, length, decoded_length, compression_type, modified, buffer);
}
