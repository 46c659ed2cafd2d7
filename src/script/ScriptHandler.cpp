// The script store's loading side: finding, decoding and normalising the script files, the header
// settings, the label index and its lookups, the fatal script error, and the read-state hooks.
#include "script/ScriptHandler.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <cstdint>
#include <functional>
#include <sys/stat.h>

#include "script/ScriptChars.h"

namespace {

constexpr size_t READ_BLOCK = 4096;

struct ScriptFile {
    std::string path;
    int encoding;
};

bool fileExists(const std::string& path)
{
    FILE* fp = fopen(path.c_str(), "rb");
    if (!fp) return false;
    fclose(fp);
    return true;
}

// The numbered file i: "%d.txt", else "%02d.txt"; empty when neither exists.
std::string numberedFile(const std::string& dir, int i)
{
    char name[32];
    snprintf(name, sizeof(name), "%d.txt", i);
    if (fileExists(dir + name)) return dir + name;
    snprintf(name, sizeof(name), "%02d.txt", i);
    if (fileExists(dir + name)) return dir + name;
    return {};
}

std::vector<ScriptFile> findScriptFiles(const std::string& dir)
{
    static const ScriptFile single_files[] = {
        {"0.txt", SCRIPT_PLAIN},          {"00.txt", SCRIPT_PLAIN},
        {"kavo_sec.dat", SCRIPT_KEYED},   {"kavomain.___", SCRIPT_KEY_TABLE},
        {"kavomain.dat", SCRIPT_MASKED},
    };
    for (const ScriptFile& candidate : single_files) {
        if (!fileExists(dir + candidate.path)) continue;
        if (candidate.encoding != SCRIPT_PLAIN) return {{dir + candidate.path, candidate.encoding}};
        std::vector<ScriptFile> files;
        for (int i = 0; i < 100; ++i) {
            std::string path = numberedFile(dir, i);
            if (!path.empty()) files.push_back({path, SCRIPT_PLAIN});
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

// Counts line ends in [p, end): sixteen byte-wide counters the compiler turns into one vector,
// summed every 255 rounds before they can overflow.
size_t countLineEnds(const char* p, const char* end)
{
    constexpr size_t LANES = 16;
    size_t total = 0;
    while (static_cast<size_t>(end - p) >= LANES) {
        unsigned char lanes[LANES] = {};
        size_t rounds = std::min<size_t>(static_cast<size_t>(end - p) / LANES, 255);
        for (size_t round = 0; round < rounds; ++round, p += LANES)
            for (size_t j = 0; j < LANES; ++j) lanes[j] = static_cast<unsigned char>(lanes[j] + (p[j] == '\n'));
        uint64_t halves[2];
        memcpy(halves, lanes, sizeof(halves));
        for (uint64_t half : halves) {
            uint64_t pairs = (half & 0x00FF00FF00FF00FFull) + ((half >> 8) & 0x00FF00FF00FF00FFull);
            total += static_cast<size_t>((pairs * 0x0001000100010001ull) >> 48);
        }
    }
    for (; p < end; ++p) total += *p == '\n';
    return total;
}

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
    label_info.resize(1);
    setCurrent(script_buffer.data());
}

int ScriptHandler::readScript(const std::string& path)
{
    script_path = path;
    std::vector<ScriptFile> files = findScriptFiles(path);
    if (files.empty()) {
        printf("can't open any of 0.txt, 00.txt, kavomain.dat and kavomain.___\n");
        return -1;
    }

    std::vector<FILE*> opened;
    size_t size = 0;
    for (const ScriptFile& file : files) {
        FILE* fp = fopen(file.path.c_str(), "rb");
        opened.push_back(fp);
        if (fp) size += regularFileSize(fp) + 1;
    }
    ScriptBytes buffer;
    buffer.reserve(size + READ_BLOCK + 2);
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
        switch (encoding) {
        case SCRIPT_MASKED:
            for (size_t i = 0; i < got; ++i) block[i] ^= script_mask;
            break;
        case SCRIPT_KEYED:
            for (size_t i = 0; i < got; ++i, key_index = (key_index + 1) % script_key.size())
                block[i] ^= script_key[key_index];
            break;
        case SCRIPT_KEY_TABLE:
            for (size_t i = 0; i < got; ++i) block[i] = key_table[block[i]] ^ script_mask;
            break;
        default:
            break;
        }
        if (!pending_line_end && !memchr(block, '\r', got)) {
            written += got;
            continue;
        }
        char* bytes = out.data();
        for (size_t i = read_at; i < read_at + got; ++i) {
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
    }
    out.resize(written);
    if (pending_line_end) out.push_back('\n');
    out.push_back('\n');
    return 0;
}

// A label line is one whose first non-blank character is '*'. When text follows the label on its
// line, that text counts as a line of the label of its own, and a second label there ("*a *b") is
// indexed as well. Instead of visiting every line, the index visits every '*' and keeps those at a
// line start; every line ends with '\n', so a position's line is the number of line ends before it.
int ScriptHandler::labelScript()
{
    label_info.clear();
    label_numbers.clear();
    label_lookups = 0;
    // Room for a label every 128 bytes: pages of the reserve that are never written cost nothing,
    // and the index does not move while it grows.
    label_info.reserve(static_cast<size_t>(script_buffer_length) / 128 + 2);
    const char* begin = script_buffer.data();
    const char* end = begin + script_buffer_length;
    int line = 0;
    const char* counted_to = begin;
    bool rest_counted = false;  // text follows the previous label on its line
    auto lineAt = [&](const char* pos) {
        line += static_cast<int>(countLineEnds(counted_to, pos));
        counted_to = pos;
        if (!label_info.empty()) label_info.back().num_of_lines = line - label_info.back().start_line + (rest_counted ? 1 : 0);
        return line;
    };

    const char* search = begin;
    while (const char* star = static_cast<const char*>(memchr(search, '*', end - search))) {
        if (!isLineStart(star)) {
            search = star + 1;
            continue;
        }
        // One label, and those that follow it directly on the same line.
        for (;;) {
            int start_line = lineAt(star);
            LabelInfo& label = label_info.emplace_back();
            label.label_header = star;
            label.start_line = start_line;
            const char* p = skipLabelTail(appendName(skipBlanks(star + 1), label.name));
            bool own_line = *p == '\n' && p < end;
            label.start_address = own_line ? skipBlanks(p + 1) : p;
            rest_counted = !own_line;
            search = own_line ? p + 1 : p;
            if (own_line || *p != '*' || p >= end) break;
            star = p;
        }
    }
    LabelInfo sentinel;
    sentinel.start_line = lineAt(end);
    num_of_labels = static_cast<int>(label_info.size());
    label_info.push_back(std::move(sentinel));
    return 0;
}

bool ScriptHandler::isLineStart(const char* pos) const
{
    const char* begin = script_buffer.data();
    while (pos > begin && isBlank(pos[-1])) --pos;
    return pos == begin || pos[-1] == '\n';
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
        for (int i = 0; i < num_of_labels; ++i)
            if (label_info[i].name == name) return i;
        return -1;
    }
    if (label_numbers.empty()) {
        label_numbers.reserve(static_cast<size_t>(num_of_labels));
        for (int i = 0; i < num_of_labels; ++i) label_numbers.emplace(label_info[i].name, i);  // the first of a name stays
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
    int i = findLabel(name);
    findAndAddLog(label_log, label_info[i].name.c_str(), true);
    return label_info[i];
}

LabelInfo ScriptHandler::lookupLabelNext(const char* name)
{
    int i = findLabel(name) + 1;
    if (i < num_of_labels) findAndAddLog(label_log, label_info[i].name.c_str(), true);
    return label_info[i];
}

// The index is in address order, with start addresses increasing and start lines never falling,
// so the label of an address or line is the one before the first label that starts after it.
LabelInfo ScriptHandler::getLabelByAddress(const char* address) const
{
    if (num_of_labels == 0) return label_info[0];
    auto first = label_info.begin() + 1, last = label_info.begin() + num_of_labels;
    auto after = std::upper_bound(first, last, address,
                                  [](const char* a, const LabelInfo& label) { return addressBefore(a, label.start_address); });
    return *(after - 1);
}

LabelInfo ScriptHandler::getLabelByLine(int line) const
{
    if (num_of_labels == 0) return label_info[0];
    auto first = label_info.begin() + 1, last = label_info.begin() + num_of_labels;
    auto after = std::upper_bound(first, last, line, [](int l, const LabelInfo& label) { return l < label.start_line; });
    return *(after - 1);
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
    for (const std::string& entry : info.entries)
        if (entry == name_buffer) return &entry;
    if (!add_flag) return nullptr;
    info.entries.push_back(name_buffer);
    return &info.entries.back();
}
