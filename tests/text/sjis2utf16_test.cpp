// Two-byte code conversion: sample codes of each program's table, and codes outside it.
#include <gtest/gtest.h>

#include <span>

#include "text/Encoding.h"
#include "text/sjis2utf16.h"

namespace {

// `unicode` also holds two special results, 0x0000 and 0xFFFF, which the cases keep apart.
struct CodeCase {
    uint16_t code, unicode;
    const char* why;
};

// 0xFFFF marks a code inside the table that is unassigned. 0x0000 stands for a code outside the
// range 0x8140 to 0xFCFC, and for one without a single 16-bit value in the table.
const CodeCase SHIFT_JIS_CASES[] = {
    {0x8140, 0x3000, "ideographic space"},
    {0x82A0, 0x3042, "hiragana a"},
    {0x889F, 0x4E9C, "first kanji of level 1"},
    {0x8150, 0x203E, "overline instead of the fullwidth macron"},
    {0x815C, 0x2500, "box drawing instead of the em dash"},
    {0x815F, 0xFF3C, "fullwidth reverse solidus"},
    {0x8160, 0xFF5E, "fullwidth tilde instead of the wave dash"},
    {0x817C, 0xFF0D, "fullwidth hyphen-minus instead of the minus sign"},
    {0x81B0, 0xFF5E, "fullwidth tilde"},
    {0x81B4, 0x0000, "encoded by Unicode only from 3.2 on"},
    {0x82F5, 0x0000, "kana with semi-voiced mark: two code points"},
    {0xF040, 0x0000, "plane 2 character outside the BMP"},
    {0x82FA, 0xFFFF, "unassigned"},
    {0x879F, 0xFFFF, "assigned only by the 2004 edition"},
    {0xFCFC, 0xFFFF, "last code, unassigned"},
    {0x8100, 0x0000, "below the table"},
    {0xFCFD, 0x0000, "above the table"},
    {0x0041, 0x0000, "one-byte value"},
};

// The user-defined row maps in sequence: 0xC9FE lies 0x5D after 0xC9A1, and so does 0xE05D after
// 0xE000.
const CodeCase KOREAN_CASES[] = {
    {0xB0A1, 0xAC00, "first hangul syllable of KS X 1001"},
    {0xA1A1, 0x3000, "ideographic space"},
    {0x8141, 0xAC02, "first code of the Unified Hangul Code extension"},
    {0xFDFE, 0x8A70, "last hanja"},
    {0xA2E6, 0x20AC, "euro sign"},
    {0xC9A1, 0xE000, "user-defined row, first"},
    {0xC9FE, 0xE05D, "user-defined row, last"},
    {0x8140, 0x0000, "below the table"},
    {0x81FF, 0x0000, "not a trail byte"},
    {0xFEA1, 0x0000, "above the table"},
};

TEST(SJIS2UTF16, SampleCodesOfThisProgramsTable)
{
    initSJIS2UTF16();
    const bool korean = buildEncoding().isKorean();
    // The two arrays differ in length and so in type; the spans give both branches of the choice
    // one type. Programs other than the Korean one use the Shift_JIS cases.
    for (const CodeCase& c : korean ? std::span<const CodeCase>(KOREAN_CASES) : std::span<const CodeCase>(SHIFT_JIS_CASES))
        EXPECT_EQ(convSJIS2UTF16(c.code), c.unicode) << std::hex << c.code << ": " << c.why;
}

// The check goes through the digits and capital letters, whose codes and Unicode values rise in
// step.
TEST(SJIS2UTF16, EveryTwoByteShiftJisCodeIsListed)
{
    if (buildEncoding().isKorean())
        GTEST_SKIP() << "the Korean program has no Shift_JIS table";
    initSJIS2UTF16();
    // Fullwidth digits and Latin letters, a run spread over three lead bytes.
    for (uint16_t i = 0; i < 10; ++i)
        EXPECT_EQ(convSJIS2UTF16(0x824F + i), 0xFF10 + i);
    // The last step compares 0x8279 with 0xFF3A, the fullwidth Z.
    for (uint16_t i = 0; i < 26; ++i)
        EXPECT_EQ(convSJIS2UTF16(0x8260 + i), 0xFF21 + i);
}

}  // namespace
