// The script checker: the script store loads and indexes the script, the tokenizer reads each
// statement's command name, the two command tables say which names exist, and the resource reader
// the script would open says which files exist. Nothing of the script is run.
#include "tools/check/ScriptCheck.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "archive/ArchiveCommands.h"
#include "archive/DirectReader.h"
#include "archive/SarReader.h"
#include "archive/ZlaReader.h"
#include "engine/StartupHints.h"
#include "engine/TovraneLabel.h"
#include "script/KeyTable.h"
#include "script/ScriptChars.h"
#include "script/ScriptHandler.h"
#include "text/Encoding.h"

namespace {

// The commands whose handlers end the game with a parse error after `game`.
const char* const define_only_commands[] = {
    "automode", "clickvoice", "defaultfont", "defaultspeed", "dim", "effect", "effectblank", "effectcut",
    "filelog", "globalon", "intlimit", "labellog", "linepage", "linepage2", "loadgosub", "lookbacksp",
    "maxkaisoupage", "menuselectvoice", "mode_ext", "mode_saya", "numalias", "pretextgosub", "roff",
    "selectvoice", "shadedistance", "soundpressplgin", "spi", "stralias", "textgosub", "transmode",
    "underline", "useescspc", "usewheel", "windowback", "zenkakko", "zladir",
};

// Argument counts the handlers accept; `pairs` asks for an even count.
struct Arity {
    const char* command;
    int least;
    int most;  // -1: no limit
    bool pairs = false;
};

const Arity arities[] = {
    {"goto", 1, 1},  {"gosub", 1, 1},     {"jumpf", 0, 0},     {"jumpb", 0, 0},     {"trap", 1, 1},
    {"inc", 1, 1},   {"dec", 1, 1},       {"mov", 2, 2},       {"add", 2, 2},       {"sub", 2, 2},
    {"mul", 2, 2},   {"div", 2, 2},       {"mod", 2, 2},       {"mov3", 4, 4},      {"mov4", 5, 5},
    {"mov5", 6, 6},  {"mov6", 7, 7},      {"mov7", 8, 8},      {"mov8", 9, 9},      {"mov9", 10, 10},
    {"mov10", 11, 11}, {"wait", 1, 1},    {"delay", 1, 1},     {"game", 0, 0},      {"end", 0, 0},
    {"textgosub", 1, 1}, {"pretextgosub", 1, 1}, {"loadgosub", 1, 1}, {"defsub", 1, 1},
    {"select", 2, -1, true}, {"csel", 2, -1, true}, {"selgosub", 2, -1, true},
    {"skip", 1, 1},  {"rnd", 2, 2},       {"itoa", 2, 2},      {"len", 2, 2},       {"mid", 4, 4},
    {"cmp", 3, 3},   {"btn", 7, 7},       {"lsp", 4, 5},       {"lsph", 4, 5},      {"csp", 1, 1},
    {"msp", 3, 4},   {"vsp", 2, 2},       {"dwave", 2, 2},     {"play", 1, 1},      {"mp3", 1, 1},
    {"bgmonce", 1, 1}, {"btndef", 1, 1},
    // A picture command with its effect arguments: the effect, then its duration and mask.
    {"bg", 1, 4},    {"ld", 2, 5},        {"cl", 1, 4},        {"print", 0, 3},
};

// Commands whose file names are written or only asked about, not read from the game.
const char* const non_resource_commands[] = {"savescreenshot", "savescreenshot2", "fileexist"};

// The extensions of the files a script names: pictures, sounds and archives.
const char* const resource_extensions[] = {"BMP", "JPG", "JPEG", "PNG", "GIF", "SPB", "WAV", "OGG",
                                           "MP3", "MID", "MIDI", "NBZ", "SAR", "ZLA"};

const Encoding& encoding()
{
    static const Encoding& build = buildEncoding();
    return build;
}

bool isLead(char c)
{
    return encoding().isLeadByte(static_cast<unsigned char>(c));
}

template <typename Row>
std::unordered_set<std::string_view> namesOf(const Row* table)
{
    std::unordered_set<std::string_view> names;
    for (const Row* row = table; row->method; ++row)
        names.insert(row->command);
    return names;
}

const std::unordered_set<std::string_view>& tableCommands()
{
    static const std::unordered_set<std::string_view> names = [] {
        std::unordered_set<std::string_view> all = namesOf(ScriptParser::func_lut);
        all.merge(namesOf(TovraneLabel::func_lut));
        return all;
    }();
    return names;
}

bool readsResources(std::string_view name)
{
    return std::none_of(std::begin(non_resource_commands), std::end(non_resource_commands),
                        [&](const char* command) { return name == command; });
}

const Arity* arityOf(std::string_view name)
{
    for (const Arity& arity : arities)
        if (name == arity.command)
            return &arity;
    return nullptr;
}

// The sound shorthands the engine plays without a table row: v12 and dv12.
bool isSoundShorthand(std::string_view name)
{
    for (std::string_view prefix : {"dv", "v"}) {
        if (name.size() > prefix.size() && name.starts_with(prefix) &&
            std::all_of(name.begin() + prefix.size(), name.end(), isDigit))
            return true;
    }
    return false;
}

std::string upperName(std::string_view name)
{
    std::string upper;
    for (char c : name)
        upper += c == '/' ? '\\' : toUpperAscii(c);
    return upper;
}

bool hasResourceExtension(std::string_view name)
{
    const std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos)
        return false;
    const std::string extension = upperName(name.substr(dot + 1));
    return std::any_of(std::begin(resource_extensions), std::end(resource_extensions),
                       [&](const char* known) { return extension == known; });
}

