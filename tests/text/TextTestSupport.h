// Helpers for the text display's tests: full-width characters every build's font has, and a page
// of the text ring as a string.
#pragma once

#include <string>

#include "engine/TovraneLabel.h"
#include "text/Encoding.h"

namespace text_test {

// Full-width characters the program's font has.
inline std::string wide(int i)
{
    static const char* const sjis[] = {"\x82\xA0", "\x82\xA2", "\x82\xA4", "\x82\xA6"};   // a i u e
    static const char* const greek[] = {"\x83\x9F", "\x83\xA0", "\x83\xA1", "\x83\xA2"};  // alpha..delta
    static const char* const hangul[] = {"\xB0\xA1", "\xB0\xA2", "\xB0\xA3", "\xB0\xA4"};
    switch (buildEncoding().kind) {
    case EncodingKind::ShiftJis: return sjis[i];
    case EncodingKind::OneByte: return greek[i];
    case EncodingKind::Korean: break;
    }
    return hangul[i];
}

inline std::string A() { return wide(0); }
inline std::string B() { return wide(1); }
inline std::string C() { return wide(2); }
inline std::string D() { return wide(3); }

inline std::string pageText(const TextBuffer* page)
{
    return std::string(page->buffer.data(), static_cast<size_t>(page->length));
}

}  // namespace text_test
