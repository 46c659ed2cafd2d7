// The script store's loading side: finding, decoding and normalising the script files, the header
// settings, the label index and its lookups, the fatal script error, and the read-state hooks.
#include "script/ScriptHandler.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <cerrno>
#include <cstdint>
#include <functional>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "archive/DirectReader.h"
#include "platform/Prefault.h"
#include "platform/RegularFile.h"
#include "script/LabelStarScanner.h"
#include "script/ScriptChars.h"

namespace {

constexpr size_t READ_BLOCK = 1 << 16;
// From this size on a script file is read by several threads at once.
constexpr size_t PARALLEL_READ_BYTES = size_t{4} << 20;
constexpr unsigned MOST_READ_THREADS = 4;
// From this size on a lone plain script file is mapped rather than read.
constexpr size_t MAPPED_READ_BYTES = size_t{1} << 20;

// Reads bytes [begin, end) of `fd` to the same offsets of `to`; returns how many arrived.
size_t readRange(int fd, char* to, size_t begin, size_t end)
{
    size_t at = begin;
    while (at < end) {
        const ssize_t got = pread(fd, to + at, end - at, static_cast<off_t>(at));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        at += static_cast<size_t>(got);
    }
    return at - begin;
}

// The first `size` bytes of `fd` into `to`, a part a thread: most of the time of reading a large
// script goes to faulting in the fresh memory it lands in, and the parts fault in parallel.
// Returns the length of the start that arrived whole.
size_t readInParallel(int fd, char* to, size_t size)
{
    const unsigned threads = std::clamp(std::thread::hardware_concurrency(), 1u, MOST_READ_THREADS);
    const size_t part = (size / threads + READ_BLOCK - 1) / READ_BLOCK * READ_BLOCK;
    auto partEnd = [&](unsigned t) { return std::min(size, (t + 1) * part); };
    std::vector<size_t> arrived(threads, 0);
    auto readPart = [&](unsigned t) { arrived[t] = readRange(fd, to, std::min(size, t * part), partEnd(t)); };
    std::vector<std::thread> helpers;
    for (unsigned t = 1; t < threads; ++t) {
        try {
            helpers.emplace_back(readPart, t);
        } catch (const std::system_error&) {
            readPart(t);  // no thread to spare: this one reads the part
        }
    }
    readPart(0);
    for (std::thread& helper : helpers)
        helper.join();
    size_t whole = 0;
    for (unsigned t = 0; t < threads && whole < size; ++t) {
        whole += arrived[t];
        if (whole < partEnd(t))
            break;
    }
    return whole;
}

// A special file under a script's name counts as missing, so the next candidate is tried.
bool fileExists(const std::string& path)
{
    return openRegularFile(path).file != nullptr;
}

// The script file `name` in `dir`, in its exact spelling or else in any letter case (a game
// copied from a CD has "0.TXT"); empty when there is none. `entries` lists `dir` once for all
// hundred-odd candidates.
std::string scriptFilePath(const std::string& dir, const std::vector<std::string>& entries, const std::string& name)
{
    // A directory that can be searched but not read lists nothing: only the exact name is tried.
    std::optional<std::string> found = entries.empty() ? std::optional<std::string>(name) : entryIgnoringCase(entries, name);
    return found && fileExists(dir + *found) ? dir + *found : std::string();
}

// The numbered file i: "%d.txt", else "%02d.txt"; empty when neither exists.
std::string numberedFile(const std::string& dir, const std::vector<std::string>& entries, int i)
{
    char name[32];
    snprintf(name, sizeof(name), "%d.txt", i);
    std::string path = scriptFilePath(dir, entries, name);
    if (!path.empty()) return path;
    snprintf(name, sizeof(name), "%02d.txt", i);
    return scriptFilePath(dir, entries, name);
}

// The names that start a script, in the order they are tried, with the encoding they are read in.
const ScriptFile single_files[] = {
    {"0.txt", SCRIPT_PLAIN},          {"00.txt", SCRIPT_PLAIN},
    {"kavo_sec.dat", SCRIPT_KEYED},   {"kavomain.___", SCRIPT_KEY_TABLE},
    {"kavomain.dat", SCRIPT_MASKED},
};

}  // namespace

