// Loose files below the archive path: opening with the case-insensitive fallback, name conversion,
// the compression list and the big-endian header primitives. The codecs are in DirectReader_decode.cpp.
#include "archive/DirectReader.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>

namespace {

// Counted in bytes of the requested name, before its conversion to UTF-8; longer names are cut.
constexpr std::size_t MAX_REQUEST_NAME = 512;
constexpr std::size_t READ_BLOCK = 4096;

// Lets the unique_ptr close the directory on every way out.
struct DirCloser {
    void operator()(DIR* dir) const { closedir(dir); }
};

// The sizes are compared first because std::equal reads as many characters from b as a has.
bool equalsIgnoringCase(std::string_view a, std::string_view b)
{
    auto lower = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c; };
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) { return lower(x) == lower(y); });
}

}  // namespace

// A directory that cannot be opened gives an empty list, which callers see as "no such entry". An
// empty path means the current directory.
std::vector<std::string> directoryEntries(const std::string& directory)
{
    std::vector<std::string> entries;
    std::unique_ptr<DIR, DirCloser> dir(opendir(directory.empty() ? "." : directory.c_str()));
    if (!dir)
        return entries;
    while (dirent* entry = readdir(dir.get()))
        entries.emplace_back(entry->d_name);
    return entries;
}

// The exact spelling wins when both "a.bmp" and "A.BMP" exist; otherwise the first match in
// directory order is taken.
std::optional<std::string> entryIgnoringCase(const std::vector<std::string>& entries, std::string_view name)
{
    if (std::find(entries.begin(), entries.end(), name) != entries.end())
        return std::string(name);
    for (const std::string& entry : entries)
        if (equalsIgnoringCase(entry, name))
            return entry;
    return std::nullopt;
}

// Follows the name one component at a time, listing each directory on the way. With archive path
// "game/" and name "BMP/A.bmp" it finds "bmp" in "game/", then "a.bmp" in "game/bmp", and returns
// "game/bmp/a.bmp". One component without a match makes the whole search fail.
std::optional<std::string> resolveIgnoringCase(const std::string& archive_path, std::string_view name)
{
    std::string path = archive_path;
    // Only the directory to list becomes "."; path stays empty, so the result has no "./" in
    // front.
    std::string directory = archive_path.empty() ? "." : archive_path;
    bool first = true;
    std::size_t start = 0;
    while (start <= name.size()) {
        std::size_t end = std::min(name.find('/', start), name.size());
        std::string_view component = name.substr(start, end - start);
        start = end + 1;
        // Leading, doubled and trailing slashes are passed over.
        if (component.empty())
            continue;
        std::optional<std::string> found = entryIgnoringCase(directoryEntries(directory), component);
        if (!found)
            return std::nullopt;
        // No slash goes before the first component, so archive_path must bring its own trailing
        // separator.
        if (!first)
            path += '/';
        path += *found;
        directory = path;
        first = false;
    }
    return path;
}

std::string existingPathIgnoringCase(const std::string& directory, std::string_view name)
{
    std::string exact = directory + std::string(name);
    if (access(exact.c_str(), F_OK) == 0)
        return exact;
    // Falls back to the spelling asked for, so the caller gets a path even when nothing exists
    // there.
    return resolveIgnoringCase(directory, name).value_or(exact);
}

std::string upperAscii(std::string_view text)
{
    std::string result(text);
    for (char& c : result)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - ('a' - 'A'));
    return result;
}

NameConverter::NameConverter() : NameConverter("UTF-8", "SHIFT_JIS") {}

NameConverter::NameConverter(const char* to, const char* from) : converter(iconv_open(to, from)) {}

NameConverter::~NameConverter()
{
    if (converter != reinterpret_cast<iconv_t>(-1))
        iconv_close(converter);
}

// Gives nullopt when the name is not valid Shift_JIS or no converter could be opened;
// getFileHandle then uses the unconverted bytes.
std::optional<std::string> NameConverter::convert(std::string_view name)
{
    if (converter == reinterpret_cast<iconv_t>(-1))
        return std::nullopt;
    std::string input(name);
    // One Shift_JIS byte becomes at most three UTF-8 bytes (half-width katakana); the other way
    // the text only shrinks.
    std::string output(input.size() * 3 + 4, '\0');
    char* in = input.data();
    char* out = output.data();
    std::size_t in_left = input.size();
    std::size_t out_left = output.size();
    // Puts the converter back in its initial state, so a conversion that failed midway cannot
    // affect this one.
    iconv(converter, nullptr, nullptr, nullptr, nullptr);
    if (iconv(converter, &in, &in_left, &out, &out_left) == static_cast<std::size_t>(-1) ||
        iconv(converter, nullptr, nullptr, &out, &out_left) == static_cast<std::size_t>(-1))
        return std::nullopt;
    output.resize(output.size() - out_left);
    return output;
}

// The key table is copied, so the caller's need not outlive the reader. Without one, an identity
// table is filled in and readChar can index it unconditionally.
DirectReader::DirectReader(std::string_view path, const KeyTable* table)
    : archive_path(path),
      compression_list{{"SPB", SPB_COMPRESSION}, {"JPG", NO_COMPRESSION}, {"GIF", NO_COMPRESSION}},
      decode_buffer(512)
{
    if (table) {
        key_table = *table;
        key_table_flag = true;
    } else {
        for (int i = 0; i < 256; ++i)
            key_table[i] = static_cast<unsigned char>(i);
    }
}

// Loose files are opened on each request, so there is nothing to prepare and this reports success.
int DirectReader::open(std::string_view, int)
{
    return 0;
}

