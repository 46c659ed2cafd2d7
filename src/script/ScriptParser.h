// The interpreter base: the script store, command dispatch among user commands and the built-in
// table, the nesting stack, the define-section settings and the save-data encoding.
// Everything that needs the screen or the sound lives in TovraneLabel, which derives from it.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "archive/BaseReader.h"
#include "graphics/TransparencyMode.h"
#include "script/SaveDataBuffer.h"
#include "script/ScriptHandler.h"
#include "text/FontInfo.h"

// Command result flags, returned by every command handler.
enum {
    RESULT_NO_MATCH = 0,   // not a command of this table; the engine's dispatch is tried
    RESULT_SKIP_LINE = 1,  // skip the rest of the line
    RESULT_CONTINUE = 2,   // go on with the next token
    RESULT_WAIT = 4,       // stop; the event loop runs the script again later
    RESULT_NO_READ = 8,    // dispatch the same token again
    RESULT_REREAD = 16,    // read and run this command again from its start
};

enum { NORMAL_MODE = 0, DEFINE_MODE = 1 };

enum { NEST_LABEL = 0, NEST_FOR = 1 };

// System call numbers: what rmenu entries, the systemcall command and the input handlers ask for.
enum {
    SYSTEM_CALL_SKIP = 1,
    SYSTEM_CALL_SAVE = 3,
    SYSTEM_CALL_LOAD = 4,
    SYSTEM_CALL_LOOKBACK = 5,
    SYSTEM_CALL_WINDOW_ERASE = 6,
    SYSTEM_CALL_MENU = 7,
    SYSTEM_CALL_YESNO = 8,  // internal: reached from the other calls only
    SYSTEM_CALL_AUTOMODE = 9,
    SYSTEM_CALL_RESET = 16,
    SYSTEM_CALL_END = 32,
    // internal: asked for by the rollback and quick save keys only
    SYSTEM_CALL_ROLLBACK = 64,
    SYSTEM_CALL_QUICK_SAVE = 65,
    SYSTEM_CALL_QUICK_LOAD = 66,
};


// One open subroutine call or loop.
struct NestInfo {
    int nest_mode = NEST_LABEL;
    const char* next_script = nullptr;  // subroutine: the return position; loop: the body's start
    int var_no = 0;
    int to = 0;
    int step = 1;
    // Loop: the label and line of the body's start, so that next need not look them up again;
    // a line of -1 means they are not known (a record rebuilt from a save file).
    LabelInfo body_label;
    int body_line = -1;
};

// One transition effect. The image name is the part the define section sets; the effect runner
// keeps the loaded image.
struct EffectLink {
    int number = 0;
    int effect = 10;
    int duration = 0;
    std::string image_name;
};

// One entry of the right-click menu.
struct RMenuLink {
    std::string label;
    int system_call_no = -1;
};

// The leading decimal number of a text (blanks and a sign allowed; none gives 0), saturating at
// the int range.
int leadingDecimal(const char* text);

class ScriptParser : public SaveDataBuffer {
public:
    ScriptParser();
    virtual ~ScriptParser() = default;

    // Loads the script from archive_path and sets the screen geometry; 0 or -1.
    int open();
    // The defaults of the interpreter base, then effect 1 defined through the effect command.
    void reset();
    int parseLine();
    // parseLine for a token that is not passed over: user commands, then this class's table.
    int dispatchCommand();
    // The loop's shortcut (ScriptParser_decoded.cpp): the plain arithmetic, assignments,
    // conditions, loop steps and line ends it has run once are decoded from the argument records
    // their handlers read, and run again from that form, with the same effects, where the loop
    // would run them as commands. Only string_buffer is left as it was: the token read next writes it.
    // Runs the statements decoded before that come at the tokenizer's next position, until one
    // that is not; true when the last one skipped the rest of the label's last line.
    bool runDecodedStatements();
    // Whether the statement whose token starts at `position` is held decoded.
    bool statementDecodedAt(const char* position);
    bool decode_statements = true;  // off: every statement is read and dispatched
    int dispatchUserCommand();
    // The user command (defsub) of that name, or null.
    const std::string* findUserCommand(std::string_view name) const;
    // Comments, labels, colons and line ends are in no table and are never text: parseLine goes
    // straight on (the loop counts the line ends).
    bool isPassOverToken() const
    {
        static constexpr std::array<bool, 256> passed_over = [] {
            std::array<bool, 256> table{};
            for (unsigned char c : {';', '*', ':', '\n'}) table[c] = true;
            return table;
        }();
        return passed_over[static_cast<unsigned char>(script_h.tokenHead())];
    }
    // The tokenizer's readToken, then the linepage click character for text tokens.
    void readToken()
    {
        script_h.readToken();
        if (script_h.isText())
            startTextToken();
    }
    // Continue at a label (name without '*'); no token is read.
    void setCurrentLabel(const char* label);
    void gosubReal(const char* label, const char* next_script);
    void deleteNestInfo();
    // Fatal parse error: prints the label, line and message and exits with status -1.
    [[noreturn]] void errorAndExit(const char* message, const char* reason = nullptr);