std::vector<ScriptFile> findScriptFiles(const std::string& dir)
{
    const std::vector<std::string> entries = directoryEntries(dir);
    for (const ScriptFile& candidate : single_files) {
        std::string path = scriptFilePath(dir, entries, candidate.path);
        if (path.empty()) continue;
        if (candidate.encoding != SCRIPT_PLAIN) return {{path, candidate.encoding}};
        std::vector<ScriptFile> files;
        for (int i = 0; i < 100; ++i) {
            std::string numbered = numberedFile(dir, entries, i);
            if (!numbered.empty()) files.push_back({numbered, SCRIPT_PLAIN});
        }
        return files;
    }
    return {};
}

int oneFileScriptEncoding(std::string_view file_name)
{
    for (const ScriptFile& candidate : single_files)
        if (candidate.encoding != SCRIPT_PLAIN && file_name == candidate.path) return candidate.encoding;
    return -1;
}

void encodeScriptBytes(unsigned char* bytes, size_t count, int encoding, const std::array<unsigned char, 256>& key_table)
{
    std::array<unsigned char, 256> inverse{};
    for (int c = 0; c < 256; ++c) inverse[key_table[c]] = static_cast<unsigned char>(c);
    for (size_t i = 0; i < count; ++i) {
        switch (encoding) {
        case SCRIPT_MASKED:
            bytes[i] ^= ScriptHandler::script_mask;
            break;
        case SCRIPT_KEYED:
            bytes[i] ^= ScriptHandler::script_key[i % ScriptHandler::script_key.size()];
            break;
        case SCRIPT_KEY_TABLE:
            bytes[i] = inverse[bytes[i] ^ ScriptHandler::script_mask];
            break;
        default:
            break;
        }
    }
}

namespace {

size_t regularFileSize(FILE* fp)
{
    struct stat st;
    if (fstat(fileno(fp), &st) != 0 || !S_ISREG(st.st_mode)) return 0;
    return static_cast<size_t>(st.st_size);
}

// Undoes the scrambling of an encoded file in place; `key_index` carries the key position on.
void decodeBytes(unsigned char* bytes, size_t count, int encoding, const std::array<unsigned char, 256>& key_table,
                 size_t& key_index)
{
    switch (encoding) {
    case SCRIPT_MASKED:
        for (size_t i = 0; i < count; ++i) bytes[i] ^= ScriptHandler::script_mask;
        break;
    case SCRIPT_KEYED:
        for (size_t i = 0; i < count; ++i, key_index = (key_index + 1) % ScriptHandler::script_key.size())
            bytes[i] ^= ScriptHandler::script_key[key_index];
        break;
    case SCRIPT_KEY_TABLE:
        for (size_t i = 0; i < count; ++i) bytes[i] = key_table[bytes[i]] ^ ScriptHandler::script_mask;
        break;
    default:
        break;
    }
}

// Normalises the line ends of bytes[from, from + count) to bytes[written...) and returns the new
// write position. Writing never runs ahead of reading while `written` starts at most at `from`,
// less one byte when a carriage return is pending, so the bytes may be moved within one buffer.
size_t normaliseLineEnds(char* bytes, size_t from, size_t count, size_t written, bool& pending_line_end)
{
    for (size_t i = from; i < from + count; ++i) {
        char ch = bytes[i];
        if (ch == '\r') {
            if (pending_line_end) bytes[written++] = '\n';
            pending_line_end = true;
            continue;
        }
        if (pending_line_end && ch != '\n') bytes[written++] = '\n';
        pending_line_end = false;
        bytes[written++] = ch;
    }
    return written;
}

// A lone plain script file through a mapping, its labels found on the way. The bytes stay the
// file's pages up to its first carriage return; from there on its line ends are normalised in
// place, which copies only those pages, and scanned again. Then the line end every file gets and
// the NUL; none when the file cannot be mapped.
std::optional<ScriptText> mapPlainScript(FILE* fp, LabelStarScanner& scanner)
{
    constexpr size_t TAIL = 3;  // a line end owed to a last carriage return, the file's, the NUL
    if (regularFileSize(fp) < MAPPED_READ_BYTES)
        return std::nullopt;
    std::unique_ptr<MappedScript> mapped = MappedScript::map(fileno(fp), TAIL);
    if (!mapped)
        return std::nullopt;
    char* bytes = mapped->bytes();
    const size_t size = mapped->fileSize();
    scanner.reserveFor(size);
    scanner.scanTo(bytes, size);
    const size_t from = std::min(scanner.firstCarriageReturn(), size);
    if (!mapped->writableFrom(from))
        return std::nullopt;
    size_t written = size;
    bool pending_line_end = false;
    if (from < size) {
        scanner.rewindTo(bytes, from);
        written = normaliseLineEnds(bytes, from, size - from, from, pending_line_end);
    }
    if (pending_line_end) bytes[written++] = '\n';
    bytes[written++] = '\n';
    bytes[written] = '\0';
    mapped->seal();
    return ScriptText(std::move(mapped), written + 1);
}

// Reads the header keywords after a leading ';': "mode" with three characters, "value" with digits.
void readHeader(const char* buf, int& screen_size, int& global_variable_border)
{
    if (*buf != ';') return;
    ++buf;
    for (;;) {
        if (strncmp(buf, "mode", 4) == 0 && buf[4] && buf[5] && buf[6]) {
            static const struct { const char* text; int size; } modes[] = {{"800", 1}, {"400", 2}, {"320", 3}};
            screen_size = 0;
            for (const auto& mode : modes)
                if (strncmp(buf + 4, mode.text, 3) == 0) screen_size = mode.size;
            buf += 7;
        } else if (strncmp(buf, "value", 5) == 0) {
            buf += 5;
            long long border = 0;
            while (isDigit(*buf)) border = std::min<long long>(border * 10 + (*buf++ - '0'), INT_MAX);
            global_variable_border = static_cast<int>(border);
        } else {
            return;
        }
        if (*buf != ',') return;
        ++buf;
    }
}

// Skips the blanks after a label name and one optional comma with its blanks.
const char* skipLabelTail(const char* p)
{
    p = skipBlanks(p);
    if (*p == ',') p = skipBlanks(p + 1);
    return p;
}

bool addressBefore(const char* a, const char* b) { return std::less<const char*>()(a, b); }

void exitProcess(int status) { exit(status); }

}  // namespace

