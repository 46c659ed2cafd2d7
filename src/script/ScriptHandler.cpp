// The script store's loading side: finding, decoding and normalising the script files, the header
// settings, the label index and its lookups, the fatal script error, and the read-state hooks.
#include "script/ScriptHandler.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <cstdint>
#include <functional>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "archive/DirectReader.h"
#include "platform/RegularFile.h"
#include "script/ScriptChars.h"

namespace {

constexpr size_t READ_BLOCK = 1 << 16;

struct ScriptFile {
    std::string path;
    int encoding;
};

// A special file under a script's name counts as missing, so the next candidate is tried.
bool fileExists(const std::string& path)
{
    return openRegularFile(path).file != nullptr;
}

// The script file `name` in `dir`, in its exact spelling or else in any letter case (a game
// copied from a CD has "0.TXT"); empty when there is none.
std::string scriptFilePath(const std::string& dir, const std::string& name)
{
    if (fileExists(dir + name)) return dir + name;
    std::optional<std::string> found = resolveIgnoringCase(dir, name);
    return found && fileExists(*found) ? *found : std::string();
}

// The numbered file i: "%d.txt", else "%02d.txt"; empty when neither exists.
std::string numberedFile(const std::string& dir, int i)
{
    char name[32];
    snprintf(name, sizeof(name), "%d.txt", i);
    std::string path = scriptFilePath(dir, name);
    if (!path.empty()) return path;
    snprintf(name, sizeof(name), "%02d.txt", i);
    return scriptFilePath(dir, name);
}

std::vector<ScriptFile> findScriptFiles(const std::string& dir)
{
    static const ScriptFile single_files[] = {
        {"0.txt", SCRIPT_PLAIN},          {"00.txt", SCRIPT_PLAIN},
        {"kavo_sec.dat", SCRIPT_KEYED},   {"kavomain.___", SCRIPT_KEY_TABLE},
        {"kavomain.dat", SCRIPT_MASKED},
    };
    for (const ScriptFile& candidate : single_files) {
        std::string path = scriptFilePath(dir, candidate.path);
        if (path.empty()) continue;
        if (candidate.encoding != SCRIPT_PLAIN) return {{path, candidate.encoding}};
        std::vector<ScriptFile> files;
        for (int i = 0; i < 100; ++i) {
            std::string numbered = numberedFile(dir, i);
            if (!numbered.empty()) files.push_back({numbered, SCRIPT_PLAIN});
        }
        return files;
    }
    return {};
}

size_t regularFileSize(FILE* fp)
{
    struct stat st;
    if (fstat(fileno(fp), &st) != 0 || !S_ISREG(st.st_mode)) return 0;
    return static_cast<size_t>(st.st_size);
}

// A large script would otherwise take a page fault for every 4 KB the reader writes: large pages
// where the system offers them, and all pages made present in one call. Both are hints; without
// them the reading is only slower.
void prepareForBulkWrite(char* data, size_t size)
{
    const uintptr_t page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
    uintptr_t begin = (reinterpret_cast<uintptr_t>(data) + page - 1) & ~(page - 1);
    uintptr_t end = (reinterpret_cast<uintptr_t>(data) + size) & ~(page - 1);
    if (end <= begin || end - begin < (1u << 20)) return;
    void* start = reinterpret_cast<void*>(begin);
    madvise(start, end - begin, MADV_HUGEPAGE);
#ifdef MADV_POPULATE_WRITE
    madvise(start, end - begin, MADV_POPULATE_WRITE);
#endif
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

// Bits set in x; the builtin would be a library call on processors without the instruction.
inline int countBits(uint64_t x)
{
    x -= (x >> 1) & 0x5555555555555555ull;
    x = (x & 0x3333333333333333ull) + ((x >> 2) & 0x3333333333333333ull);
    x = (x + (x >> 4)) & 0x0F0F0F0F0F0F0F0Full;
    return static_cast<int>((x * 0x0101010101010101ull) >> 56);
}

// Walks the buffer 64 bytes at a time with bit masks of its line ends and of the stars that start
// a line (after a line end and any blanks, or at the buffer start), so that neither the label
// search nor the line count looks at single bytes. Both only move forward.
class LabelScanner {
public:
    LabelScanner(const char* begin, const char* end) : begin(begin), end(end) { loadBlock(); }

    // The first star at or after `from` that starts a line, or null.
    const char* nextLabelStar(const char* from)
    {
        if (from >= end) return nullptr;
        moveTo(from);
        uint64_t found = stars & ~lowBits(static_cast<size_t>(from - blockStart()));
        while (!found) {
            if (!nextBlock()) return nullptr;
            found = stars;
        }
        return blockStart() + __builtin_ctzll(found);
    }

    // Line ends before `pos`.
    int lineOf(const char* pos)
    {
        moveTo(pos);
        return lines_before + countBits(line_ends & lowBits(static_cast<size_t>(pos - blockStart())));
    }

private:
    static constexpr size_t BLOCK = 64;
    const char* begin;
    const char* end;
    size_t block = 0;
    int lines_before = 0;     // line ends before the current block
    uint64_t line_ends = 0;   // of the current block
    uint64_t stars = 0;       // stars of the current block that start a line
    bool line_start = true;   // the current block begins at a line start (perhaps within blanks)

    static uint64_t lowBits(size_t n) { return n >= 64 ? ~0ull : (1ull << n) - 1; }
    const char* blockStart() const { return begin + block * BLOCK; }

    void moveTo(const char* pos)
    {
        size_t target = static_cast<size_t>(pos - begin) / BLOCK;
        while (block < target && nextBlock()) {}
    }

    bool nextBlock()
    {
        if (blockStart() + BLOCK >= end) return false;
        lines_before += countBits(line_ends);
        ++block;
        loadBlock();
        return true;
    }

    void loadBlock()
    {
        const char* p = blockStart();
        size_t length = std::min(BLOCK, static_cast<size_t>(end - p));
        char tail[BLOCK];
        if (length < BLOCK) {
            memset(tail, 0, BLOCK);
            p = static_cast<const char*>(memcpy(tail, p, length));
        }
        uint64_t blanks, star_bits;
        masks(p, line_ends, blanks, star_bits);
        // A line starts after each line end; adding the blanks that follow such a start to the
        // blank mask carries through them, and leaves a bit on the first byte after them.
        uint64_t starts = (line_ends << 1) | (line_start ? 1 : 0);
        uint64_t seeded = starts & blanks, after_blanks;
        bool carry = __builtin_add_overflow(seeded, blanks, &after_blanks);
        uint64_t at_line_start = starts | (after_blanks & ~blanks);
        stars = star_bits & at_line_start;
        line_start = (line_ends >> 63) != 0 || carry;
    }

    static void masks(const char* p, uint64_t& line_end_bits, uint64_t& blank_bits, uint64_t& star_bits)
    {
        line_end_bits = blank_bits = star_bits = 0;
#if defined(__SSE2__)
        const __m128i nl = _mm_set1_epi8('\n'), space = _mm_set1_epi8(' '), tab = _mm_set1_epi8('\t'),
                      star = _mm_set1_epi8('*');
        for (size_t k = 0; k < BLOCK / 16; ++k) {
            __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k));
            __m128i is_blank = _mm_or_si128(_mm_cmpeq_epi8(v, space), _mm_cmpeq_epi8(v, tab));
            line_end_bits |= static_cast<uint64_t>(static_cast<uint16_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, nl))))
                             << (16 * k);
            blank_bits |= static_cast<uint64_t>(static_cast<uint16_t>(_mm_movemask_epi8(is_blank))) << (16 * k);
            star_bits |= static_cast<uint64_t>(static_cast<uint16_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, star))))
                         << (16 * k);
        }