    // Save-data encoding of the variables and arrays; the byte primitives come from SaveDataBuffer.
    void writeVariables(int from, int to, bool output);
    void readVariables(int from, int to);
    void writeArrayVariable(bool output);
    void readArrayVariable();
    // The files the game keeps, in savePath(); a name missing in its exact spelling is read in
    // any letter case. A failed write leaves errno telling why.
    int loadFileIOBuf(const char* filename);
    int saveFileIOBuf(const char* filename, int offset = 0);
    // Where the persistent files are: the chosen save directory, else the game directory.
    std::string savePath() const { return save_path.value_or(archive_path.value_or("")); }
    // The path a persistent file is read from (the spelling found on disk).
    std::string persistentFilePath(const std::string& name) const;
    // Keeps every persistent file, the read-state file included, in `directory` (ending in "/").
    void useSaveDirectory(const std::string& directory);
    FILE* fopen(const char* filename, const char* mode);
    void saveGlovalData();
    // Reads "gloval.sav", or "global.sav" when that cannot be loaded; false when neither was read.
    bool loadGlovalData();
    void readLog(LogInfo& info);
    void writeLog(LogInfo& info);

    // Command-line settings.
    std::optional<std::string> archive_path;  // ends in "/" when set
    std::optional<std::string> save_path;     // ends in "/" when set; unset: the game directory
    std::optional<KeyTable> key_table;
    bool force_button_shortcut_flag = false;

    ScriptHandler script_h;
    std::unique_ptr<BaseReader> reader;  // the current resource reader, made by open

    int current_mode = DEFINE_MODE;
    LabelInfo current_label_info;
    int current_line = 0;
    std::vector<std::string> user_commands;  // defsub names, in definition order
    std::vector<NestInfo> nest_infos;        // bottom (outermost) first, top last
    bool break_flag = false;
    const char* last_tilde = nullptr;  // after the last '~' executed; none before the first
    int string_buffer_offset = 0;
    bool command_underscored = false;  // the current command was written with a leading '_'

    // Screen geometry from the script header.
    bool native_resolution = false;  // compose at the script's own size instead of 320 x 240
    int screen_ratio1 = 1, screen_ratio2 = 2;
    int screen_width = 320, screen_height = 240;
    int underline_value = 239;

    // Define-section settings.
    std::string zla_dir;
    bool globalon_flag = false;
    bool labellog_flag = false;
    bool filelog_flag = false;
    bool kidokuskip_flag = false;
    bool kidokumode_flag = false;
    bool rmode_flag = true;
    bool windowback_flag = false;
    bool usewheel_flag = false;
    bool useescspc_flag = false;
    bool mode_saya_flag = false;
    bool mode_ext_flag = false;
    bool ruby_enabled = false;
    bool zenkakko_flag = false;
    int humanz = 499;
    int trans_mode = TM_TOP_LEFT;
    std::vector<EffectLink> effect_links;  // effect 0 first
    EffectLink window_effect;
    EffectLink tmp_effect;
    int effect_blank = 10;
    bool effect_cut_flag = false;
    std::array<int, 2> lookback_sp = {-1, -1};
    ColorRGB lookback_color = {255, 255, 0};
    int num_save_file = 9;
    std::string save_menu_name, load_menu_name, save_item_name;
    std::array<int, 3> default_text_speed = {40, 20, 10};
    std::array<int, 2> shade_distance = {1, 1};
    int max_text_pages = 17;
    int clickstr_line = 0;
    int clickstr_state = 0;
    int linepage_mode = 0;
    int chars_since_wait = 0;
    std::array<std::string, 2> clickvoice_file_name;
    std::array<std::string, 3> selectvoice_file_name;
    std::array<std::string, 7> menuselectvoice_file_name;
    int music_volume = 100, voice_volume = 100, se_volume = 100;
    std::string default_font_name;
    std::array<int, 2> ruby_font_size = {0, 0};
    std::string ruby_font_name;
    std::vector<RMenuLink> rmenu_links;
    int menu_link_num = 0;
    int menu_link_width = 0;
    std::string textgosub_label, pretextgosub_label, loadgosub_label;
    std::string version_str;

