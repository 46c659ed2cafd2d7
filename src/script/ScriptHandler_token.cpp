// The tokenizer of the script store: command names, labels, comments, one-character tokens and
// text with the build's character rules, the textgosub cut points and the click-character checks.
#include <cstring>

#include "script/ScriptChars.h"
#include "script/ScriptHandler.h"
#include "text/Encoding.h"

namespace {

// What the first character of a token makes of it.
enum class TokenStart : unsigned char { Stray, Comment, Text, Name, Label, OneChar, OneByteText, End };

// Text starts with digits, every byte with the top bit set and a few marks; the backquote starts
// one-byte text where the build has it, and ordinary text elsewhere.
std::array<TokenStart, 256> makeTokenStarts(const Encoding& encoding)
{
    std::array<TokenStart, 256> starts{};
    for (int c = 0; c < 256; ++c)
        if (isNameStart(static_cast<char>(c))) starts[c] = TokenStart::Name;
    for (int c = '0'; c <= '9'; ++c) starts[c] = TokenStart::Text;
    for (int c = 0x80; c <= 0xFF; ++c) starts[c] = TokenStart::Text;
    for (unsigned char c : std::string_view("\\@%/$?([!,#\"")) starts[c] = TokenStart::Text;
    starts['`'] = encoding.backquote_text ? TokenStart::OneByteText : TokenStart::Text;
    starts[';'] = TokenStart::Comment;
    starts['*'] = TokenStart::Label;
    for (unsigned char c : std::string_view("\n~:")) starts[c] = TokenStart::OneChar;
    starts['\0'] = TokenStart::End;
    return starts;
}

const Encoding& encoding()
{
    static const Encoding& build = buildEncoding();
    return build;
}

inline TokenStart tokenStart(char c)
{
    static const std::array<TokenStart, 256> starts = makeTokenStarts(encoding());
    return starts[static_cast<unsigned char>(c)];
}

bool isLead(char c) { return encoding().isLeadByte(static_cast<unsigned char>(c)); }

}  // namespace

// readToken for a token not kept from before: read from the script, and kept when it may be.
const char* ScriptHandler::readFreshToken()
{
    current_token = nullptr;
    end_status = END_NONE;
    const char* first = skipBlanks(current_script);
    const char* buf = first;
    markAsKidoku(buf);
    string_buffer.clear();

    // Command names and line ends are most tokens: they are read here, the rest by readOtherToken.
    bool keep = isInScript(current_script);
    bool one_char = false;
    for (;;) {
        switch (tokenStart(*buf)) {
        case TokenStart::Name:
            buf = appendName(buf, string_buffer);
            break;
        case TokenStart::OneChar:
            addStringBuffer(*buf);
            markAsKidoku(buf++);
            one_char = true;
            break;
        case TokenStart::Label:
            next_script = buf;
            return readLabel();
        default:
            keep = false;
            if (!readOtherToken(buf)) continue;
            break;
        }
        break;
    }
    next_script = checkComma(buf);
    if (keep)
        keepToken(first, one_char);
    return string_buffer.c_str();
}

void ScriptHandler::keepToken(const char* first, bool one_char)
{
    CachedToken& slot = token_cache[cacheIndex(current_script)];
    slot.start = current_script;
    slot.first = first;
    slot.next = next_script;
    slot.end_status = end_status;
    slot.one_char = one_char;
    slot.text.assign(string_buffer);
    slot.head = string_buffer.c_str()[0];
    slot.command_rows.fill(UNRESOLVED_ROW);
    slot.statement = {};
    current_token = &slot;
}

void ScriptHandler::emptyReaderCaches()
{
    for (CachedToken& token : token_cache) token.start = nullptr;
    for (CachedArgument& argument : int_cache) argument.start = nullptr;
    for (CachedArgument& argument : variable_cache) argument.start = nullptr;
    for (CachedString& argument : string_cache) argument.start = nullptr;
    current_token = nullptr;
}