void (*script_exit_hook)(int status) = exitProcess;

namespace {

std::vector<std::string>& keptFatalMessages()
{
    static std::vector<std::string> lines;
    return lines;
}

// printf into a string, for the messages that go both to standard output and to the player.
template <typename... Args>
std::string formatted(const char* format, Args... args)
{
    const int size = std::snprintf(nullptr, 0, format, args...);
    if (size <= 0)
        return {};
    std::string text(static_cast<size_t>(size), '\0');
    std::snprintf(text.data(), text.size() + 1, format, args...);
    return text;
}

}  // namespace

void printFatalMessage(const std::string& line)
{
    fputs(line.c_str(), stdout);
    keptFatalMessages().push_back(line);
}

const std::vector<std::string>& fatalMessages()
{
    return keptFatalMessages();
}

void exitAfterScriptError()
{
    script_exit_hook(-1);
    abort();  // a hook must not return
}

void parseErrorAndExit(const char* label, int line, const char* message, const char* reason)
{
    if (!label) label = "(no label)";
    if (reason)
        printFatalMessage(formatted(" *** Parse error at %s:%d [%s]; %s ***\n", label, line, message, reason));
    else
        printFatalMessage(formatted(" *** Parse error at %s:%d [%s] ***\n", label, line, message));
    exitAfterScriptError();
}

ScriptHandler::ScriptHandler()
{
    string_buffer.reserve(512);
    saved_string_buffer.reserve(512);
    string_result_buffer.reserve(512);
    label_log.filename = "Kavollog.dat";
    file_log.filename = "Kavoflog.dat";
    setKeyTable(nullptr);
    script_buffer = ScriptText(ScriptBytes(1, '\0'));
    label_index.resize(1);
    setCurrent(script_buffer.data());
}

