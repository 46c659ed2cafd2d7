// The script store: the script buffer and its label index, the tokenizer, the variables, aliases
// and expressions, and the hooks where the tokenizer and the lookups touch the read-state records.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <utility>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "script/LabelStarScanner.h"
#include "script/MappedScript.h"

constexpr int VARIABLE_RANGE = 4096;       // numbered variables 0..4095; 4096 is the spare record
constexpr int MAX_ARRAY_DIMENSIONS = 20;
constexpr int MAX_ARRAY_ELEMENTS = 1 << 24;  // 64 MB of ints: more is a script fault, not a request
// All arrays of a script together. Past this a script is at fault, and it is stopped with a message
// before the system's out-of-memory killer stops it with nothing saved.
constexpr size_t ARRAY_BUDGET_BYTES = size_t{256} << 20;

// VariableInfo::type bits
constexpr int VAR_NONE = 0;
constexpr int VAR_INT = 1;
constexpr int VAR_ARRAY = 2;
constexpr int VAR_STR = 4;
constexpr int VAR_CONST = 8;
constexpr int VAR_PTR = 16;

// ScriptHandler::end_status bits
constexpr int END_NONE = 0;
constexpr int END_COMMA = 1;
constexpr int END_1BYTE_CHAR = 2;

// Operator codes of calcArithmetic; multiplicative ones have bit 4 set.
constexpr int OP_INVALID = 0;
constexpr int OP_PLUS = 2;
constexpr int OP_MINUS = 3;
constexpr int OP_MULT = 4;
constexpr int OP_DIV = 5;
constexpr int OP_MOD = 6;

// Script file encodings of readScriptSub.
constexpr int SCRIPT_PLAIN = 0;
constexpr int SCRIPT_MASKED = 1;     // "kavomain.dat"
constexpr int SCRIPT_KEYED = 2;      // "kavo_sec.dat"
constexpr int SCRIPT_KEY_TABLE = 3;  // "kavomain.___"

// One file of a game's script and the encoding it is read in.
struct ScriptFile {
    std::string path;
    int encoding;
};
// The script files of a game directory (empty or ending in "/") in reading order: the numbered
// text files, or the one scrambled file; empty when there is none.
std::vector<ScriptFile> findScriptFiles(const std::string& dir);
// The encoding of a one-file script by its file name, -1 when the name is none of theirs.
int oneFileScriptEncoding(std::string_view file_name);
// Scrambles bytes as the one-file script of `encoding` holds them: what the reader undoes. The key
// table (a permutation) serves SCRIPT_KEY_TABLE.
void encodeScriptBytes(unsigned char* bytes, size_t count, int encoding, const std::array<unsigned char, 256>& key_table);

// The script buffer's allocator leaves new bytes uninitialised: the loader reads file blocks straight
// into them, so zeroing 20 MB first would only cost time.
template <class T>
struct UninitializedAllocator : std::allocator<T> {
    template <class U>
    struct rebind {
        using other = UninitializedAllocator<U>;
    };
    using std::allocator<T>::allocator;
    template <class U>
    void construct(U* p) noexcept
    {
        ::new (static_cast<void*>(p)) U;
    }
    template <class U, class... Args>
    void construct(U* p, Args&&... args)
    {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
};
using ScriptBytes = std::vector<char, UninitializedAllocator<char>>;

// The script's bytes followed by one NUL, held in memory of their own or in a mapping of the file.
class ScriptText {
public:
    ScriptText() = default;
    // `bytes` ends with the NUL.
    explicit ScriptText(ScriptBytes bytes) : bytes_(std::move(bytes)) {}
    // The mapping holds `size` bytes, the NUL included.
    ScriptText(std::unique_ptr<MappedScript> mapped, size_t size) : mapped_(std::move(mapped)), mapped_size_(size) {}

