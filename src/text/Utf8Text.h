// Text in the program's encoding as UTF-8, for what the desktop reads in UTF-8 (the window title).
#pragma once

#include <string>
#include <string_view>

// Converts with the tables glyphs are drawn with: Shift_JIS or EUC-KR characters through their
// table, one-byte text as Latin-1. A character without a Unicode value, or a lead byte cut off by
// the end of the text, becomes U+FFFD.
std::string toUtf8(std::string_view text);