int ScriptHandler::readScript(const std::string& path)
{
    script_path = path;
    save_path = path;
    std::vector<ScriptFile> files = findScriptFiles(path);
    if (files.empty()) {
        printf("can't open any of 0.txt, 00.txt, kavomain.dat and kavomain.___\n");
        return -1;
    }

    if (files.size() == 1 && files[0].encoding == SCRIPT_PLAIN) {
        FileHandle file = openRegularFile(files[0].path).file;
        LabelStarScanner scanner;
        if (std::optional<ScriptText> mapped = file ? mapPlainScript(file.get(), scanner) : std::nullopt) {
            installText(std::move(*mapped), std::move(scanner));
            return 0;
        }
    }

    std::vector<FILE*> opened;
    size_t size = 0;
    for (const ScriptFile& file : files) {
        FILE* fp = openRegularFile(file.path).file.release();
        opened.push_back(fp);
        if (fp) size += regularFileSize(fp) + 1;
    }
    ScriptBytes buffer;
    buffer.reserve(size + READ_BLOCK + 2);
    // The label index is found while each block is still in the cache.
    LabelStarScanner scanner;
    scanner.reserveFor(size);
    for (size_t i = 0; i < files.size(); ++i) {
        if (!opened[i]) continue;
        readScriptSub(opened[i], buffer, files[i].encoding, &scanner);
        fclose(opened[i]);
    }
    installScript(std::move(buffer), std::move(scanner));
    return 0;
}

void ScriptHandler::installScript(ScriptBytes bytes, LabelStarScanner scanned)
{
    if (bytes.empty() || bytes.back() != '\n') bytes.push_back('\n');
    bytes.push_back('\0');
    installText(ScriptText(std::move(bytes)), std::move(scanned));
}

void ScriptHandler::installText(ScriptText text, LabelStarScanner scanned)
{
    script_buffer_length = static_cast<int>(text.size() - 1);
    script_buffer = std::move(text);
    emptyReaderCaches();
    screen_size = 0;
    readHeader(script_buffer.data(), screen_size, global_variable_border);
    scanned.scanTo(script_buffer.data(), static_cast<size_t>(script_buffer_length));
    indexLabels(scanned);
    setCurrent(script_buffer.data());
}

// Reads the file straight into the buffer (a large one at once, by several threads, else block by
// block), then decodes and normalises each block in place. Normalising never writes ahead of what
// it reads: a block's output is never longer than the block, and a line end still owed for a
// carriage return at the end of the previous block gets a free byte before the next block.
int ScriptHandler::readScriptSub(FILE* fp, ScriptBytes& out, int encoding, LabelStarScanner* scanner)
{
    if (encoding == SCRIPT_KEY_TABLE && !key_table_flag)
        errorAndExit("readScriptSub: the EXE file must be specified with --key-exe option.\n");

    size_t written = out.size();
    size_t next = written;  // where the next block to decode lies
    size_t buffered = 0;    // bytes from `next` on that are read and not yet decoded
    const size_t size = regularFileSize(fp);
    if (size >= PARALLEL_READ_BYTES) {
        out.resize(written + size);
        buffered = readInParallel(fileno(fp), out.data() + written, size);
        fseeko(fp, static_cast<off_t>(buffered), SEEK_SET);  // a file that grew meanwhile reads on from there
    }
    size_t key_index = 0;
    bool pending_line_end = false;
    for (;;) {
        size_t got;
        if (buffered > 0) {
            got = std::min(buffered, READ_BLOCK);
            buffered -= got;
        } else {
            next = written + (pending_line_end ? 1 : 0);
            if (out.size() < next + READ_BLOCK) out.resize(next + READ_BLOCK);
            got = fread(out.data() + next, 1, READ_BLOCK, fp);
            if (got == 0) break;
        }
        unsigned char* block = reinterpret_cast<unsigned char*>(out.data() + next);
        decodeBytes(block, got, encoding, key_table, key_index);
        if (!pending_line_end && !memchr(block, '\r', got)) {
            if (next != written) memmove(out.data() + written, block, got);
            written += got;
        } else {
            written = normaliseLineEnds(out.data(), next, got, written, pending_line_end);
        }
        next += got;
        if (scanner) scanner->scanTo(out.data(), written);
    }
    out.resize(written);
    if (pending_line_end) out.push_back('\n');
    out.push_back('\n');
    return 0;
}

// A label line is one whose first non-blank character is '*'. When text follows the label on its
// line, that text counts as a line of the label of its own, and a second label there ("*a *b") is
// indexed as well. Every line ends with '\n', so a position's line is the number of line ends
// before it, and a label's lines run to the next label's line.
int ScriptHandler::labelScript()
{
    LabelStarScanner scanner;
    scanner.scanTo(script_buffer.data(), static_cast<size_t>(script_buffer_length));
    indexLabels(scanner);
    return 0;
}

