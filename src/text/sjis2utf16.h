// Conversion of the program's two-byte character codes to UTF-16 for glyph rendering: the
// Shift_JIS table in the Shift_JIS and one-byte programs, the code page 949 table in the Korean one.
#pragma once

#include <cstdint>

// One entry of a stored code list: two-byte code and its UTF-16 code unit.
struct CodeTablePair {
    uint16_t code;
    uint16_t unicode;
};

// The stored list of this program: pairs in ascending code order ending with code 0, and the
// range of codes the filled table covers.
struct CodeTableSource {
    const CodeTablePair* pairs;
    uint16_t first_code;
    uint16_t last_code;
};

// Each program links exactly one definition.
const CodeTableSource& buildCodeTableSource();

// Fills the conversion table from the stored list (once, at start-up; later calls refill it).
void initSJIS2UTF16();

// The UTF-16 code unit of a two-byte code; 0 for codes outside the table or not listed, or
// before initSJIS2UTF16.
uint16_t convSJIS2UTF16(uint16_t code);

// The UTF-16 code unit glyphs are drawn with for the character at `text`: a two-byte character
// (a lead byte of this program, then one more byte) through the table, a half-width katakana byte
// 0xA0-0xDF as U+FF60-U+FF9F, any other byte as itself.
uint16_t characterCodeUnit(const char* text);
