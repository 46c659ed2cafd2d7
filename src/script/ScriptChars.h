// Character classes of the script language shared by the loader, the tokenizer and the readers.
// Only ASCII is classified here; what depends on the build's encoding lives in text/Encoding.h.
#pragma once

#include <array>
#include <string>

constexpr bool isBlank(char c) { return c == ' ' || c == '\t'; }
constexpr bool isDigit(char c) { return c >= '0' && c <= '9'; }
constexpr bool isAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
constexpr bool isNameStart(char c) { return isAlpha(c) || c == '_'; }
constexpr char toLowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + ('a' - 'A')) : c; }
constexpr char toUpperAscii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - ('a' - 'A')) : c; }

// Letters, digits and '_', as a table: names are scanned for every label, command and alias.
inline constexpr std::array<bool, 256> name_chars = [] {
    std::array<bool, 256> table{};
    for (int c = 0; c < 256; ++c) table[c] = isAlpha(static_cast<char>(c)) || isDigit(static_cast<char>(c)) || c == '_';
    return table;
}();
inline bool isNameChar(char c) { return name_chars[static_cast<unsigned char>(c)]; }

inline const char* skipBlanks(const char* p)
{
    while (isBlank(*p)) ++p;
    return p;
}

// Appends the name at p (letters, digits, '_'), lower-cased, and returns the position after it.
// Names are short: a byte at a time beats a copy and a second pass.
inline const char* appendName(const char* p, std::string& out)
{
    for (; isNameChar(*p); ++p) out.push_back(toLowerAscii(*p));
    return p;
}