    const char* data() const { return mapped_ ? mapped_->bytes() : bytes_.data(); }
    size_t size() const { return mapped_ ? mapped_size_ : bytes_.size(); }
    bool empty() const { return size() == 0; }
    char operator[](size_t i) const { return data()[i]; }
    bool isMapped() const { return mapped_ != nullptr; }

private:
    ScriptBytes bytes_;
    std::unique_ptr<MappedScript> mapped_;
    size_t mapped_size_ = 0;
};

// Ends the program after a fatal script error (exit with the given status). Harnesses that must
// outlive one bad input, such as the fuzz targets, point it at a function that unwinds to them.
extern void (*script_exit_hook)(int status);
[[noreturn]] void exitAfterScriptError();

// Prints a line of a fatal error to standard output and keeps it, so that the player can be shown
// the same text before the program ends (fatalMessages, in the order printed).
void printFatalMessage(const std::string& line);
const std::vector<std::string>& fatalMessages();

// The interpreter's fatal error: " *** Parse error at label:line [message] ***", with "; reason"
// after the message when one is given, then exit status -1. A null label (an error before any
// label runs, such as a missing key table) prints as "(no label)".
[[noreturn]] void parseErrorAndExit(const char* label, int line, const char* message, const char* reason = nullptr);

// A label as the lookups hand it out: a copy that owns its name.
struct LabelInfo {
    std::string name;  // without the '*', lower-case
    const char* label_header = nullptr;
    const char* start_address = nullptr;  // null in the sentinel after the last label
    int start_line = 0;
    int num_of_lines = 0;
};

struct VariableData {
    int num = 0;
    bool num_limit_flag = false;
    int num_limit_upper = 0;
    int num_limit_lower = 0;
    std::string str;  // empty when the variable has no text

    void reset()
    {
        num = 0;
        num_limit_flag = false;
        str.clear();
    }
};

struct ArrayIndices {
    std::array<int, MAX_ARRAY_DIMENSIONS> dim{};  // missing indices are 0
    int num_dim = 0;
};

struct ArrayVariable {
    int no = 0;
    int num_dim = 0;
    std::array<int, MAX_ARRAY_DIMENSIONS> dim{};  // size of each dimension (declared value + 1)
    std::vector<int> data;                        // row-major, the last dimension varies fastest
};

struct VariableInfo {
    int type = VAR_NONE;
    int var_no = 0;
    ArrayIndices array;
};

// One log of names (labels reached, files shown), kept normalised: a-z as A-Z, '/' as '\'.
struct LogInfo {
    std::vector<std::string> entries;  // in insertion order, as the log file keeps them
    // An open-addressing index over entries, so a long log costs no more per name than a short
    // one: each slot holds the upper half of an entry's name hash and its position + 1 (0: free),
    // and a probe compares names only where the hashes agree.
    std::vector<uint64_t> slots;
    const char* filename = "";

    int num_logs() const { return static_cast<int>(entries.size()); }
    // The entry equal to the (normalised) name; when there is none and add is set, the name
    // appended; otherwise null.
    const std::string* findOrAdd(std::string_view name, bool add);
    void clear()
    {
        entries.clear();
        slots.clear();
    }

private:
    void insertSlot(size_t hash, size_t position);
    void growSlots();
};

class ScriptHandler {
public:
    // Scrambling constants of this engine's script and log files. The logs quote each scrambled
    // entry with double quotes and have no escape, so the mask is chosen to keep quotes out of
    // them: only 'w' scrambles to '"', and entries are stored upper-cased.
    static constexpr unsigned char script_mask = 0x55;
    static constexpr std::array<unsigned char, 5> script_key{0x3C, 0xA5, 0x17, 0xE2, 0x59};

    ScriptHandler();
    // The reader caches point into this handler's own script: a copy would point into another's.
    ScriptHandler(const ScriptHandler&) = delete;
    ScriptHandler& operator=(const ScriptHandler&) = delete;

    // ---- Loading and the label index
    ScriptText script_buffer;  // script bytes followed by one NUL
    int script_buffer_length = 0;
    std::string script_path;
    std::string save_path;  // where "kidoku.dat" is kept: script_path unless another was chosen
    int screen_size = 0;  // 0 640x480, 1 800x600, 2 400x300, 3 320x240
    int global_variable_border = 200;
    int num_of_labels = 0;
    // One record per label, plus the sentinel. A record keeps no copy of its name: the name is read
    // from the script where it stands, so indexing a large script allocates nothing per label.
    struct LabelEntry {
        uint32_t header = 0;      // offset of the '*'
        uint32_t start = 0;       // offset of the first byte executed
        int32_t start_line = 0;
        uint32_t name_length : 31 = 0;
        uint32_t rest_of_line : 1 = 0;  // text follows the label on its line and counts as a line
    };
    std::vector<LabelEntry> label_index;  // num_of_labels records plus the sentinel
    std::array<unsigned char, 256> key_table{};
    bool key_table_flag = false;