    // Built-in commands (one table row each).
    int addCommand();
    int arcCommand();
    int arithmeticCommand();  // sub, mul, div, mod
    int atoiCommand();
    int breakCommand();
    int cmpCommand();
    int dateCommand();
    int decCommand();
    int defsubCommand();
    int dimCommand();
    int effectCommand();
    int forCommand();
    int getparamCommand();
    int globalonCommand();
    int gosubCommand();
    int gotoCommand();
    int ifCommand();
    int incCommand();
    int intlimitCommand();
    int itoaCommand();
    int labellogCommand();
    int lenCommand();
    int midCommand();
    int movCommand();
    int nextCommand();
    int numaliasCommand();
    int returnCommand();
    int skipCommand();
    int soundpressplginCommand();
    int straliasCommand();
    int timeCommand();
    int trigonometryCommand();  // sin, cos, tan
    int zlaCommand();
    int zladirCommand();

    using CommandHandler = int (ScriptParser::*)();
    struct FuncLUT {
        const char* command;
        CommandHandler method;
    };
    static const FuncLUT func_lut[];

    // The effect's type, duration and image: 1, 2 or 3 as that many arguments were read.
    int readEffect(EffectLink& effect);

    // ---- Define-section configuration (ScriptParser_define.cpp)
    FontInfo sentence_font;  // the text window; its geometry is the engine's
    FontInfo menu_font;      // the system menus
    FontInfo ruby_font;      // rebuilt from the body text for every ruby

    // '#' and six hexadecimal digits as red, green, blue; anything else is a fatal parse error.
    ColorRGB readColor(const char* text);
    // -1 the window effect, -2 the command's own effect, else the first effect of that number;
    // an unknown number ends the program.
    EffectLink& getEffect(int number);
    // The number of a system call name; an unknown name is reported and gives -1.
    int getSystemCallNo(const char* name);
    // The text layouts' reset values (part of reset).
    void resetFonts();
    // Writes the file log, the label log and "kidoku.dat", each when the define section asked
    // for it (at exit and by save-all).
    void saveReadStateFiles();

    int clickstrCommand();
    int clickvoiceCommand();
    int defaultfontCommand();
    int defaultspeedCommand();
    int defineFlagCommand();    // the define-only switches without arguments
    int defineNumberCommand();  // the commands that store one number
    int filelogCommand();
    int kidokumodeCommand();
    int kidokuskipCommand();
    int linepageCommand();
    int lookbackcolorCommand();
    int lookbackspCommand();
    int menuselectcolorCommand();
    int menuselectvoiceCommand();
    int menusetwindowCommand();
    int rmenuCommand();
    int rubyoffCommand();
    int rubyonCommand();
    int savenameCommand();
    int selectcolorCommand();
    int selectvoiceCommand();
    int shadedistanceCommand();
    int textgosubCommand();  // also pretextgosub and loadgosub
    int transmodeCommand();
    int underlineCommand();
    int useescspcCommand();
    int versionstrCommand();
    int windoweffectCommand();

protected:
    // The first row of `table` named `name`, or null (the first equal name wins). Each class has
    // one table; its index is built on the first lookup.
    template <typename Table>
    static const Table* findCommand(const Table* table, std::string_view name);
    // findCommand for the token in string_buffer, whose row is kept with the token when the
    // tokenizer caches it. Each class's table has its own `level`.
    enum CommandTable : size_t { PARSER_TABLE = 0, ENGINE_TABLE = 1 };
    template <typename Table>
    const Table* findTokenCommand(const Table* table, CommandTable level);
    // Continue at an address anywhere in the script: the label and line follow it.
    void jumpToAddress(const char* address);
    // The define-only commands stop here outside the define section.
    void requireDefineMode(const char* message, const char* reason = nullptr);
    // What a text token gets when it is read: the display position and the linepage click.
    void startTextToken();
    // Skipping read text stops at a statement not read before (the engine skips; this base has
    // nothing to stop).
    virtual void stopSkippingAtUnreadStatement() {}
    // A script that never waits must still notice a quit request: both execution loops count
    // their statements down and ask this often, so a request waits a few dozen statements at most
    // (each of which may load a file); the engine looks at the display less often, by the clock.
    static constexpr int QUIT_CHECK_INTERVAL = 64;
    int statements_until_quit_check = QUIT_CHECK_INTERVAL;
    void countStatementForQuitCheck()
    {
        if (--statements_until_quit_check > 0) [[likely]]
            return;
        statements_until_quit_check = QUIT_CHECK_INTERVAL;
        endIfQuitRequested();
    }
    // Ends the game through its quit path when a quit was requested; the engine knows the
    // signals, this base has none.
    virtual void endIfQuitRequested() {}
    // A line end was executed: the next text starts a fresh line of the label.
    void countLineEnd()
    {
        string_buffer_offset = 0;
        ++current_line;
    }
    // The byte of the current token at string_buffer_offset (0 outside it: a negative offset turns
    // into a large one).
    char tokenCharAtOffset() const
    {
        const std::string& token = script_h.string_buffer;
        return static_cast<size_t>(string_buffer_offset) < token.size() ? token[static_cast<size_t>(string_buffer_offset)] : '\0';
    }
    // The key table for the readers, or null.
    const KeyTable* keyTable() const { return key_table ? &*key_table : nullptr; }
    // The label argument's name without its '*'.
    std::string readLabelName();
    void setStringVariable(const VariableInfo& info, const std::string& text);
    // What add does to a string variable; its decoded form calls the same.
    void appendStringVariable(const VariableInfo& info, const std::string& text);

private:
    template <typename Operand>
    void applyToVariable(int op, Operand operand);
    // The operator of sub, mul, div and mod; OP_INVALID for other names.
    static int arithmeticOperation(std::string_view command);
    void decodeStatement(ScriptHandler::CachedToken& token);
    bool decodeArguments(ScriptHandler::DecodedStatement& statement, const char* arguments);
    bool decodeStringStatement(ScriptHandler::DecodedStatement& statement, const ScriptHandler::CachedArgument& variable,
                               int kind);
    bool decodeStringCondition(ScriptHandler::DecodedStatement& statement, const char* arguments);
    // Skips to `skip_to` as a condition that fails does; true when that ends the label.
    bool skipRestOfLine(const char* skip_to);
    bool evaluateCondition(bool negate);
    bool evaluateComparison();
    NestInfo& requireNest(int nest_mode, const char* message);
};