std::string_view trimmed(std::string_view text)
{
    while (!text.empty() && isBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

// The label name an argument "*name" refers to, lower-cased; empty when it is no label literal.
std::string labelReference(std::string_view argument)
{
    if (argument.empty() || argument.front() != '*')
        return {};
    std::string name;
    appendName(skipBlanks(argument.data() + 1), name);
    return name;
}

// The text of a quoted literal argument; none for anything else (variables, expressions).
std::optional<std::string_view> quotedLiteral(std::string_view argument)
{
    if (argument.size() < 2 || argument.front() != '"' || argument.back() != '"')
        return std::nullopt;
    const std::string_view inner = argument.substr(1, argument.size() - 2);
    if (inner.find('"') != std::string_view::npos)
        return std::nullopt;
    return inner;
}

// The file an image name with a tag (":a;file.bmp", ":c/2,0,3;file.bmp") loads; empty for a tag
// without its ';', which is left to the player rather than guessed.
std::string_view fileOfImageName(std::string_view name)
{
    if (!name.empty() && name.front() == ':') {
        const std::size_t semicolon = name.find(';');
        return semicolon == std::string_view::npos ? std::string_view() : name.substr(semicolon + 1);
    }
    return name;
}

// Whether a two-byte character of this program's encoding may have these bytes.
bool validTrail(unsigned char lead, unsigned char trail)
{
    switch (encoding().kind) {
    case EncodingKind::ShiftJis:
        return (lead <= 0xFC) && ((trail >= 0x40 && trail <= 0x7E) || (trail >= 0x80 && trail <= 0xFC));
    case EncodingKind::Korean:
        return lead >= 0xA1 && lead <= 0xFE && trail >= 0xA1 && trail <= 0xFE;
    default:
        return true;
    }
}

// Text of another encoding: a quarter or more of its two-byte characters are no characters here.
bool looksLikeOtherEncoding(std::string_view bytes)
{
    if (encoding().isOneByte())
        return false;
    std::size_t pairs = 0, invalid = 0;
    for (std::size_t i = 0; i + 1 < bytes.size(); ++i) {
        if (!isLead(bytes[i]))
            continue;
        ++pairs;
        if (!validTrail(static_cast<unsigned char>(bytes[i]), static_cast<unsigned char>(bytes[i + 1])))
            ++invalid;
        ++i;
    }
    return pairs >= 4 && invalid * 4 >= pairs;
}

// A line of words that ends as text does (a click wait, a page wait or a stop), such as an English
// sentence written without backquotes.
bool looksLikeProse(const char* position)
{
    const char* end = std::strchr(position, '\n');
    std::string_view line = trimmed(std::string_view(position, end ? static_cast<std::size_t>(end - position) : std::strlen(position)));
    if (line.empty() || std::string_view("@\\.!?\"'").find(line.back()) == std::string_view::npos)
        return false;
    for (std::size_t i = 1; i + 1 < line.size(); ++i)
        if (isBlank(line[i]) && isAlpha(line[i + 1]) && isAlpha(line[i - 1]))
            return true;
    return false;
}

struct Argument {
    std::string_view text;
    std::size_t line;  // 0-based over the whole script
};

// One command with its arguments, as the handler would read them.
struct Statement {
    std::string name;  // lower case, without a leading '_'
    std::vector<Argument> arguments;
    std::size_t line = 0;
    const char* position = nullptr;
};

class Checker {
public:
    Checker(std::string directory, std::optional<std::string> key_exe)
        : game_directory(std::move(directory)), key_exe_file(std::move(key_exe))
    {
    }
    CheckReport run();

private:
    bool load();
    void indexLines();
    void checkFileEncodings();
    void checkLabels();
    void walk(bool collecting);
    const char* walkLine(const char* p, std::size_t& line, bool collecting);
    const char* readStatement(const char* p, std::size_t& line, Statement& statement);
    const char* checkCondition(const char* p, std::size_t& line, bool collecting);
    void checkStatement(const Statement& statement);
    void collectStatement(const Statement& statement);
    void checkText(const char* begin, const char* end, std::size_t line);
    void checkResource(const Argument& argument, std::string_view name);
    void openResources();
    void endLabel();

    void report(std::size_t line, bool error, std::string message);
    std::size_t lineOf(const char* position) const;
    bool labelExists(const std::string& name) const { return labels.count(name) != 0; }

    std::string game_directory;
    std::optional<std::string> key_exe_file;
    std::unique_ptr<ScriptHandler> script = std::make_unique<ScriptHandler>();
    CheckReport result;

    std::vector<std::string> file_names;
    std::vector<std::size_t> file_end_offsets;  // buffer offset after each file
    std::vector<std::size_t> file_first_lines;  // global line where each file begins
    std::vector<std::size_t> line_starts;
    std::unordered_map<std::string, std::size_t> labels;  // name to the line of its first definition
    std::vector<std::size_t> label_lines;                  // the line of each label, in index order
    std::vector<std::string> label_names;

    // What the first pass gathers.
    std::unordered_set<std::string> user_commands;
    std::unordered_set<std::string> aliases;
    std::unordered_set<std::string> define_section_targets;  // labels named before `game`
    const char* game_position = nullptr;
    std::vector<std::string> sar_archives;
    int zla_type = ARCHIVE_TYPE_NONE;
    std::string zla_directory;
    std::unique_ptr<BaseReader> reader;

    // The label being walked.
    std::string label_name;
    bool label_after_game = false;
    std::vector<std::size_t> for_lines;
    std::vector<std::size_t> next_lines;
    bool in_define_section = false;
};

void Checker::report(std::size_t line, bool error, std::string message)
{
    const std::size_t file = static_cast<std::size_t>(
        std::upper_bound(file_first_lines.begin(), file_first_lines.end(), line) - file_first_lines.begin() - 1);
    result.findings.push_back({file_names[file], static_cast<int>(line - file_first_lines[file]) + 1, error,
                               std::move(message)});
}

std::size_t Checker::lineOf(const char* position) const
{
    const std::size_t offset = static_cast<std::size_t>(position - script->script_buffer.data());
    return static_cast<std::size_t>(std::upper_bound(line_starts.begin(), line_starts.end(), offset) -
                                    line_starts.begin() - 1);
}

bool Checker::load()
{
    if (key_exe_file) {
        std::array<unsigned char, 256> table;
        if (createKeyTable(key_exe_file->c_str(), table) != KeyTableStatus::Found) {
            result.unreadable_reason = "no key table in " + *key_exe_file;
            return false;
        }
        script->setKeyTable(table.data());
    }
    const std::vector<ScriptFile> files = findScriptFiles(game_directory);
    if (files.empty()) {
        result.unreadable_reason = "no script (0.txt, 00.txt, kavomain.dat, kavo_sec.dat or kavomain.___) in " +
                                   (game_directory.empty() ? std::string(".") : game_directory);
        return false;
    }
    if (files.front().encoding == SCRIPT_KEY_TABLE && !script->key_table_flag) {
        result.unreadable_reason = files.front().path + " is scrambled with a key table: give the game's program with --key-exe FILE";
        return false;
    }
    ScriptBytes bytes;
    for (const ScriptFile& file : files) {
        FileHandle opened = openRegularFile(file.path).file;
        if (!opened) {
            result.unreadable_reason = "cannot read " + file.path;
            return false;
        }
        script->readScriptSub(opened.get(), bytes, file.encoding);
        file_names.push_back(file.path);
        file_end_offsets.push_back(bytes.size());
    }
    script->installScript(std::move(bytes));
    return true;
}

void Checker::indexLines()
{
    const char* buffer = script->script_buffer.data();
    const std::size_t length = static_cast<std::size_t>(script->script_buffer_length);
    line_starts.reserve(length / 32 + 2);
    line_starts.push_back(0);
    for (const char* p = buffer; (p = static_cast<const char*>(std::memchr(p, '\n', length - (p - buffer)))); ++p)
        line_starts.push_back(static_cast<std::size_t>(p - buffer) + 1);
    std::size_t start = 0;
    for (std::size_t end : file_end_offsets) {
        file_first_lines.push_back(lineOf(buffer + start));
        start = end;
    }
}

void Checker::checkFileEncodings()
{
    std::size_t start = 0;
    for (std::size_t i = 0; i < file_end_offsets.size(); ++i) {
        const std::string_view bytes(script->script_buffer.data() + start, file_end_offsets[i] - start);
        start = file_end_offsets[i];
        if (std::string warning = utf8ScriptWarning(bytes); !warning.empty())
            report(file_first_lines[i], false, warning);
        else if (looksLikeOtherEncoding(bytes))
            report(file_first_lines[i], false,
                   std::string("the file does not look like ") + encodingOfProgram() + " text, which " +
                       encoding().program_name + " reads");
    }
}

void Checker::checkLabels()
{
    for (int i = 0; i < script->num_of_labels; ++i) {
        const LabelInfo label = script->labelAt(i);
        const std::size_t line = lineOf(label.label_header);
        label_lines.push_back(line);
        label_names.push_back(label.name);
        auto [first, inserted] = labels.try_emplace(label.name, line);
        if (!inserted) {
            const std::size_t file = static_cast<std::size_t>(
                std::upper_bound(file_first_lines.begin(), file_first_lines.end(), first->second) -
                file_first_lines.begin() - 1);
            report(line, true, "label *" + label.name + " is defined twice (first at " + file_names[file] + ":" +
                                   std::to_string(first->second - file_first_lines[file] + 1) + ")");
        }
    }
    for (const char* needed : {"define", "start"})
        if (!labelExists(needed))
            report(0, true, std::string("no label *") + needed + ": the game starts there");
}

// The arguments up to the statement's end (':', a comment or the line end); a line that ends
// with a comma goes on on the next one.
const char* Checker::readStatement(const char* p, std::size_t& line, Statement& statement)
{
    for (;;) {
        p = skipBlanks(p);
        if (*p == '\n' || *p == '\0' || *p == ':' || *p == ';')
            return p;
        const char* begin = p;
        int depth = 0;
        while (*p != '\0' && *p != '\n') {
            if (isLead(*p) && p[1] != '\n' && p[1] != '\0') {
                p += 2;
                continue;
            }
            if (*p == '"') {
                const char* close = p + 1;
                while (*close != '"' && *close != '\n' && *close != '\0')
                    close += isLead(*close) && close[1] != '\n' && close[1] != '\0' ? 2 : 1;
                p = *close == '"' ? close + 1 : close;
                continue;
            }
            if (*p == '(' || *p == '[')
                ++depth;
            else if ((*p == ')' || *p == ']') && depth > 0)
                --depth;
            else if (depth == 0 && (*p == ',' || *p == ':' || *p == ';'))
                break;
            ++p;
        }
        statement.arguments.push_back({trimmed(std::string_view(begin, static_cast<std::size_t>(p - begin))), line});
        if (*p != ',')
            return p;
        p = skipBlanks(p + 1);
        if (*p == '\n') {
            ++line;
            ++p;
        }
    }
}

// Skips the condition of if/notif (checking the labels and files it names) and returns where the
// command it guards begins.
const char* Checker::checkCondition(const char* p, std::size_t& line, bool collecting)
{
    for (;;) {
        p = skipBlanks(p);
        if (*p == '\n' || *p == '\0' || *p == ':' || *p == ';')
            return p;
        if (*p == '"') {
            const char* begin = p;
            ++p;
            while (*p != '"' && *p != '\n' && *p != '\0')
                p += isLead(*p) && p[1] != '\n' && p[1] != '\0' ? 2 : 1;
            if (*p == '"')
                ++p;
            if (!collecting)
                if (std::optional<std::string_view> text = quotedLiteral(std::string_view(begin, p - begin)))
                    checkResource({std::string_view(begin, p - begin), line}, *text);
            continue;
        }
        if (*p == '*') {
            const char* begin = p;
            ++p;
            p = skipBlanks(p);
            while (isNameChar(*p))
                ++p;
            const std::string name = labelReference(std::string_view(begin, p - begin));
            if (!collecting && !name.empty() && !labelExists(name))
                report(line, true, "label *" + name + " does not exist");
            continue;
        }
        if (isNameStart(*p)) {
            std::string word;
            const char* after = appendName(p, word);
            // Operators and aliases belong to the condition; any other name is the command.
            if (word == "fchk" || word == "lchk" || word == "mod" || aliases.count(word)) {
                p = after;
                continue;
            }
            return p;
        }
        if ((*p == '%' || *p == '$' || *p == '?') && isNameStart(p[1])) {
            // A variable named by an alias: the name is part of the operand.
            ++p;
            while (isNameChar(*p))
                ++p;
            continue;
        }
        ++p;
    }
}

void Checker::checkResource(const Argument& argument, std::string_view name)
{
    const std::string_view file = fileOfImageName(name);
    if (file.empty() || file.front() == '*' || !hasResourceExtension(file))
        return;
    if (reader->getFileLength(std::string(file)) == 0)
        report(argument.line, false, "no file or archive entry \"" + std::string(file) + "\" in the game");
}

void Checker::collectStatement(const Statement& statement)
{
    const std::string& name = statement.name;
    const std::string_view first = statement.arguments.empty() ? std::string_view() : statement.arguments[0].text;
    if (name == "defsub" && !first.empty()) {
        std::string command;
        appendName(first.data(), command);
        user_commands.insert(command);
    } else if ((name == "numalias" || name == "stralias") && !first.empty()) {
        std::string alias;
        appendName(first.data(), alias);
        aliases.insert(alias);
    } else if (name == "arc" && !first.empty()) {
        if (std::optional<std::string_view> text = quotedLiteral(first))
            sar_archives.emplace_back(text->substr(0, text->find('|')));
    } else if (name == "zla" || name == "zl2" || name == "zl3" || name == "sar") {
        zla_type = zlaArchiveType(name);
    } else if (name == "zladir" && !first.empty()) {
        if (std::optional<std::string_view> text = quotedLiteral(first))
            zla_directory = zlaDirectoryFrom(*text);
    } else if (name == "game" && !game_position) {
        game_position = statement.position;
    }
    if (in_define_section && !game_position)
        for (const Argument& argument : statement.arguments)
            if (std::string label = labelReference(argument.text); !label.empty())
                define_section_targets.insert(label);
}

void Checker::checkStatement(const Statement& statement)
{
    const std::string& name = statement.name;
    const std::size_t line = statement.line;
    const bool known = tableCommands().count(name) || user_commands.count(name) || isSoundShorthand(name);
    if (!known) {
        // In the one-byte program a sentence without backquotes reads as a command.
        if (encoding().isOneByte() && looksLikeProse(statement.position))
            report(line, false, "this line looks like text, but without backquotes it is read as a command (\"" +
                                    name + "\") and its spaces vanish; write it between ` and `");
        else
            report(line, true, "unknown command " + name);
        return;
    }
    if (const Arity* arity = arityOf(name)) {
        const int count = static_cast<int>(statement.arguments.size());
        if (count < arity->least || (arity->most >= 0 && count > arity->most) || (arity->pairs && count % 2 != 0)) {
            const std::string least = std::to_string(arity->least);
            const std::string expected = arity->pairs                     ? "pairs of text and label arguments"
                                         : arity->most < 0                ? least + " or more arguments"
                                         : arity->least == arity->most    ? least + (arity->least == 1 ? " argument" : " arguments")
                                         : arity->most == arity->least + 1 ? least + " or " + std::to_string(arity->most) + " arguments"
                                                                           : least + " to " + std::to_string(arity->most) + " arguments";
            report(line, true, name + " takes " + expected + ", not " + std::to_string(count));
        }
    }
    if (label_after_game && isDefineOnlyCommand(name) && !user_commands.count(name))
        report(line, true, name + " is allowed only in the define section, before game");
    if (name == "defsub" && !statement.arguments.empty()) {
        std::string label;
        appendName(statement.arguments[0].text.data(), label);
        if (!labelExists(label))
            report(line, true, "defsub " + label + ": no label *" + label + " for it to run");
    }
    if (name == "jumpf" && !std::memchr(statement.position, '~',
                                        static_cast<std::size_t>(script->script_buffer.data() +
                                                                 script->script_buffer_length - statement.position)))
        report(line, true, "jumpf has no ~ after it to jump to");
    if (name == "jumpb" && !memrchr(script->script_buffer.data(), '~',
                                    static_cast<std::size_t>(statement.position - script->script_buffer.data())))
        report(line, true, "jumpb has no ~ before it to jump back to");
    if (name == "for")
        for_lines.push_back(line);
    if (name == "next")
        next_lines.push_back(line);

    for (const Argument& argument : statement.arguments) {
        if (std::string label = labelReference(argument.text); !label.empty() && !labelExists(label))
            report(argument.line, true, name + ": label *" + label + " does not exist");
        if (std::optional<std::string_view> text = quotedLiteral(argument.text); text && readsResources(name))
            checkResource(argument, name == "arc" ? text->substr(0, text->find('|')) : *text);
    }
}

// Text up to the line end (or a backquote where it ends text): what the tokenizer would do to it.
void Checker::checkText(const char* begin, const char* end, std::size_t line)
{
    const std::string_view text(begin, static_cast<std::size_t>(end - begin));
    if (encoding().isOneByte()) {
        const std::string_view body = trimmed(text);
        if (body.find(' ') != std::string_view::npos || body.find('\t') != std::string_view::npos)
            report(line, false, "text without backquotes loses its spaces; write it between ` and `");
        return;
    }
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (isLead(text[i])) {
            ++i;
            continue;
        }
        const char c = text[i];
        const char after = i + 1 < text.size() ? text[i + 1] : '\0';
        const bool command_mark = (c == '?' && !isDigit(after)) ||
                                  (c == '!' && after != 's' && after != 'w' && after != 'd') || c == ',';
        if (command_mark) {
            report(line, false, std::string("a half-width ") + c +
                                    " inside text is read as a command character; use the full-width one");
            return;
        }
    }
}

void Checker::endLabel()
{
    if (!for_lines.empty() && next_lines.empty())
        report(for_lines.front(), true, "for without next in label *" + label_name);
    if (!next_lines.empty() && for_lines.empty())
        report(next_lines.front(), true, "next without for in label *" + label_name);
    for_lines.clear();
    next_lines.clear();
}

// Walks one line's statements from p and returns the start of the next line.
const char* Checker::walkLine(const char* p, std::size_t& line, bool collecting)
{
    for (;;) {
        p = skipBlanks(p);
        const char c = *p;
        const char* const script_end = script->script_buffer.data() + script->script_buffer_length;
        if (c == '\0') {
            if (p >= script_end)
                return p;
            ++p;  // a stray NUL inside the script, which the tokenizer skips too
            continue;
        }
        if (c == '\n')
            return p + 1;
        if (c == ';') {
            const char* end = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(script_end - p)));
            return end ? end + 1 : script_end;
        }
        if (c == ':' || c == '~') {
            ++p;
            continue;
        }
        if (c == '*') {
            script->setCurrent(p);
            script->readToken();
            p = script->getNext();
            continue;
        }
        if (c == '`' && encoding().backquote_text) {
            const char* close = p + 1;
            while (*close != '`' && *close != '\n' && *close != '\0')
                ++close;
            p = *close == '`' ? close + 1 : close;
            continue;
        }
        if (!isNameStart(c)) {
            const char* end = p;
            while (*end != '\n' && *end != '\0' && !(encoding().backquote_text && *end == '`'))
                end += isLead(*end) && end[1] != '\n' && end[1] != '\0' ? 2 : 1;
            if (!collecting)
                checkText(p, end, line);
            p = end;
            continue;
        }
        Statement statement;
        statement.position = p;
        statement.line = line;
        script->setCurrent(p);
        script->readToken();
        statement.name = script->string_buffer;
        if (!statement.name.empty() && statement.name.front() == '_')
            statement.name.erase(0, 1);
        p = script->getNext();
        if (statement.name == "if" || statement.name == "notif") {
            p = checkCondition(p, line, collecting);
            continue;
        }
        p = readStatement(p, line, statement);
        if (collecting)
            collectStatement(statement);
        else
            checkStatement(statement);
    }
}