#else
        for (size_t i = 0; i < BLOCK; ++i) {
            line_end_bits |= static_cast<uint64_t>(p[i] == '\n') << i;
            blank_bits |= static_cast<uint64_t>(isBlank(p[i])) << i;
            star_bits |= static_cast<uint64_t>(p[i] == '*') << i;
        }
#endif
    }
};

bool addressBefore(const char* a, const char* b) { return std::less<const char*>()(a, b); }

void exitProcess(int status) { exit(status); }

}  // namespace

void (*script_exit_hook)(int status) = exitProcess;

void exitAfterScriptError()
{
    script_exit_hook(-1);
    abort();  // a hook must not return
}

void parseErrorAndExit(const char* label, int line, const char* message, const char* reason)
{
    if (!label) label = "(no label)";
    if (reason)
        printf(" *** Parse error at %s:%d [%s]; %s ***\n", label, line, message, reason);
    else
        printf(" *** Parse error at %s:%d [%s] ***\n", label, line, message);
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
    script_buffer.assign(1, '\0');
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

    std::vector<FILE*> opened;
    size_t size = 0;
    for (const ScriptFile& file : files) {
        FILE* fp = openRegularFile(file.path).file.release();
        opened.push_back(fp);
        if (fp) size += regularFileSize(fp) + 1;
    }
    ScriptBytes buffer;
    buffer.reserve(size + READ_BLOCK + 2);
    prepareForBulkWrite(buffer.data(), buffer.capacity());
    for (size_t i = 0; i < files.size(); ++i) {
        if (!opened[i]) continue;
        readScriptSub(opened[i], buffer, files[i].encoding);
        fclose(opened[i]);
    }
    installScript(std::move(buffer));
    return 0;
}