// Text, comments and the end of the text; false when a stray byte was skipped instead, and the
// token starts at the next one.
bool ScriptHandler::readOtherToken(const char*& buf)
{
    switch (tokenStart(*buf)) {
    case TokenStart::Text:
        buf = readTextToken(buf);
        return true;
    case TokenStart::Comment: {
        // A comment runs to its line end, which stays as the next token.
        const char* end = scriptEnd(buf);
        const char* line_end = static_cast<const char*>(memchr(buf, '\n', end - buf));
        string_buffer.append(buf, line_end ? line_end + 1 : end);
        buf = line_end ? line_end : end;
        return true;
    }
    case TokenStart::OneByteText:
        buf = readOneByteText(buf);
        return true;
    case TokenStart::End:
        // A NUL inside the script is skipped like any stray byte; only the final one ends it.
        if (!isInScript(buf)) return true;
        [[fallthrough]];
    default:
        printf("readToken: skip unknown heading character %c (%x)\n", *buf, static_cast<unsigned char>(*buf));
        ++buf;
        return false;
    }
}

const char* ScriptHandler::checkComma(const char* buf)
{
    buf = skipBlanks(buf);
    if (*buf == ',') {
        end_status |= END_COMMA;
        buf = skipBlanks(buf + 1);
    }
    return buf;
}

// Text up to the line end, or in textgosub mode up to the next click point. In the two-byte
// character loop `continue_flag` turns false at a click point, and `ignore_click_flag` is the
// '_' that suppresses click checks up to the next ordinary one-byte character.
const char* ScriptHandler::readTextToken(const char* buf)
{
    const Encoding& enc = encoding();
    bool continue_flag = true;
    bool ignore_click_flag = false;
    for (;;) {
        char ch = *buf;
        if (isLead(ch)) {
            if (textgosub_flag && !ignore_click_flag && checkClickstr(buf) > 0) continue_flag = false;
            addStringBuffer(ch);
            ++buf;
            if (*buf == '\0' || *buf == '\n') break;
            addStringBuffer(*buf++);
            if (!enc.text_keeps_blanks) buf = skipBlanks(buf);
        } else if (ch == '%' || ch == '?') {
            getStringFromInteger(string_buffer, parseInt(buf), -1);
        } else if (ch == '$') {
            ++buf;
            string_buffer += variable_data[clampVariable(parseInt(buf))].str;
        } else {
            if (textgosub_flag && !ignore_click_flag) {
                if (ch == '\\' || ch == '@')
                    continue_flag = false;
                else if (enc.backquote_text && matchClickEntry(buf, true) && !checkClickstr(buf + 1, true))
                    continue_flag = false;
            }
            addStringBuffer(ch);
            ++buf;
            ignore_click_flag = ch == '_';
            if (isDigit(ch) && (isBlank(*buf) || (enc.backquote_text && *buf == '`')) && string_buffer.size() % 2 == 1)
                addStringBuffer(' ');
            if (!enc.text_keeps_blanks && continue_flag) buf = skipBlanks(buf);
        }
        if (*buf == '\0' || *buf == '\n' || (enc.backquote_text && *buf == '`')) break;
        if (!continue_flag) {
            text_flag = true;
            return buf;
        }
    }
    if (continue_flag) endTextLine(buf);
    text_flag = true;
    return buf;
}

// At the end of a text line the line end joins the token, except in textgosub mode with linepage,
// where the engine adds its own click there.
bool ScriptHandler::endTextLine(const char*& buf)
{
    if (*buf != '\n' || (textgosub_flag && linepage_flag)) return false;
    addStringBuffer('\n');
    markAsKidoku(buf++);
    return true;
}

const char* ScriptHandler::readOneByteText(const char* buf)
{
    ++buf;
    while (*buf != '`' && *buf != '\n' && *buf != '\0') {
        bool pair = isLead(*buf);
        addStringBuffer(*buf++);
        if (pair && *buf != '\n' && *buf != '\0') addStringBuffer(*buf++);
    }
    if (*buf == '`') ++buf;
    endTextLine(buf);
    text_flag = true;
    end_status |= END_1BYTE_CHAR;
    return buf;
}