    int readScript(const std::string& path);
    // Appends one file; a scanner given here indexes each block as it is stored.
    int readScriptSub(FILE* fp, ScriptBytes& out, int encoding, LabelStarScanner* scanner = nullptr);
    int labelScript();
    // Takes bytes as readScriptSub leaves them (a last line end is added if missing): reads the
    // header and builds the label index, scanning on from what `scanned` has seen of the bytes.
    void installScript(ScriptBytes bytes, LabelStarScanner scanned = {});
    // The same for bytes that already end with a line end and the NUL.
    void installText(ScriptText text, LabelStarScanner scanned);
    void setKeyTable(const unsigned char* table);

    int getOffset(const char* address) const { return static_cast<int>(address - script_buffer.data()); }
    const char* getAddress(int offset) const { return script_buffer.data() + offset; }

    // The record of label i as a LabelInfo; i == num_of_labels gives the sentinel.
    LabelInfo labelAt(int i) const;
    int findLabel(const char* name);
    // The first label of that (lower-case) name, or -1.
    int labelNumber(std::string_view name);
    LabelInfo lookupLabel(const char* name);
    LabelInfo lookupLabelNext(const char* name);
    LabelInfo getLabelByAddress(const char* address) const;
    LabelInfo getLabelByLine(int line) const;
    int getLineByAddress(const char* address) const;
    const char* getAddressByLine(int line) const;

    // " **** Script error, message [token] ***" on standard output, exit status -1.
    [[noreturn]] void errorAndExit(const char* message) const;

    // ---- Tokenizer
    const char* current_script = nullptr;
    const char* next_script = nullptr;
    const char* pushed_current_script = nullptr;
    const char* pushed_next_script = nullptr;
    std::string string_buffer;  // the token or argument last read
    std::string saved_string_buffer;
    std::string string_result_buffer;
    bool text_flag = true;
    int end_status = END_NONE;
    std::string clickstr_list;  // entries, then an extra NUL (c_str() gives the second)
    bool textgosub_flag = false;
    bool linepage_flag = false;
    bool kidokuskip_flag = false;
    bool kidoku = false;

    const char* readToken()
    {
        current_script = next_script;
        text_flag = false;
        current_variable.type = VAR_NONE;
        CachedToken& kept = token_cache[cacheIndex(current_script)];
        return kept.start == current_script ? replayToken(kept) : readFreshToken();
    }
    // The command tables' rows for the token just read, kept with it when it is a cached command
    // name: index `table` holds the row one table found for it (UNRESOLVED_ROW until it looked,
    // NO_ROW when it has none). Null when the token is not cached or string_buffer was read over.
    static constexpr int UNRESOLVED_ROW = -2, NO_ROW = -1;
    int* tokenCommandRow(size_t table) { return current_token ? &current_token->command_rows[table] : nullptr; }
    // The first byte of string_buffer. A kept token gives it from its slot: reading the buffer
    // back right after the replay wrote it would wait for that write.
    char tokenHead() const { return current_token ? current_token->head : string_buffer.c_str()[0]; }
    // Drops the first byte of the token (the '_' of a name that must reach the built-in command).
    void dropTokenHead()
    {
        current_token = nullptr;
        string_buffer.erase(0, 1);
    }
    const char* readLabel();
    void skipToken();
    void skipLine(int n = 1);
    // Just after the line end at or after `pos`, or the end of the script.
    const char* lineAfter(const char* pos) const;
    bool isText() const { return text_flag; }
    // Inline, so that the length of a literal name is known where it is asked.
    bool isName(const char* name) const { return std::string_view(string_buffer).starts_with(name); }
    bool compareString(const char* name);
    void setCurrent(const char* pos) { current_script = next_script = pos; }
    void pushCurrent(const char* pos);
    void popCurrent();
    const char* getCurrent() const { return current_script; }
    const char* getNext() const { return next_script; }
    const char* getStringBuffer() const { return string_buffer.c_str(); }
    int getEndStatus() const { return end_status; }
    const char* saveStringBuffer();
    void addStringBuffer(char ch)
    {
        current_token = nullptr;
        string_buffer.push_back(ch);
    }
    void setClickstr(const char* list);
    int checkClickstr(const char* buf, bool recursive_flag = false) const;