void Checker::walk(bool collecting)
{
    if (script->num_of_labels == 0)
        return;
    std::size_t line = label_lines.front();
    const char* p = script->script_buffer.data() + line_starts[line];
    std::size_t next_label = 0;
    const char* const end = script->script_buffer.data() + script->script_buffer_length;
    in_define_section = false;
    while (p < end) {
        // A label line starts a label: its own for/next bookkeeping and its place before or after game.
        if (next_label < label_lines.size() && label_lines[next_label] == line) {
            if (!collecting && next_label > 0)
                endLabel();
            label_name = label_names[next_label];
            in_define_section = label_name == "define" || (in_define_section && !game_position);
            label_after_game = game_position && p > game_position && !define_section_targets.count(label_name);
            while (next_label < label_lines.size() && label_lines[next_label] == line)
                ++next_label;
        }
        const char* line_start = p;
        p = walkLine(p, line, collecting);
        // What follows `game` in the define label itself comes after it too.
        if (game_position && line_start <= game_position && p > game_position)
            label_after_game = true;
        ++line;
    }
    if (!collecting)
        endLabel();
}

void Checker::openResources()
{
    auto exists = [&](const std::string& name) {
        return resolveIgnoringCase(game_directory, name).has_value();
    };
    if (zla_type != ARCHIVE_TYPE_NONE) {
        auto zla = std::make_unique<ZlaReader>(game_directory, script->key_table_flag ? &script->key_table : nullptr);
        if (exists("arc.sar") || exists(zla_directory + "arc." + zla->extension))
            zla->open(zla_directory, zla_type);
        else
            report(0, false, "the script opens the archive " + zla_directory + "arc." + zla->extension +
                                 ", which the game does not hold");
        reader = std::move(zla);
        return;
    }
    if (!sar_archives.empty()) {
        auto sar = std::make_unique<SarReader>(game_directory, script->key_table_flag ? &script->key_table : nullptr);
        for (const std::string& name : sar_archives)
            if (exists(name))
                sar->open(name);
        reader = std::move(sar);
        return;
    }
    reader = std::make_unique<DirectReader>(game_directory, script->key_table_flag ? &script->key_table : nullptr);
}