const char* ScriptHandler::readLabel()
{
    current_token = nullptr;
    end_status = END_NONE;
    current_variable.type = VAR_NONE;
    const char* buf = skipBlanks(next_script);
    current_script = buf;
    string_buffer.clear();

    if (*buf == '$') {
        ++buf;
        string_buffer.assign(variable_data[clampVariable(parseInt(buf))].str);
    } else if (isNameStart(*buf) || *buf == '*') {
        bool star = *buf == '*';
        addStringBuffer(toLowerAscii(*buf++));
        if (star) buf = skipBlanks(buf);
        buf = appendName(buf, string_buffer);
    }
    next_script = checkComma(buf);
    return string_buffer.c_str();
}

void ScriptHandler::skipToken()
{
    const char* buf = skipBlanks(next_script);
    current_script = buf;
    bool quote_flag = false;
    bool text_flag_seen = false;
    for (;;) {
        char ch = *buf;
        if (ch == '\0' || ch == '\n') break;
        if (!quote_flag && !text_flag_seen && (ch == ':' || ch == ';')) break;
        if (ch == '"') {
            quote_flag = !quote_flag;
        } else if (isLead(ch)) {
            if (!quote_flag) text_flag_seen = true;
            if (buf[1] != '\0') ++buf;
        }
        ++buf;
    }
    next_script = buf;
}

void ScriptHandler::skipLine(int n)
{
    const char* buf = current_script;
    for (; n > 0; --n) buf = lineAfter(buf);
    setCurrent(buf);
}

const char* ScriptHandler::lineAfter(const char* pos) const
{
    const char* end = scriptEnd(pos);
    if (pos >= end) return pos;
    const char* line_end = static_cast<const char*>(memchr(pos, '\n', end - pos));
    return line_end ? line_end + 1 : end;
}

bool ScriptHandler::compareString(const char* name)
{
    next_script = skipBlanks(next_script);
    const char* p = next_script;
    for (; *name; ++name, ++p)
        if (toLowerAscii(*p) != *name) return false;
    return true;
}

void ScriptHandler::pushCurrent(const char* pos)
{
    pushed_current_script = current_script;
    pushed_next_script = next_script;
    setCurrent(pos);
}

void ScriptHandler::popCurrent()
{
    current_script = pushed_current_script;
    next_script = pushed_next_script;
}

const char* ScriptHandler::saveStringBuffer()
{
    saved_string_buffer = string_buffer;
    return saved_string_buffer.c_str();
}

void ScriptHandler::setClickstr(const char* list)
{
    clickstr_list.assign(list);
    clickstr_list.push_back('\0');
}

// The length of the clickstr entry at buf (2 or 1), or 0. One-byte entries follow a backquote in
// the list where the build has one-byte text; elsewhere every entry is two bytes.
int ScriptHandler::matchClickEntry(const char* buf, bool one_byte_only) const
{
    bool one_byte = false;
    for (const char* list = clickstr_list.c_str(); *list;) {
        if (!one_byte && encoding().backquote_text && *list == '`') {
            one_byte = true;
            ++list;
            continue;
        }
        int length = one_byte ? 1 : 2;
        if (length == 2 && list[1] == '\0') break;  // an odd byte at the end is no entry
        if ((one_byte || !one_byte_only) && list[0] == buf[0] && (length == 1 || list[1] == buf[1]))
            return length;
        list += length;
    }
    return 0;
}

// The length of the click character at buf, or 0. In a run of click characters only the last one
// counts, so a character followed by another one gives 0 (unless asked recursively).
int ScriptHandler::checkClickstr(const char* buf, bool recursive_flag) const
{
    if (*buf == '\\' || *buf == '@') return 1;
    int length = matchClickEntry(buf, false);
    if (length == 0 || recursive_flag) return length;
    return checkClickstr(buf + length, true) > 0 ? 0 : length;
}
