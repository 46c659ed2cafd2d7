// Text in the program's encoding as UTF-8: characters through this program's table, one-byte
// text as Latin-1, and what has no Unicode value.
#include <gtest/gtest.h>

#include <span>
#include <string>

#include "text/Encoding.h"
#include "text/Utf8Text.h"
#include "text/sjis2utf16.h"

namespace {

// `text` is in the program's own encoding and `utf8` is the exact byte sequence expected for it.
struct Utf8Case {
    std::string text, utf8;
    const char* why;
};

// \xEF\xBF\xBD is U+FFFD, the replacement character. A two-byte code without a value gives one of
// them, not one per byte, and a lead byte cut off at the end gives one without harming the A
// before it.
const Utf8Case SHIFT_JIS_CASES[] = {
    {"Tovrane 1.0", "Tovrane 1.0", "ASCII stays"},
    {"\x93\xFA\x96\x7B\x8C\xEA", "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E", "kanji"},
    {"\x81\x40", "\xE3\x80\x80", "ideographic space"},
    {"\xB1", "\xEF\xBD\xB1", "half-width katakana"},
    {"\x82\xFA", "\xEF\xBF\xBD", "unassigned"},
    {"\x81\xB4", "\xEF\xBF\xBD", "no value in the table"},
    {"A\x82", "A\xEF\xBF\xBD", "lead byte cut off by the end"},
};

const Utf8Case KOREAN_CASES[] = {
    {"Tovrane", "Tovrane", "ASCII stays"},
    {"\xC7\xD1\xB1\xB9\xBE\xEE", "\xED\x95\x9C\xEA\xB5\xAD\xEC\x96\xB4", "hangul"},
    {"\xA1\xA1", "\xE3\x80\x80", "ideographic space"},
    {"\xC9\xA1", "\xEE\x80\x80", "user-defined row"},
    {"\x81\xFF", "\xEF\xBF\xBD", "not a trail byte"},
    {"x\xB0", "x\xEF\xBF\xBD", "lead byte cut off by the end"},
};

// Each byte from 0x80 up becomes two bytes with the same value, so \xFF turns into \xC3\xBF.
const Utf8Case ONE_BYTE_CASES[] = {
    {"Tovrane", "Tovrane", "ASCII stays"},
    {"Caf\xE9 Cr\xE8me", "Caf\xC3\xA9 Cr\xC3\xA8me", "accented letters"},
    {"\x80\xFF", "\xC2\x80\xC3\xBF", "both ends of the upper half"},
    {"\x82\xA0", "\xC2\x82\xC2\xA0", "bytes, not a two-byte character"},
};

std::span<const Utf8Case> casesOfThisProgram()
{
    // There is no default, so a compiler can warn when a new kind is not handled.
    switch (buildEncoding().kind) {
    case EncodingKind::ShiftJis: return SHIFT_JIS_CASES;
    case EncodingKind::Korean: return KOREAN_CASES;
    case EncodingKind::OneByte: break;
    }
    return ONE_BYTE_CASES;
}

TEST(Utf8Text, ConvertsThroughThisProgramsTable)
{
    // The table has to be filled before the first conversion.
    initSJIS2UTF16();
    for (const Utf8Case& c : casesOfThisProgram())
        EXPECT_EQ(toUtf8(c.text), c.utf8) << c.why;
}

}  // namespace