void ScriptHandler::indexLabels(const LabelStarScanner& scanned)
{
    label_index.clear();
    label_numbers.clear();
    label_lookups = 0;
    label_index.reserve(scanned.stars().size() + 1);
    // A large script's index fills megabytes of fresh memory: one call maps them all, where
    // writing would stop at every page.
    prefaultForWriting(label_index.data(), label_index.capacity() * sizeof(LabelEntry));
    const char* begin = script_buffer.data();
    const char* end = begin + script_buffer_length;

    const char* search = begin;
    const std::vector<LabelStar>& stars = scanned.stars();
    for (size_t i = 0; i < stars.size(); ++i) {
        // Labels lie far apart in a script larger than the cache: ask for the line of a label a
        // memory access's time ahead while this one is read.
        constexpr size_t AHEAD = 32;
        if (i + AHEAD < stars.size()) __builtin_prefetch(begin + stars[i + AHEAD].offset);
        const LabelStar& found = stars[i];
        const char* star = begin + found.offset;
        if (star < search) continue;
        // One label, and those that follow it directly on the same line.
        for (;;) {
            LabelEntry& label = label_index.emplace_back();
            label.header = static_cast<uint32_t>(star - begin);
            label.start_line = found.line;
            const char* name = skipBlanks(star + 1);
            const char* after_name = name;
            while (isNameChar(*after_name)) ++after_name;
            label.name_length = static_cast<uint32_t>(after_name - name);
            const char* p = skipLabelTail(after_name);
            bool own_line = *p == '\n' && p < end;
            label.start = static_cast<uint32_t>((own_line ? skipBlanks(p + 1) : p) - begin);
            label.rest_of_line = !own_line;
            search = own_line ? p + 1 : p;
            if (own_line || *p != '*' || p >= end) break;
            star = p;
        }
    }
    num_of_labels = static_cast<int>(label_index.size());
    LabelEntry& sentinel = label_index.emplace_back();
    sentinel.start_line = scanned.lines();
}

std::string_view ScriptHandler::labelName(const LabelEntry& entry) const
{
    return {skipBlanks(script_buffer.data() + entry.header + 1), entry.name_length};
}

LabelInfo ScriptHandler::labelAt(int i) const
{
    const LabelEntry& entry = label_index[static_cast<size_t>(i)];
    LabelInfo label;
    label.start_line = entry.start_line;
    if (i >= num_of_labels) return label;
    for (char c : labelName(entry)) label.name.push_back(toLowerAscii(c));
    label.label_header = script_buffer.data() + entry.header;
    label.start_address = script_buffer.data() + entry.start;
    label.num_of_lines = label_index[static_cast<size_t>(i) + 1].start_line - entry.start_line + entry.rest_of_line;
    return label;
}

size_t ScriptHandler::LabelNameHash::operator()(std::string_view name) const
{
    size_t hash = 14695981039346656037ull;
    for (char c : name) hash = (hash ^ static_cast<unsigned char>(toLowerAscii(c))) * 1099511628211ull;
    return hash;
}

bool ScriptHandler::LabelNameEqual::operator()(std::string_view a, std::string_view b) const
{
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (toLowerAscii(a[i]) != toLowerAscii(b[i])) return false;
    return true;
}

void ScriptHandler::setKeyTable(const unsigned char* table)
{
    key_table_flag = table != nullptr;
    for (int i = 0; i < 256; ++i)
        key_table[i] = table ? table[i] : static_cast<unsigned char>(i);
}

int ScriptHandler::labelNumber(std::string_view name)
{
    // A start-up does a handful of lookups; building the map for them would cost more than it saves.
    constexpr int LOOKUPS_BEFORE_MAP = 64;
    if (label_numbers.empty() && ++label_lookups <= LOOKUPS_BEFORE_MAP) {
        LabelNameEqual equal;
        for (int i = 0; i < num_of_labels; ++i) {
            const LabelEntry& entry = label_index[static_cast<size_t>(i)];
            if (entry.name_length == name.size() && equal(labelName(entry), name)) return i;
        }
        return -1;
    }
    if (label_numbers.empty()) {
        label_numbers.reserve(static_cast<size_t>(num_of_labels));
        for (int i = 0; i < num_of_labels; ++i)
            label_numbers.emplace(labelName(label_index[static_cast<size_t>(i)]), i);  // the first of a name stays
    }
    auto found = label_numbers.find(name);
    return found != label_numbers.end() ? found->second : -1;
}

