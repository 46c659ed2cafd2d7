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

constexpr int VARIABLE_RANGE = 4096;       // numbered variables 0..4095; 4096 is the spare record
constexpr int MAX_ARRAY_DIMENSIONS = 20;
constexpr int MAX_ARRAY_ELEMENTS = 1 << 24;  // 64 MB of ints: more is a script fault, not a request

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

// The script's bytes: built in memory, or a script file mapped where it lies, so that a large file
// is neither copied nor faulted in a page at a time; only the pages written after loading (line
// ends normalised, the final bytes) get copies of their own.
class ScriptBuffer {
public:
    ScriptBuffer() = default;
    ScriptBuffer(const ScriptBuffer&) = delete;
    ScriptBuffer& operator=(const ScriptBuffer&) = delete;
    ~ScriptBuffer() { unmap(); }

    const char* data() const { return mapping ? mapping : bytes.data(); }
    char operator[](size_t i) const { return data()[i]; }
    void assign(ScriptBytes built);
    // Maps the `length` bytes of the file, readable and writable in private, followed by `spare`
    // zero bytes; null when the file cannot be mapped.
    char* map(int fd, size_t length, size_t spare);

private:
    ScriptBytes bytes;
    char* mapping = nullptr;
    size_t mapping_size = 0;

    void unmap();
};

// Ends the program after a fatal script error (exit with the given status). Harnesses that must
// outlive one bad input, such as the fuzz targets, point it at a function that unwinds to them.
extern void (*script_exit_hook)(int status);
[[noreturn]] void exitAfterScriptError();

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
    std::vector<std::string> entries;
    const char* filename = "";

    int num_logs() const { return static_cast<int>(entries.size()); }
};

class ScriptHandler {
public:
    // Scrambling constants of this engine's script and log files. The logs quote each scrambled
    // entry with double quotes and have no escape, so the mask is chosen to keep quotes out of
    // them: only 'w' scrambles to '"', and entries are stored upper-cased.
    static constexpr unsigned char script_mask = 0x55;
    static constexpr std::array<unsigned char, 5> script_key{0x3C, 0xA5, 0x17, 0xE2, 0x59};

    ScriptHandler();

    // ---- Loading and the label index
    ScriptBuffer script_buffer;  // script bytes followed by one NUL
    int script_buffer_length = 0;
    std::string script_path;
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
    int readScriptSub(FILE* fp, ScriptBytes& out, int encoding);
    int labelScript();
    // Takes bytes as readScriptSub leaves them (a last line end is added if missing): reads the
    // header and builds the label index.
    void installScript(ScriptBytes bytes);
    // Loads a script of one file by mapping it; false when it cannot be mapped and must be read.
    bool mapScript(const std::string& path, int encoding);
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

    const char* readToken();
    const char* readLabel();
    void skipToken();
    void skipLine(int n = 1);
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
    void addStringBuffer(char ch) { string_buffer.push_back(ch); }
    void setClickstr(const char* list);
    int checkClickstr(const char* buf, bool recursive_flag = false) const;

    // ---- Variables, aliases and expressions
    std::array<VariableData, VARIABLE_RANGE + 1> variable_data;
    std::vector<ArrayVariable> array_variables;  // in declaration order
    std::vector<std::pair<std::string, int>> num_aliases;
    std::vector<std::pair<std::string, std::string>> str_aliases;
    VariableInfo current_variable;
    VariableInfo pushed_variable;

    int readInt();
    const char* readStr();
    void readVariable(bool reread_flag = false);
    int parseIntExpression(const char*& buf);
    int parseInt(const char*& buf);
    void parseStr(const char*& buf);
    void readNextOp(const char*& buf, int* op, int* num);
    int calcArithmetic(int num1, int op, int num2);
    void setInt(const VariableInfo& info, int val, int offset = 0);
    void setNumVariable(int no, int val);
    int getIntVariable(const VariableInfo& info);
    void pushVariable() { pushed_variable = current_variable; }
    int* getArrayPtr(int no, const ArrayIndices& indices, int offset);
    void declareDim();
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
    void resetLog(LogInfo& info) { info.entries.clear(); }

    // ---- The read-state file "kidoku.dat" in script_path (ScriptHandler_log.cpp)
    // Starts marking with a zeroed bitmap and reads the kept bits, if any, over it.
    void loadKidokuData();
    // Writes the bitmap's whole bytes; a failure prints a line and is not fatal.
    void saveKidokuData();
    // The bytes "kidoku.dat" holds: the bits of a last partial byte are not kept.
    size_t kidokuFileLength() const { return static_cast<size_t>(script_buffer_length) / 8; }

private:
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
    void finishInstall();
    std::string_view labelName(const LabelEntry& entry) const;
    const char* scriptEnd(const char* pos) const;
    const char* checkComma(const char* buf);
    bool readOtherToken(const char*& buf);
    const char* readTextToken(const char* buf);
    const char* readOneByteText(const char* buf);
    bool endTextLine(const char*& buf);
    int matchClickEntry(const char* buf, bool one_byte_only) const;
    bool readLoneOperand(const char*& buf, int& value);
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
