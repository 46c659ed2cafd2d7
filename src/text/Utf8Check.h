// Telling a script written in UTF-8 from one in the encodings the three programs read.
#pragma once

#include <optional>
#include <string_view>

#include "text/Encoding.h"

// When `bytes` are valid UTF-8 holding at least one non-ASCII character: the program whose
// encoding suits the characters (Hangul: the Korean one; kana or CJK ideographs: the Shift_JIS
// one; anything else: the one-byte one). None for plain ASCII and for text that is not UTF-8.
std::optional<EncodingKind> utf8TextLanguage(std::string_view bytes);
