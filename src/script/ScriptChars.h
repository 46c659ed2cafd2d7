// Character classes of the script language shared by the loader, the tokenizer and the readers.
// Only ASCII is classified here; what depends on the build's encoding lives in text/Encoding.h.
#pragma once

inline bool isBlank(char c) { return c == ' ' || c == '\t'; }
inline bool isDigit(char c) { return c >= '0' && c <= '9'; }
inline bool isAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
inline bool isNameStart(char c) { return isAlpha(c) || c == '_'; }
inline bool isNameChar(char c) { return isAlpha(c) || isDigit(c) || c == '_'; }
inline char toLowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + ('a' - 'A')) : c; }
inline char toUpperAscii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - ('a' - 'A')) : c; }

inline const char* skipBlanks(const char* p)
{
    while (isBlank(*p)) ++p;
    return p;
}

// Appends the name at p (letters, digits, '_'), lower-cased, and returns the position after it.
template <class Buffer>
inline const char* appendName(const char* p, Buffer& out)
{
    while (isNameChar(*p)) out.push_back(toLowerAscii(*p++));
    return p;
}
