// Telling a script written in UTF-8 from one in the encodings the three programs read.
#pragma once

#include <optional>
#include <string_view>

#include "text/Encoding.h"

// When `bytes` are valid UTF-8 holding at least one non-ASCII character: the program whose
// encoding suits the characters (Hangul: the Korean one; kana or CJK ideographs: the Shift_JIS
// one; anything else: the one-byte one). None for plain ASCII and for text that is not UTF-8.
std::optional<EncodingKind> utf8TextLanguage(std::string_view bytes);

// For text that is not UTF-8: which of the two two-byte encodings it is written in, when it reads
// as one of them and plainly not as the other (Shift_JIS or Korean). Text valid in both counts as
// EUC-KR when, read as Shift_JIS, it holds more half-width katakana than two-byte characters, as
// Hangul does and Japanese text seldom does. None for ASCII, for text valid in neither, and for
// text that could be either.
std::optional<EncodingKind> twoByteTextEncoding(std::string_view bytes);
