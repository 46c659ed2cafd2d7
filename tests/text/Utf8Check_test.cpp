// Recognising a script written in UTF-8, and which program its characters suit.
#include <gtest/gtest.h>

#include "text/Utf8Check.h"

TEST(Utf8Check, TellsUtf8TextFromTheProgramsEncodingsAndGuessesItsLanguage)
{
    // An empty `expected` covers two outcomes: bytes that are not valid UTF-8, and text that is
    // valid but pure ASCII and so gives no hint of a language.
    struct Case {
        const char* bytes;
        std::optional<EncodingKind> expected;
        const char* why;
    };
    // Hangul outweighs ideographs: the mixed case starts with two ideographs and is still Korean.
    // The invalid cases each break one rule: \xC0\xAF spells a slash in two bytes, \xED\xA0\x80
    // would be U+D800, and \xF5\x80\x80\x80 would be U+140000.
    const Case cases[] = {
        {"", std::nullopt, "empty"},
        {"*start\nmov %0,1\n", std::nullopt, "ASCII reads the same in every program"},
        {"\xE6\x97\xA5\xE6\x9C\xAC", EncodingKind::ShiftJis, "CJK ideographs"},
        {"\xE3\x81\x82\xE3\x81\x84", EncodingKind::ShiftJis, "hiragana"},
        {"\xEA\xB0\x80 \xEB\x82\x98", EncodingKind::Korean, "Hangul syllables"},
        {"\xE9\x9F\x93\xE5\x9C\x8B \xED\x95\x9C\xEA\xB5\xAD", EncodingKind::Korean, "hanja beside Hangul"},
        {"caf\xC3\xA9", EncodingKind::OneByte, "Latin letters"},
        {"\xF0\x9F\x98\x80", EncodingKind::OneByte, "four-byte sequence, no CJK"},
        {"\x82\xA0\x82\xA2", std::nullopt, "Shift_JIS"},
        {"\xB0\xA1 \xB3\xAA", std::nullopt, "EUC-KR"},
        {"\xC0\xAF", std::nullopt, "overlong"},
        {"\xED\xA0\x80", std::nullopt, "surrogate"},
        {"ok \xE3\x81", std::nullopt, "cut at the end"},
        {"\xE3\x41\x81", std::nullopt, "continuation byte missing"},
        {"\xF5\x80\x80\x80", std::nullopt, "beyond U+10FFFF"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(utf8TextLanguage(c.bytes), c.expected) << c.why;
}

TEST(Utf8Check, TellsShiftJisTextFromEucKrText)
{
    struct Case {
        const char* bytes;
        std::optional<EncodingKind> expected;
        const char* why;
    };
    const Case cases[] = {
        {"*start\nmov %0,1\n", std::nullopt, "ASCII"},
        {"\x82\xA0\x82\xA2\x82\xA4", EncodingKind::ShiftJis, "hiragana: 0x82 cannot start an EUC-KR character"},
        {"\x93\xFA\x96\x7B", EncodingKind::ShiftJis, "kanji with a trail byte below 0xA1"},
        {"\xC7\xD1\xB1\xB9\xBE\xEE \xB0\xA1", EncodingKind::Korean, "Hangul: half-width katakana in Shift_JIS"},
        {"\xB0\xA1\xFD\xFE", EncodingKind::Korean, "0xFD cannot start a Shift_JIS character"},
        {"\xE0\xA1\xE0\xA1", std::nullopt, "two-byte characters either way"},
        {"\x82\xA0\xFF", std::nullopt, "valid in neither"},
        {"ab\xFD", std::nullopt, "a lead byte cut off by the end: valid in neither"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(twoByteTextEncoding(c.bytes), c.expected) << c.why;
}