    // Tokens and arguments read before whose result depends on the script's bytes alone, by the
    // position their reader started at: loops read the same ones again and again. Command names
    // and line ends for readToken; a lone number, numeric alias or variable named by either for
    // readInt; a variable named by a number or a numeric alias for readVariable. Text, labels,
    // comments and expressions are read afresh every time. Only positions in the script are
    // kept, so a slot's start names its bytes until the next script is installed, which empties
    // them.
    struct CachedArgument {
        const char* start = nullptr;
        const char* first = nullptr;  // current_script after the reader
        const char* next = nullptr;
        int end_status = END_NONE;
        int type = VAR_NONE;    // current_variable.type left behind
        int number = 0;         // the number, or the (clamped) variable number
        bool variable = false;  // readInt: the value is numbered variable `number`'s
    };
    // A string argument readStr read: a quoted text (kept here) or a string variable by number.
    struct CachedString : CachedArgument {
        std::string text;
    };
    // What the interpreter decoded from the statement at a kept command token: the argument
    // records its handler reads, so that a loop can run it again without reading it
    // (ScriptParser_decoded.cpp gives the kinds their meaning). Kind 0 is not decoded yet.
    struct DecodedStatement {
        uint8_t kind = 0;
        uint8_t attempts = 0;  // decodings tried while its arguments were not all kept
        int operation = 0;     // an arithmetic operator, or a comparison's index
        bool negate = false;   // notif
        size_t user_command_count = 0;  // the user commands it was decoded under
        const char* skip_to = nullptr;  // where skipping the rest of its line goes
        CachedArgument first_argument;
        CachedArgument second_argument;
        CachedString first_string;   // a string comparison's left operand
        CachedString second_string;  // the string a string statement reads last
    };
    struct CachedToken {
        const char* start = nullptr;  // next_script when it was read; null for an empty slot
        const char* first = nullptr;  // its first byte, after the blanks
        const char* next = nullptr;   // next_script after it and its comma
        int end_status = END_NONE;
        bool one_char = false;  // a one-character token marks its byte as read twice
        char head = '\0';       // text's first byte
        std::string text;
        std::array<int, 2> command_rows{UNRESOLVED_ROW, UNRESOLVED_ROW};
        DecodedStatement statement;  // emptied whenever the slot keeps another token
    };

    // The kept token that starts at `position`, or null.
    CachedToken* keptTokenAt(const char* position)
    {
        CachedToken& kept = token_cache[cacheIndex(position)];
        return kept.start == position ? &kept : nullptr;
    }
    // What readToken leaves when it replays `token`, but string_buffer: the token read after a
    // decoded statement writes it.
    void enterKeptToken(const CachedToken& token)
    {
        current_script = token.start;
        text_flag = false;
        current_variable.type = VAR_NONE;
        current_token = nullptr;
        end_status = token.end_status;
        markAsKidoku(token.first);
        if (token.one_char) markAsKidoku(token.first);
        next_script = token.next;
    }
    const CachedArgument* keptIntArgument(const char* position) const { return keptArgument(int_cache, position); }
    const CachedArgument* keptVariableArgument(const char* position) const { return keptArgument(variable_cache, position); }
    const CachedString* keptStringArgument(const char* position) const
    {
        const CachedString& kept = string_cache[cacheIndex(position)];
        return kept.start == position ? &kept : nullptr;
    }
    // What readStr does with a kept argument but string_buffer; the value, valid until the next reader.
    const std::string& replayStringArgument(const CachedString& kept)
    {
        current_token = nullptr;
        replayArgument(kept);
        if (!kept.variable) return kept.text;
        current_variable.var_no = kept.number;
        return variable_data[static_cast<size_t>(kept.number)].str;
    }
    // What readInt and readVariable do with a kept argument.
    int replayIntArgument(const CachedArgument& kept)
    {
        current_token = nullptr;
        string_buffer.clear();
        replayArgument(kept);
        if (!kept.variable) return kept.number;
        current_variable.var_no = kept.number;
        return variable_data[static_cast<size_t>(kept.number)].num;
    }
    void replayVariableArgument(const CachedArgument& kept)
    {
        replayArgument(kept);
        current_variable.var_no = kept.number;
    }

    // ---- Variables, aliases and expressions
    std::array<VariableData, VARIABLE_RANGE + 1> variable_data;
    std::vector<ArrayVariable> array_variables;  // in declaration order
    size_t array_elements_declared = 0;          // of all of them, against the budget
    std::vector<std::pair<std::string, int>> num_aliases;
    std::vector<std::pair<std::string, std::string>> str_aliases;
    VariableInfo current_variable;
    VariableInfo pushed_variable;