void ScriptHandler::installScript(ScriptBytes bytes)
{
    if (bytes.empty() || bytes.back() != '\n') bytes.push_back('\n');
    script_buffer_length = static_cast<int>(bytes.size());
    bytes.push_back('\0');
    script_buffer = std::move(bytes);
    emptyReaderCaches();
    screen_size = 0;
    readHeader(script_buffer.data(), screen_size, global_variable_border);
    labelScript();
    setCurrent(script_buffer.data());
}

// Reads the file in blocks straight into the buffer, then decodes and normalises each block in
// place: normalising never writes ahead of what it reads, because a line end still owed for a
// carriage return at the end of the previous block gets a free byte before the next block.
int ScriptHandler::readScriptSub(FILE* fp, ScriptBytes& out, int encoding)
{
    if (encoding == SCRIPT_KEY_TABLE && !key_table_flag)
        errorAndExit("readScriptSub: the EXE file must be specified with --key-exe option.\n");

    size_t written = out.size();
    size_t key_index = 0;
    bool pending_line_end = false;
    for (;;) {
        size_t read_at = written + (pending_line_end ? 1 : 0);
        if (out.size() < read_at + READ_BLOCK) out.resize(read_at + READ_BLOCK);
        unsigned char* block = reinterpret_cast<unsigned char*>(out.data() + read_at);
        size_t got = fread(block, 1, READ_BLOCK, fp);
        if (got == 0) break;
        decodeBytes(block, got, encoding, key_table, key_index);
        if (!pending_line_end && !memchr(block, '\r', got)) {
            written += got;
            continue;
        }
        written = normaliseLineEnds(out.data(), read_at, got, written, pending_line_end);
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
    label_index.clear();
    label_numbers.clear();
    label_lookups = 0;
    // Pages of the reserve that are never written cost nothing, and the index rarely moves.
    label_index.reserve(static_cast<size_t>(script_buffer_length) / 32 + 2);
    const char* begin = script_buffer.data();
    const char* end = begin + script_buffer_length;
    LabelScanner scanner(begin, end);

    const char* search = begin;
    while (const char* star = scanner.nextLabelStar(search)) {
        // One label, and those that follow it directly on the same line.
        for (;;) {
            LabelEntry& label = label_index.emplace_back();
            label.header = static_cast<uint32_t>(star - begin);
            label.start_line = scanner.lineOf(star);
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
    sentinel.start_line = scanner.lineOf(end);
    return 0;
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
    printf(" **** Script error, %s [%s] ***\n", message, string_buffer.c_str());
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