// The variable just read becomes (its value op operand); the operand is read after the variable
// is set aside, since reading it overwrites current_variable.
template <typename Operand>
void ScriptParser::applyToVariable(int op, Operand operand)
{
    script_h.pushVariable();
    int value = script_h.getIntVariable(script_h.pushed_variable);
    int argument = operand();
    script_h.setInt(script_h.pushed_variable, script_h.calcArithmetic(value, op, argument));
}

// The rows of a command table by name, in an open-addressing hash table built once: a token's
// name costs a cheap hash and, mostly, one comparison. Rows are inserted in table order and a name
// already present is not inserted again, so the first equal name wins.
template <typename Table>
class CommandIndex {
public:
    explicit CommandIndex(const Table* table)
    {
        for (const Table* row = table; row->method; ++row) {
            std::string_view name = row->command;
            Slot* slot = &slots_[hash(name) & MASK];
            while (slot->row && !sameName(slot->name, name))
                slot = next(slot);
            if (!slot->row)
                *slot = Slot{row, name};
        }
    }

    const Table* find(std::string_view name) const
    {
        for (const Slot* slot = &slots_[hash(name) & MASK]; slot->row; slot = next(slot))
            if (sameName(slot->name, name))
                return slot->row;
        return nullptr;
    }

private:
    struct Slot {
        const Table* row = nullptr;
        std::string_view name;
    };
    // A power of two well above the largest table, so probe runs stay short.
    static constexpr size_t SIZE = 1024;
    static constexpr size_t MASK = SIZE - 1;

    // The first and last bytes and the length tell the names of a table well enough apart, and
    // cost no loop.
    static size_t hash(std::string_view name)
    {
        if (name.empty())
            return 0;
        size_t first = static_cast<unsigned char>(name.front()), last = static_cast<unsigned char>(name.back());
        return first * 31 + last * 7 + name.size() * 131;
    }
    // Command names are a few bytes: a plain loop, where a library comparison costs a call.
    static bool sameName(std::string_view a, std::string_view b)
    {
        if (a.size() != b.size())
            return false;
        for (size_t i = 0; i < a.size(); ++i)
            if (a[i] != b[i])
                return false;
        return true;
    }
    Slot* next(Slot* slot) { return slot == &slots_[MASK] ? &slots_[0] : slot + 1; }
    const Slot* next(const Slot* slot) const { return slot == &slots_[MASK] ? &slots_[0] : slot + 1; }

    std::array<Slot, SIZE> slots_{};
};

template <typename Table>
const Table* ScriptParser::findCommand(const Table* table, std::string_view name)
{
    static const CommandIndex<Table> index(table);
    return index.find(name);
}

template <typename Table>
const Table* ScriptParser::findTokenCommand(const Table* table, CommandTable level)
{
    int* kept = script_h.tokenCommandRow(level);
    if (kept && *kept != ScriptHandler::UNRESOLVED_ROW)
        return *kept == ScriptHandler::NO_ROW ? nullptr : table + *kept;
    const Table* row = findCommand(table, script_h.string_buffer);
    if (kept)
        *kept = row ? static_cast<int>(row - table) : ScriptHandler::NO_ROW;
    return row;
}