int ScriptHandler::findLabel(const char* name)
{
    name_buffer.clear();
    for (const char* p = name; *p; ++p) name_buffer.push_back(toLowerAscii(*p));
    int number = labelNumber(name_buffer);
    if (number >= 0) return number;
    std::string message = std::string("Label \"") + name + "\" is not found.";
    errorAndExit(message.c_str());
}

LabelInfo ScriptHandler::lookupLabel(const char* name)
{
    LabelInfo label = labelAt(findLabel(name));
    findAndAddLog(label_log, label.name.c_str(), true);
    return label;
}

LabelInfo ScriptHandler::lookupLabelNext(const char* name)
{
    int i = findLabel(name) + 1;
    LabelInfo label = labelAt(i);
    if (i < num_of_labels) findAndAddLog(label_log, label.name.c_str(), true);
    return label;
}

// The index is in address order, with start addresses increasing and start lines never falling,
// so the label of an address or line is the one before the first label that starts after it.
LabelInfo ScriptHandler::getLabelByAddress(const char* address) const
{
    if (num_of_labels == 0) return labelAt(0);
    const char* begin = script_buffer.data();
    auto first = label_index.begin() + 1, last = label_index.begin() + num_of_labels;
    auto after = std::upper_bound(first, last, address, [begin](const char* a, const LabelEntry& label) {
        return addressBefore(a, begin + label.start);
    });
    return labelAt(static_cast<int>(after - label_index.begin()) - 1);
}

LabelInfo ScriptHandler::getLabelByLine(int line) const
{
    if (num_of_labels == 0) return labelAt(0);
    auto first = label_index.begin() + 1, last = label_index.begin() + num_of_labels;
    auto after = std::upper_bound(first, last, line, [](int l, const LabelEntry& label) { return l < label.start_line; });
    return labelAt(static_cast<int>(after - label_index.begin()) - 1);
}

int ScriptHandler::getLineByAddress(const char* address) const
{
    LabelInfo label = getLabelByAddress(address);
    const char* from = label.label_header ? label.label_header : script_buffer.data();
    const char* end = script_buffer.data() + script_buffer_length;
    if (addressBefore(address, from) || addressBefore(end, address)) return 0;
    int lines = 0;
    for (const char* p = from; (p = static_cast<const char*>(memchr(p, '\n', address - p))); ++p) ++lines;
    return lines;
}

const char* ScriptHandler::getAddressByLine(int line) const
{
    LabelInfo label = getLabelByLine(line);
    const char* p = label.label_header ? label.label_header : script_buffer.data();
    const char* end = script_buffer.data() + script_buffer_length;
    for (int n = line - label.start_line; n > 0 && p < end; --n) {
        const char* line_end = static_cast<const char*>(memchr(p, '\n', end - p));
        p = line_end ? line_end + 1 : end;
    }
    return p;
}

void ScriptHandler::errorAndExit(const char* message) const
{
    printFatalMessage(formatted(" **** Script error, %s [%s] ***\n", message, string_buffer.c_str()));
    exitAfterScriptError();
}

bool ScriptHandler::isInScript(const char* pos) const
{
    const char* begin = script_buffer.data();
    return !addressBefore(pos, begin) && addressBefore(pos, begin + script_buffer_length);
}

// The end of the text a position reads: the script's end inside the buffer, else the NUL of the
// text (positions may point into other texts, such as a command line the interpreter composes).
const char* ScriptHandler::scriptEnd(const char* pos) const
{
    return isInScript(pos) ? script_buffer.data() + script_buffer_length : pos + strlen(pos);
}

void ScriptHandler::markRead(const char* address)
{
    if (!isInScript(address)) return;
    size_t offset = static_cast<size_t>(getOffset(address));
    if (offset / 8 >= kidoku_buffer.size()) return;
    unsigned char bit = static_cast<unsigned char>(1 << (offset % 8));
    kidoku = (kidoku_buffer[offset / 8] & bit) != 0;
    kidoku_buffer[offset / 8] |= bit;
}

const std::string* ScriptHandler::findAndAddLog(LogInfo& info, const char* name, bool add_flag)
{
    name_buffer.clear();
    for (const char* p = name; *p; ++p) name_buffer.push_back(*p == '/' ? '\\' : toUpperAscii(*p));
    return info.findOrAdd(name_buffer, add_flag);
}