int DirectReader::close()
{
    return 0;
}

FileInfo DirectReader::getFileByIndex(int)
{
    return {};
}

void DirectReader::registerCompressionType(std::string_view extension, int type)
{
    // Appended at the end, and the search takes the first match, so an extension already listed
    // keeps its earlier type.
    compression_list.push_back({upperAscii(extension), type});
}

// Looks up the text after the last dot, in upper case: "bg.spb" gives "SPB". A name without a dot
// is looked up without its first character.
int DirectReader::getRegisteredCompressionType(std::string_view name) const
{
    std::size_t dot = name.rfind('.');
    std::string_view extension = dot != std::string_view::npos ? name.substr(dot + 1)
                                 : name.size() > 1            ? name.substr(1)
                                                              : std::string_view{};
    std::string wanted = upperAscii(extension);
    for (const CompressionType& entry : compression_list)
        if (entry.extension == wanted)
            return entry.type;
    return NO_COMPRESSION;
}

// Tries the name as written first, since the fallback has to list every directory along the path.
FileHandle DirectReader::fopen(std::string_view name, const char* mode)
{
    auto open = [mode](const std::string& path) -> OpenedFile {
        if (std::string_view(mode) == "rb")
            return openRegularFile(path);
        return {FileHandle(std::fopen(path.c_str(), mode)), false};
    };
    OpenedFile exact = open(archive_path + std::string(name));
    // A special file stands under that very name: no other spelling is looked for.
    if (exact.file || exact.special)
        return std::move(exact.file);
    std::optional<std::string> resolved = resolveIgnoringCase(archive_path, name);
    if (!resolved)
        return nullptr;
    return open(*resolved).file;
}

// The end of the file reads as 0 and bypasses the key table, so callers cannot tell it from a
// stored zero.
unsigned DirectReader::readChar(std::FILE* file)
{
    int c = std::getc(file);
    return c == EOF ? 0 : key_table[c];
}

unsigned DirectReader::readShort(std::FILE* file)
{
    // The high byte is read in its own statement because the operands of | have no fixed order.
    // Bytes 0x12 and 0x34 give 0x1234.
    unsigned high = readChar(file);
    return high << 8 | readChar(file);
}

unsigned DirectReader::readLong(std::FILE* file)
{
    unsigned high = readShort(file);
    return high << 16 | readShort(file);
}

// Writes the byte as it is, without the key table that readChar applies.
void DirectReader::writeChar(std::FILE* file, unsigned value)
{
    std::fputc(static_cast<int>(value & 0xFF), file);
}

void DirectReader::writeShort(std::FILE* file, unsigned value)
{
    writeChar(file, value >> 8);
    writeChar(file, value);
}

void DirectReader::writeLong(std::FILE* file, unsigned value)
{
    writeShort(file, value >> 16);
    writeShort(file, value);
}

// Turns a requested name into an open file, its coding and the length after decoding. Both outputs
// are set before anything can fail, so callers may leave them uninitialized.
FileHandle DirectReader::getFileHandle(std::string_view name, int& compression_type, unsigned& length)
{
    compression_type = NO_COMPRESSION;
    length = 0;
    std::string copy(name.substr(0, MAX_REQUEST_NAME));
    std::replace(copy.begin(), copy.end(), '\\', '/');
    std::optional<std::string> converted = name_converter.convert(copy);
    const std::string& file_name = converted ? *converted : copy;

    FileHandle file = fopen(file_name, "rb");
    struct stat status;
    if (!file || fstat(fileno(file.get()), &status) != 0)
        return nullptr;
    // A name of one or two bytes is returned open but with length 0, so getFile copies nothing
    // from it.
    if (file_name.size() <= 2)
        return file;

    compression_type = getRegisteredCompressionType(file_name);
    // For these codings the length is that of the decoded data, which is what the caller's buffer
    // must hold; other files report their size on disk.
    if (compression_type == SPB_COMPRESSION || compression_type == NBZ_COMPRESSION)
        length = getDecompressedFileLength(compression_type, file.get(), 0);
    else
        length = static_cast<unsigned>(std::min<long long>(status.st_size, UINT_MAX));
    return file;
}

// The returned handle is a temporary, so the file is closed again at once. A missing file gives 0.
unsigned DirectReader::getFileLength(std::string_view name)
{
    int type;
    unsigned length;
    getFileHandle(name, type, length);
    return length;
}

// The buffer must have room for length bytes. Plain data is copied in blocks, so 10000 bytes take
// reads of 4096, 4096 and 1808; a file that ends early gives a smaller result.
unsigned DirectReader::readLooseFile(std::FILE* file, int type, unsigned length, unsigned char* buffer)
{
    if (type == NBZ_COMPRESSION)
        return decodeNBZ(file, 0, buffer, length);
    if (type == SPB_COMPRESSION)
        return decodeSPB(file, 0, buffer, length);
    unsigned done = 0;
    while (done < length) {
        std::size_t got = std::fread(buffer + done, 1, std::min<std::size_t>(READ_BLOCK, length - done), file);
        if (got == 0)
            break;
        done += static_cast<unsigned>(got);
    }
    return done;
}

// When the file cannot be opened, location is left untouched.
unsigned DirectReader::getFile(std::string_view name, unsigned char* buffer, int* location)
{
    int type;
    unsigned length;
    FileHandle file = getFileHandle(name, type, length);
    if (!file)
        return 0;
    unsigned result = readLooseFile(file.get(), type, length, buffer);
    if (location)
        *location = LOCATION_LOOSE_FILE;
    return result;
}