    int readInt()
    {
        const CachedArgument& kept = int_cache[cacheIndex(next_script)];
        // At the nesting limit the lone operand is left to the expression reader, which reports it.
        if (kept.start == next_script && expression_depth <= MAX_EXPRESSION_DEPTH - 2) return replayIntArgument(kept);
        current_token = nullptr;
        string_buffer.clear();
        return readFreshInt();
    }
    const char* readStr();
    void readVariable(bool reread_flag = false)
    {
        const char* start = reread_flag ? current_script : next_script;
        const CachedArgument& kept = variable_cache[cacheIndex(start)];
        if (kept.start != start) {
            readFreshVariable(start);
            return;
        }
        replayVariableArgument(kept);
    }
    int parseIntExpression(const char*& buf);
    int parseInt(const char*& buf);
    void parseStr(const char*& buf);
    void readNextOp(const char*& buf, int* op, int* num);
    // Inline for the common case (an addition, a numbered variable), which loops run most.
    int calcArithmetic(int num1, int op, int num2)
    {
        if (op != OP_PLUS) return calcOtherArithmetic(num1, op, num2);
        current_variable.type = VAR_INT | VAR_CONST;
        return static_cast<int>(static_cast<unsigned int>(num1) + static_cast<unsigned int>(num2));
    }
    void setInt(const VariableInfo& info, int val, int offset = 0)
    {
        if ((info.type & ~VAR_PTR) != VAR_INT) {
            setArrayInt(info, val, offset);
            return;
        }
        setNumVariable(clampVariable(static_cast<long long>(info.var_no) + offset), val);
    }
    void setNumVariable(int no, int val)
    {
        VariableData& variable = variable_data[static_cast<size_t>(clampVariable(no))];
        if (variable.num_limit_flag && (val < variable.num_limit_lower || val > variable.num_limit_upper)) return;
        variable.num = val;
    }
    // Appends to string variable no in place: the cost is that of the appended text (amortised),
    // not of the text already there.
    void appendToStringVariable(int no, std::string_view text)
    {
        variable_data[static_cast<size_t>(clampVariable(no))].str.append(text);
    }
    int getIntVariable(const VariableInfo& info)
    {
        if ((info.type & ~VAR_PTR) != VAR_INT) return getArrayInt(info);
        return variable_data[static_cast<size_t>(clampVariable(info.var_no))].num;
    }
    // Field by field: the readers have just stored type and number one by one, and a wide copy
    // reading both at once would wait for those stores to reach the cache.
    void pushVariable()
    {
        pushed_variable.type = current_variable.type;
        pushed_variable.var_no = current_variable.var_no;
        pushed_variable.array = current_variable.array;
    }
    int* getArrayPtr(int no, const ArrayIndices& indices, int offset);
    // Declares the array after dim; false, with nothing declared, when it would take the arrays
    // past ARRAY_BUDGET_BYTES.
    [[nodiscard]] bool declareDim();
    void addNumAlias(const char* name, int value);
    void addStrAlias(const char* name, const char* text);
    // Appends the number formatted for text in `width` characters (negative: its natural width)
    // and returns the number of bytes appended.
    int getStringFromInteger(std::string& buffer, int value, int width) const;
    ArrayVariable* getRootArrayVariable() { return array_variables.empty() ? nullptr : &array_variables.front(); }
    void reset();

    // ---- Read-state hooks (the bitmap's files are read and written elsewhere)
    std::vector<unsigned char> kidoku_buffer;  // one bit per script byte; empty until loaded
    LogInfo label_log;
    LogInfo file_log;

    // Every token passes here, so the switch is tested before the call.
    void markAsKidoku(const char* address = nullptr)
    {
        if (kidokuskip_flag) markRead(address ? address : current_script);
    }
    bool isKidoku() const { return kidoku; }
    const std::string* findAndAddLog(LogInfo& info, const char* name, bool add_flag);
    void resetLog(LogInfo& info) { info.clear(); }

    // ---- The read-state file "kidoku.dat" in save_path (ScriptHandler_log.cpp)
    // Starts marking with a zeroed bitmap and reads the kept bits, if any, over it.
    void loadKidokuData();
    // Writes the bitmap's whole bytes; a failure prints a line and is not fatal.
    void saveKidokuData();
    // The bytes "kidoku.dat" holds: the bits of a last partial byte are not kept.
    size_t kidokuFileLength() const { return static_cast<size_t>(script_buffer_length) / 8; }

private:
    // Nesting deeper than this ("((((...", "%%%%...") is a broken script, not a computation; the
    // limit keeps the recursive readers far from the end of the stack.
    static constexpr int MAX_EXPRESSION_DEPTH = 256;