CheckReport Checker::run()
{
    if (!load()) {
        result.unreadable = true;
        return std::move(result);
    }
    indexLines();
    checkFileEncodings();
    checkLabels();
    walk(true);
    openResources();
    walk(false);
    std::stable_sort(result.findings.begin(), result.findings.end(), [&](const CheckFinding& a, const CheckFinding& b) {
        const auto order = [&](const CheckFinding& f) {
            return std::find(file_names.begin(), file_names.end(), f.file) - file_names.begin();
        };
        return order(a) != order(b) ? order(a) < order(b) : a.line < b.line;
    });
    return std::move(result);
}

}  // namespace

bool isDefineOnlyCommand(std::string_view name)
{
    return std::any_of(std::begin(define_only_commands), std::end(define_only_commands),
                       [&](const char* command) { return name == command; });
}

int CheckReport::errors() const
{
    return static_cast<int>(std::count_if(findings.begin(), findings.end(), [](const CheckFinding& f) { return f.error; }));
}

int CheckReport::warnings() const
{
    return static_cast<int>(findings.size()) - errors();
}

CheckReport checkGame(const std::string& game_directory, const std::optional<std::string>& key_exe)
{
    return Checker(game_directory, key_exe).run();
}

int printCheckReport(const CheckReport& report)
{
    if (report.unreadable) {
        std::printf("error: %s\n", report.unreadable_reason.c_str());
        std::printf("1 error, 0 warnings\n");
        return 2;
    }
    for (const CheckFinding& finding : report.findings)
        std::printf("%s:%d: %s: %s\n", finding.file.c_str(), finding.line, finding.error ? "error" : "warning",
                    finding.message.c_str());
    const int errors = report.errors();
    const int warnings = report.warnings();
    std::printf("%d error%s, %d warning%s\n", errors, errors == 1 ? "" : "s", warnings, warnings == 1 ? "" : "s");
    return errors > 0 ? 1 : 0;
}
