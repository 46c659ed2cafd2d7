// Registry and DLL emulation files: line splitting, section headings and the two entry forms.
#include "engine/EmulationFiles.h"

#include <climits>
#include <cstdlib>

namespace {

// A 256-byte buffer less its terminating zero.
constexpr size_t max_line_bytes = 255;

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

// A '\r' ends the line only before '\n' or as the last byte of the piece; in "a\rb" it is ordinary
// text. Positions past the end count as line ends, so loops testing this first may then index the
// line.
bool isLineEnd(std::string_view line, size_t i)
{
    return i >= line.size() || line[i] == '\n' || (line[i] == '\r' && i + 1 < line.size() && line[i + 1] == '\n') ||
           (line[i] == '\r' && i + 1 == line.size());
}

// Returns line.size() when only blanks remain, so callers check the bound before they index.
size_t skipBlanks(std::string_view line, size_t i)
{
    while (i < line.size() && isBlank(line[i]))
        ++i;
    return i;
}

// A heading "[name]" in the first column; the name is the text up to the first ']'.
std::optional<std::string_view> headingOf(std::string_view line)
{
    if (line.empty() || line[0] != '[')
        return std::nullopt;
    // Text after the bracket is ignored: "[a]b" gives "a", and "[]" gives an empty name rather
    // than none.
    size_t close = line.find(']', 1);
    if (close == std::string_view::npos)
        return std::nullopt;
    return line.substr(1, close - 1);
}

// A text in double quotes (up to the closing quote or the line end), or else a bare word (up to a
// blank, '=' or the line end). `i` ends after what was read.
std::string readEntryText(std::string_view line, size_t& i)
{
    i = skipBlanks(line, i);
    std::string text;
    if (i < line.size() && line[i] == '"') {
        ++i;
        while (!isLineEnd(line, i) && line[i] != '"')
            text += line[i++];
        // Stepping over the closing quote lets the caller find the '=' next. Without a closing
        // quote, i stays at the line end.
        if (i < line.size() && line[i] == '"')
            ++i;
        return text;
    }
    while (!isLineEnd(line, i) && !isBlank(line[i]) && line[i] != '=')
        text += line[i++];
    return text;
}

// "name", blanks, '=': the position after the '=', or none.
std::optional<size_t> afterAssignment(std::string_view line, size_t i, std::string_view name)
{
    // substr throws when i is beyond the line, so i must come from skipBlanks or be otherwise
    // bounded. A longer word such as "string" passes this test for "str" but fails below, where
    // 'i' stands in place of '='.
    if (line.substr(i, name.size()) != name)
        return std::nullopt;
    i = skipBlanks(line, i + name.size());
    if (i >= line.size() || line[i] != '=')
        return std::nullopt;
    return i + 1;
}

std::optional<int> readDecimal(std::string_view line, size_t i)
{
    i = skipBlanks(line, i);
    size_t start = i;
    if (i < line.size() && (line[i] == '-' || line[i] == '+'))
        ++i;
    size_t digits = i;
    while (i < line.size() && line[i] >= '0' && line[i] <= '9')
        ++i;
    // A sign alone is no number. Text after the digits is ignored, so "12abc" gives 12.
    if (i == digits)
        return std::nullopt;
    // strtol needs a terminating zero, which a view does not have, hence the copy.
    std::string number(line.substr(start, i - start));
    long value = std::strtol(number.c_str(), nullptr, 10);
    // strtol stops at the limits of long, and this narrows further to int: 3000000000 becomes
    // 2147483647.
    if (value > INT_MAX)
        value = INT_MAX;
    if (value < INT_MIN)
        value = INT_MIN;
    return static_cast<int>(value);
}

std::optional<DllResultLine> readDllResultLine(std::string_view line)
{
    size_t i = skipBlanks(line, 0);
    if (std::optional<size_t> value = afterAssignment(line, i, "str")) {
        size_t quote = *value;
        // Anything between '=' and the first quote is passed over: str = x "ok" gives ok.
        while (quote < line.size() && line[quote] != '"' && !isLineEnd(line, quote))
            ++quote;
        if (quote >= line.size() || line[quote] != '"')
            return std::nullopt;  // a str line without its quoted text sets nothing
        DllResultLine result;
        result.is_text = true;
        result.text = readEntryText(line, quote);
        return result;
    }
    if (std::optional<size_t> value = afterAssignment(line, i, "ret")) {
        std::optional<int> number = readDecimal(line, *value);
        if (!number)
            return std::nullopt;
        DllResultLine result;
        result.number = *number;
        return result;
    }
    return std::nullopt;
}

}  // namespace

std::vector<std::string_view> splitFileLines(std::string_view content)
{
    std::vector<std::string_view> lines;
    size_t start = 0;
    while (start < content.size()) {
        size_t end = content.find('\n', start);
        // The '\n' counts as part of the piece. A line of 300 bytes plus '\n' has length 301 and
        // comes out as pieces of 255 and 46 bytes, because start moves on by the cut length.
        size_t length = end == std::string_view::npos ? content.size() - start : end - start + 1;
        if (length > max_line_bytes)
            length = max_line_bytes;
        // The pieces are views into content, which must outlive them.
        lines.push_back(content.substr(start, length));
        start += length;
    }
    return lines;
}

std::optional<std::string> findRegistryValue(std::string_view content, std::string_view section,
                                             std::string_view key)
{
    bool in_section = false;
    for (std::string_view line : splitFileLines(content)) {
        if (!in_section) {
            // A line that is no heading gives an empty optional, which equals no section name, not
            // even an empty one.
            in_section = headingOf(line) == section;
            continue;
        }
        size_t i = 0;
        // For "Path" = "x" the first read leaves i at 6, just after the quote; skipBlanks moves it
        // to the '=' at 7, and the second read starts at 8.
        std::string line_key = readEntryText(line, i);
        i = skipBlanks(line, i);
        if (i >= line.size() || line[i] != '=' || line_key != key)
            continue;
        ++i;
        // A matching key with nothing after its '=' gives an empty string, which callers can tell
        // from the none of an absent key.
        return readEntryText(line, i);
    }
    return std::nullopt;
}

DllSection readDllSection(std::string_view content, std::string_view dll_name)
{
    DllSection section;
    for (std::string_view line : splitFileLines(content)) {
        if (!section.found) {
            section.found = headingOf(line) == dll_name;
            continue;
        }
        // Unlike the registry search, this one stops at the next line starting with '[', even when
        // it is indented or has no ']'. A second section of the same name is therefore not read.
        size_t first = skipBlanks(line, 0);
        if (first < line.size() && line[first] == '[')
            break;
        if (std::optional<DllResultLine> result = readDllResultLine(line))
            section.lines.push_back(*result);
    }
    return section;
}

std::string_view dllNameOf(std::string_view argument)
{
    // Without a '/', find gives npos and substr then returns the whole argument.
    return argument.substr(0, argument.find('/'));
}
