// tovrane-archive's list, extract and create, over the players' readers (SarReader, ZlaReader),
// the archive writer and the SPB, LZSS and NBZ encoders; tovrane-archive.cpp reads the command line.
#include "tools/archive/ArchiveTool.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>

#include "archive/ArchiveWriter.h"
#include "archive/Encoders.h"
#include "platform/AtomicFile.h"

namespace {

constexpr std::size_t MAX_ENTRY_NAME = 255;

// Formats whose data is already compressed: coding them only costs the players time.
const char* const precompressed_extensions[] = {"JPG", "JPEG", "PNG", "OGG", "MP3"};

std::string extensionOf(std::string_view name)
{
    const std::size_t dot = name.rfind('.');
    const std::size_t separator = name.find_last_of("/\\");
    if (dot == std::string_view::npos || (separator != std::string_view::npos && dot < separator))
        return {};
    return upperAscii(name.substr(dot + 1));
}

bool isPrecompressed(std::string_view name)
{
    const std::string extension = extensionOf(name);
    return std::any_of(std::begin(precompressed_extensions), std::end(precompressed_extensions),
                       [&](const char* known) { return extension == known; });
}

bool exists(const std::string& path)
{
    struct stat status;
    return lstat(path.c_str(), &status) == 0;
}

bool isDirectory(const std::string& path)
{
    struct stat status;
    return stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

std::string hex(unsigned long long value)
{
    char text[32];
    std::snprintf(text, sizeof(text), "0x%llx", value);
    return text;
}

std::optional<std::vector<unsigned char>> readWholeFile(const std::string& path)
{
    FileHandle file = openRegularFile(path).file;
    if (!file)
        return std::nullopt;
    std::vector<unsigned char> bytes;
    unsigned char block[65536];
    while (std::size_t got = std::fread(block, 1, sizeof(block), file.get()))
        bytes.insert(bytes.end(), block, block + got);
    if (std::ferror(file.get()))
        return std::nullopt;
    return bytes;
}

// The name as the scripts write it: file names on disk are UTF-8, scripts name them in Shift_JIS.
std::optional<std::string> storedName(NameConverter& to_shift_jis, const std::string& name)
{
    if (std::all_of(name.begin(), name.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
        return name;
    return to_shift_jis.convert(name);
}

// Path components without empty ones and "."; none when one is "..".
std::optional<std::vector<std::string>> pathComponents(std::string_view path)
{
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t end = path.find_first_of("/\\", start);
        if (end == std::string_view::npos)
            end = path.size();
        const std::string_view part = path.substr(start, end - start);
        if (part == "..")
            return std::nullopt;
        if (!part.empty() && part != ".")
            parts.emplace_back(part);
        start = end + 1;
    }
    return parts;
}

std::string joined(const std::vector<std::string>& parts, char separator)
{
    std::string text;
    for (const std::string& part : parts) {
        if (!text.empty())
            text += separator;
        text += part;
    }
    return text;
}

// Creates the directories leading to `relative` below `directory`; refuses to pass through a
// link or a file, so an entry cannot be steered out of the directory by what is already there.
bool makeParents(const std::string& directory, const std::vector<std::string>& parts)
{
    std::string path = directory;
    for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
        path += "/" + parts[i];
        struct stat status;
        if (lstat(path.c_str(), &status) == 0) {
            if (!S_ISDIR(status.st_mode))
                return false;
            continue;
        }
        if (mkdir(path.c_str(), 0777) != 0 && errno != EEXIST)
            return false;
    }
    return true;
}

bool writeBytes(const std::string& path, const std::vector<unsigned char>& bytes)
{
    if (writeFileAtomically(path, bytes.data(), bytes.size()) == AtomicWriteResult::Written)
        return true;
    toolMessage("cannot write " + path + ": " + std::strerror(errno));
    return false;
}

}  // namespace

void toolMessage(const std::string& message)
{
    std::fprintf(stderr, "tovrane-archive: %s\n", message.c_str());
}

int archiveTypeOfName(std::string_view path)
{
    return extensionOf(path) == "SAR" ? ARCHIVE_TYPE_SAR : ARCHIVE_TYPE_ZLA;
}

int archiveTypeOfFormat(std::string_view format)
{
    static const struct {
        const char* word;
        int type;
    } formats[] = {{"sar", ARCHIVE_TYPE_SAR}, {"zla", ARCHIVE_TYPE_ZLA}, {"zl2", ARCHIVE_TYPE_ZL2}, {"zl3", ARCHIVE_TYPE_ZL3}};
    for (const auto& known : formats)
        if (format == known.word)
            return known.type;
    return ARCHIVE_TYPE_NONE;
}

const char* codingName(int compression_type)
{
    switch (compression_type) {
    case SPB_COMPRESSION:
        return "SPB";
    case LZSS_COMPRESSION:
        return "LZSS";
    case NBZ_COMPRESSION:
        return "NBZ";
    default:
        return "none";
    }
}

bool ArchiveFile::openArchive(const std::string& archive_path, int archive_type)
{
    path = archive_path;
    close();
    sar_flag = archive_type == ARCHIVE_TYPE_SAR;
    keep_stored_names = true;
    OpenedFile opened = openRegularFile(archive_path);
    if (!opened.file) {
        toolMessage("cannot open " + archive_path + (opened.special ? ": not a regular file" : ""));
        return false;
    }
    appendArchive(std::move(opened.file), archive_type);
    if (damage.found) {
        toolMessage(archive_path + ": damaged archive: entry " + std::to_string(damage.entry) + " at offset " +
                    hex(damage.offset) + ": " + damage.what);
        close();
        return false;
    }
    return !archives.empty();
}

unsigned ArchiveFile::decodedLength(int index)
{
    return deliveredLength(archives.front(), archives.front().entries[index]);
}

bool ArchiveFile::readEntry(int index, std::vector<unsigned char>& out)
{
    ArchiveInfo& archive = archives.front();
    const FileInfo& entry = archive.entries[index];
    const unsigned length = decodedLength(index);
    out.assign(length, 0);
    const unsigned got = length == 0 ? 0 : getArchiveEntry(archive, index, out.data(), length);
    if (got < length) {
        toolMessage(path + ": damaged archive: entry " + std::to_string(index) + " (" + entry.name + ") at offset " +
                    hex(entry.offset) + ": its data ends after " + std::to_string(got) + " of " +
                    std::to_string(length) + " bytes");
        return false;
    }
    return true;
}

std::string safeEntryPath(std::string_view name)
{
    if (name.empty() || name[0] == '/' || name[0] == '\\')
        return {};
    if (name.size() >= 2 && name[1] == ':')
        return {};  // a drive letter
    if (name.back() == '/' || name.back() == '\\')
        return {};
    std::optional<std::vector<std::string>> parts = pathComponents(name);
    if (!parts || parts->empty())
        return {};
    return joined(*parts, '/');
}

int listArchive(const std::string& path, int archive_type)
{
    ArchiveFile archive;
    if (!archive.openArchive(path, archive_type))
        return 1;
    std::printf("%10s %10s  %-6s %s\n", "stored", "decoded", "coding", "name");
    for (int i = 0; i < archive.getNumFiles(); ++i) {
        const FileInfo& entry = archive.entries()[i];
        std::printf("%10u %10u  %-6s %s\n", entry.length, archive.decodedLength(i), codingName(entry.compression_type),
                    entry.stored_name.c_str());
    }
    return 0;
}

int extractArchive(const std::string& path, int archive_type, const std::string& directory,
                   const std::vector<std::string>& names, bool force)
{
    ArchiveFile archive;
    if (!archive.openArchive(path, archive_type))
        return 1;

    std::vector<int> chosen;
    std::vector<bool> asked_found(names.size(), false);
    for (int i = 0; i < archive.getNumFiles(); ++i) {
        if (names.empty()) {
            chosen.push_back(i);
            continue;
        }
        for (std::size_t n = 0; n < names.size(); ++n) {
            std::string wanted = upperAscii(names[n]);
            std::replace(wanted.begin(), wanted.end(), '/', '\\');
            if (wanted == archive.entries()[i].name) {
                chosen.push_back(i);
                asked_found[n] = true;
                break;
            }
        }
    }
    int status = 0;
    for (std::size_t n = 0; n < names.size(); ++n) {
        if (!asked_found[n]) {
            toolMessage(path + " holds no entry " + names[n]);
            status = 1;
        }
    }

    // Everything is decoded once before anything is written, so a damaged archive leaves nothing.
    std::vector<unsigned char> data;
    for (int index : chosen)
        if (!archive.readEntry(index, data))
            return 1;

    NameConverter converter;
    const std::string out_directory = directory.empty() ? "." : directory;
    std::error_code error;
    if (!isDirectory(out_directory) && !std::filesystem::create_directories(out_directory, error)) {
        toolMessage("cannot create the directory " + out_directory + ": " + std::strerror(errno));
        return 1;
    }
    for (int index : chosen) {
        const std::string& name = archive.entries()[index].stored_name;
        std::string relative = safeEntryPath(name);
        if (relative.empty()) {
            toolMessage("refused entry " + name + ": its name would leave " + out_directory);
            status = 1;
            continue;
        }
        // Non-ASCII names are Shift_JIS in the archive; the players look for them in UTF-8 on disk.
        if (std::optional<std::string> utf8 = converter.convert(relative))
            relative = *utf8;
        const std::vector<std::string> parts = *pathComponents(relative);
        const std::string target = out_directory + "/" + relative;
        if (!makeParents(out_directory, parts)) {
            toolMessage("refused entry " + name + ": a link or a file stands where its directory would be");
            status = 1;
            continue;
        }
        if (exists(target) && !force) {
            toolMessage(target + " exists; give --force to replace it");
            status = 1;
            continue;
        }
        if (!archive.readEntry(index, data) || !writeBytes(target, data))
            status = 1;
    }
    return status;
}

namespace {

struct InputFile {
    std::string path;  // to read
    std::string name;  // to store, with '\'
};

// Files below a path, in name order; false after a message when something cannot be read.
bool collectInputs(const std::string& base, const std::string& relative, std::vector<InputFile>& files)
{
    const std::string path = base.empty() ? relative : base + "/" + relative;
    struct stat status;
    if (stat(path.c_str(), &status) != 0) {
        toolMessage("cannot read " + path + ": " + std::strerror(errno));
        return false;
    }
    if (S_ISREG(status.st_mode)) {
        std::optional<std::vector<std::string>> parts = pathComponents(relative);
        if (!parts || parts->empty() || relative[0] == '/') {
            toolMessage("cannot store " + relative + ": give a path below the current directory (or -C DIR)");
            return false;
        }
        files.push_back({path, joined(*parts, '\\')});
        return true;
    }
    if (!S_ISDIR(status.st_mode)) {
        toolMessage("skipped " + path + ": not a file or a directory");
        return true;
    }
    std::vector<std::string> children = directoryEntries(path + "/");
    std::sort(children.begin(), children.end());
    for (const std::string& child : children) {
        if (child == "." || child == "..")
            continue;
        if (!collectInputs(base, relative == "." ? child : relative + "/" + child, files))
            return false;
    }
    return true;
}

std::size_t nbzSize(const std::vector<unsigned char>& data)
{
    DirectReader writer;
    FileHandle scratch(std::tmpfile());
    if (!scratch)
        return SIZE_MAX;
    const unsigned compressed = writer.encodeNBZ(scratch.get(), static_cast<unsigned>(data.size()), data.data());
    return compressed == 0 ? SIZE_MAX : compressed + 4;
}

unsigned littleEndian(const std::vector<unsigned char>& bytes, std::size_t at, int width)
{
    unsigned value = 0;
    for (int i = width - 1; i >= 0; --i)
        value = value << 8 | bytes[at + i];
    return value;
}

// The SPB stream of a BMP file, when decoding it gives back exactly the file's bytes (a 24-bit
// picture stored bottom-up with the plain 54-byte header); none for any other picture.
std::optional<std::vector<unsigned char>> spbFor(const std::vector<unsigned char>& bmp)
{
    constexpr std::size_t HEADER = 54;
    if (bmp.size() < HEADER || bmp[0] != 'B' || bmp[1] != 'M' || littleEndian(bmp, 28, 2) != 24)
        return std::nullopt;
    const unsigned width = littleEndian(bmp, 18, 4);
    const unsigned height = littleEndian(bmp, 22, 4);
    if (width == 0 || height == 0 || width > 0xFFFF || height > 0xFFFF)
        return std::nullopt;
    const std::size_t row = (3 * static_cast<std::size_t>(width) + 3) / 4 * 4;
    if (HEADER + row * height != bmp.size())
        return std::nullopt;
    std::vector<unsigned char> pixels(static_cast<std::size_t>(width) * height * 3);
    for (unsigned y = 0; y < height; ++y)
        std::copy_n(bmp.begin() + static_cast<std::ptrdiff_t>(HEADER + (height - 1 - y) * row), width * 3,
                    pixels.begin() + static_cast<std::ptrdiff_t>(y) * width * 3);
    std::vector<unsigned char> stream = encodeSPB(width, height, pixels.data());

    // The players' decoder has the last word: only a stream it turns back into this file is used.
    DirectReader decoder;
    FileHandle scratch(std::tmpfile());
    if (!scratch || std::fwrite(stream.data(), 1, stream.size(), scratch.get()) != stream.size())
        return std::nullopt;
    std::vector<unsigned char> decoded(bmp.size());
    const unsigned got = decoder.decodeSPB(scratch.get(), 0, decoded.data(), static_cast<unsigned>(decoded.size()));
    if (got != bmp.size() || decoded != bmp)
        return std::nullopt;
    return stream;
}

struct CodedFile {
    ArchiveEntry entry;
    unsigned long long stored = 0;  // the bytes its data takes in the archive
};

// The entry for one file, coded as asked.
CodedFile codedEntry(const std::string& name, std::vector<unsigned char> data, int archive_type, EntryCoding coding)
{
    CodedFile coded;
    ArchiveEntry& entry = coded.entry;
    entry.name = name;
    // An empty file coded would be an empty stream, which the players take for no file.
    if (archive_type == ARCHIVE_TYPE_SAR || coding == EntryCoding::None || data.empty() ||
        (coding == EntryCoding::Auto && isPrecompressed(name))) {
        coded.stored = data.size();
        entry.data = std::move(data);
        return coded;
    }
    std::vector<unsigned char> lzss;
    if (coding != EntryCoding::Nbz)
        lzss = encodeLZSS(data.data(), data.size());
    const std::size_t lzss_size = coding == EntryCoding::Nbz ? SIZE_MAX : lzss.size();
    const std::size_t nbz_size = coding == EntryCoding::Lzss ? SIZE_MAX : nbzSize(data);
    std::optional<std::vector<unsigned char>> spb;
    if (coding == EntryCoding::Auto && extensionOf(name) == "BMP")
        spb = spbFor(data);
    const std::size_t spb_size = spb ? spb->size() : SIZE_MAX;
    if (coding == EntryCoding::Auto && data.size() <= std::min({lzss_size, nbz_size, spb_size})) {
        coded.stored = data.size();
        entry.data = std::move(data);
    } else if (spb_size < std::min(lzss_size, nbz_size)) {
        entry.compression_type = SPB_COMPRESSION;
        entry.data = std::move(*spb);
        coded.stored = spb_size;
    } else if (lzss_size <= nbz_size) {
        entry.compression_type = LZSS_COMPRESSION;
        entry.decoded_length = static_cast<unsigned>(data.size());
        entry.data = std::move(lzss);
        coded.stored = lzss_size;
    } else {
        entry.compression_type = NBZ_COMPRESSION;  // the writer compresses it
        entry.data = std::move(data);
        coded.stored = nbz_size;
    }
    return coded;
}

unsigned long long recordSize(const ArchiveEntry& entry, int archive_type)
{
    return entry.name.size() + 1 + 8 + (archive_type == ARCHIVE_TYPE_SAR ? 0 : 5);
}

bool writePart(const std::string& path, int archive_type, const std::vector<ArchiveEntry>& entries)
{
    const AtomicWriteResult result = writeThroughTemporary(
        path, [&](const std::string& temporary) { return writeArchive(temporary, archive_type, entries); });
    if (result == AtomicWriteResult::Written)
        return true;
    toolMessage("cannot write " + path + ": " + std::strerror(errno));
    return false;
}

}  // namespace

std::string archivePartName(const std::string& path, int part)
{
    if (part == 0)
        return path;
    const std::size_t dot = path.rfind('.');
    const std::size_t slash = path.rfind('/');
    const bool has_extension = dot != std::string::npos && (slash == std::string::npos || dot > slash);
    const std::string stem = has_extension ? path.substr(0, dot) : path;
    return stem + std::to_string(part) + (has_extension ? path.substr(dot) : std::string());
}

int createArchive(const std::string& path, const std::vector<std::string>& inputs, const CreateOptions& options)
{
    if (options.archive_type == ARCHIVE_TYPE_SAR &&
        (options.coding == EntryCoding::Lzss || options.coding == EntryCoding::Nbz)) {
        toolMessage("a .sar archive records no coding for its entries; use --format zla for LZSS or NBZ");
        return 1;
    }
    std::vector<InputFile> files;
    for (const std::string& input : inputs)
        if (!collectInputs(options.base_directory, input, files))
            return 1;
    // An archive made inside the directory it packs does not take in its own earlier self.
    std::erase_if(files, [&](const InputFile& file) {
        std::error_code error;
        for (int part = 0; part < options.limits.max_files; ++part)
            if (std::filesystem::equivalent(file.path, archivePartName(path, part), error))
                return true;
        return false;
    });

    NameConverter to_shift_jis("SHIFT_JIS", "UTF-8");
    std::vector<std::vector<ArchiveEntry>> parts(1);
    unsigned long long part_bytes = 6;
    for (const InputFile& file : files) {
        std::optional<std::string> name = storedName(to_shift_jis, file.name);
        if (!name) {
            toolMessage("cannot store " + file.path + ": its name has characters Shift_JIS cannot hold");
            return 1;
        }
        if (name->size() > MAX_ENTRY_NAME) {
            toolMessage("cannot store " + file.path + ": its name is longer than " + std::to_string(MAX_ENTRY_NAME) +
                        " bytes");
            return 1;
        }
        std::optional<std::vector<unsigned char>> data = readWholeFile(file.path);
        if (!data) {
            toolMessage("cannot read " + file.path);
            return 1;
        }
        CodedFile coded = codedEntry(*name, std::move(*data), options.archive_type, options.coding);
        const unsigned long long bytes = recordSize(coded.entry, options.archive_type) + coded.stored;
        if (bytes + 6 > options.limits.max_bytes) {
            toolMessage("cannot store " + file.path + ": it is larger than an archive can hold");
            return 1;
        }
        if (parts.back().size() >= options.limits.max_entries || part_bytes + bytes > options.limits.max_bytes) {
            parts.emplace_back();
            part_bytes = 6;
        }
        part_bytes += bytes;
        parts.back().push_back(std::move(coded.entry));
    }
    const int max_parts = options.archive_type == ARCHIVE_TYPE_SAR ? 1 : options.limits.max_files;
    if (static_cast<int>(parts.size()) > max_parts) {
        toolMessage(options.archive_type == ARCHIVE_TYPE_SAR
                        ? "the files do not fit one .sar archive; use --format zla, which spreads them over a set"
                        : "the files do not fit a set of " + std::to_string(max_parts) + " archives");
        return 1;
    }
    for (std::size_t part = 0; part < parts.size(); ++part) {
        const std::string part_path = archivePartName(path, static_cast<int>(part));
        if (exists(part_path) && !options.force) {
            toolMessage(part_path + " exists; give --force to replace it");
            return 1;
        }
    }
    for (std::size_t part = 0; part < parts.size(); ++part)
        if (!writePart(archivePartName(path, static_cast<int>(part)), options.archive_type, parts[part]))
            return 1;
    // A numbered part left from a larger set would be read by the players as part of this one.
    for (int part = static_cast<int>(parts.size()); options.archive_type != ARCHIVE_TYPE_SAR && part < max_parts; ++part) {
        const std::string stale = archivePartName(path, part);
        if (!exists(stale))
            break;
        if (unlink(stale.c_str()) == 0)
            toolMessage("removed " + stale + ", left from an earlier, larger set");
    }
    if (parts.size() > 1)
        std::printf("%zu entries in %zu archives\n", files.size(), parts.size());
    return 0;
}