    static constexpr size_t READER_CACHE_SIZE = 1024;  // a power of two
    using ArgumentCache = std::vector<CachedArgument>;
    std::vector<CachedToken> token_cache = std::vector<CachedToken>(READER_CACHE_SIZE);
    ArgumentCache int_cache = ArgumentCache(READER_CACHE_SIZE);
    ArgumentCache variable_cache = ArgumentCache(READER_CACHE_SIZE);
    std::vector<CachedString> string_cache = std::vector<CachedString>(READER_CACHE_SIZE);
    CachedToken* current_token = nullptr;  // the token in string_buffer, while it is a kept one

    static const CachedArgument* keptArgument(const ArgumentCache& cache, const char* position)
    {
        const CachedArgument& kept = cache[cacheIndex(position)];
        return kept.start == position ? &kept : nullptr;
    }
    static size_t cacheIndex(const char* position) { return reinterpret_cast<uintptr_t>(position) & (READER_CACHE_SIZE - 1); }
    const char* replayToken(CachedToken& token)
    {
        current_token = &token;
        end_status = token.end_status;
        markAsKidoku(token.first);
        if (token.one_char) markAsKidoku(token.first);
        string_buffer.assign(token.text);
        next_script = token.next;
        return string_buffer.c_str();
    }
    void replayArgument(const CachedArgument& argument)
    {
        end_status = argument.end_status;
        current_script = argument.first;
        next_script = argument.next;
        current_variable.type = argument.type;
    }
    int calcOtherArithmetic(int num1, int op, int num2);
    void setArrayInt(const VariableInfo& info, int val, int offset);
    int getArrayInt(const VariableInfo& info);
    const char* readFreshToken();
    int readFreshInt();
    void readFreshVariable(const char* start);
    void keepToken(const char* first, bool one_char);
    void keepArgument(ArgumentCache& cache, const char* start, int number, bool variable);
    void keepStringArgument(const char* start, char shape);
    static bool isStringQuote(char ch);
    void emptyReaderCaches();
    void indexLabels(const LabelStarScanner& scanned);

    int expression_depth = 0;  // guards the recursive readers against stack exhaustion
    std::string name_buffer;   // scratch for alias and label names
    // Label names to their numbers, built once the script has looked labels up often enough to
    // repay it; until then a lookup scans the index. Keys view the names in the script, whose
    // letters may be upper-case, so hashing and comparing ignore case.
    struct LabelNameHash {
        size_t operator()(std::string_view name) const;
    };
    struct LabelNameEqual {
        bool operator()(std::string_view a, std::string_view b) const;
    };
    std::unordered_map<std::string_view, int, LabelNameHash, LabelNameEqual> label_numbers;
    int label_lookups = 0;

    void markRead(const char* address);
    bool isInScript(const char* pos) const;
    std::string_view labelName(const LabelEntry& entry) const;
    const char* scriptEnd(const char* pos) const;
    const char* checkComma(const char* buf);
    bool readOtherToken(const char*& buf);
    const char* readTextToken(const char* buf);
    const char* readOneByteText(const char* buf);
    bool endTextLine(const char*& buf);
    int matchClickEntry(const char* buf, bool one_byte_only) const;
    bool readLoneOperand(const char*& buf, int& value);
    bool readNumAlias(const char*& p, int& value);
    bool readNumberOrAlias(const char*& p, int& number);
    int continueExpression(const char*& buf, int accumulator, int pending_op, int pending);
    bool readOperation(const char*& buf, int& op, int& num);
    int parseOperand(const char*& buf);
    int numberedVariable(int no);
    void readArrayReference(const char*& buf);
    int readDecimal(const char*& buf);
    int parseArray(const char*& buf, ArrayIndices& indices, int* groups = nullptr);
    void enterExpression();
    void leaveExpression() { --expression_depth; }
    static int clampVariable(long long no) { return (no < 0 || no >= VARIABLE_RANGE) ? VARIABLE_RANGE : static_cast<int>(no); }
};

// Whether a comma followed the argument just read: more arguments come.
inline bool hasMoreArgs(const ScriptHandler& script_h)
{
    return (script_h.getEndStatus() & END_COMMA) != 0;
}
