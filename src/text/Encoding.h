// What differs between the three programs: the script encoding and its character rules.
// Each program links exactly one definition of buildEncoding() (Encoding.sjis.cpp, .en.cpp, .ko.cpp);
// code elsewhere asks this interface instead of testing a build setting.
#pragma once

#include <array>
#include <cstdint>

enum class EncodingKind { ShiftJis, OneByte, Korean };

// How drawString walks a string in this program.
struct StringDrawRules {
    bool skip_unit_spaces;     // spaces at the start of each unit are not drawn
    bool drop_unit_backquote;  // a backquote at the start of a unit is not drawn and ends the skipping
    bool pair_one_byte;        // a one-byte character takes the next byte along
};

struct Encoding {
    EncodingKind kind;
    const char* name;          // "sjis", "en", "ko": used in test names and messages
    const char* program_name;  // the program this encoding is built into
    // true for a byte that starts a two-byte character in script text
    std::array<bool, 256> lead_byte;
    StringDrawRules string_draw;

    bool isLeadByte(unsigned char c) const { return lead_byte[c]; }
    bool isShiftJis() const { return kind == EncodingKind::ShiftJis; }
    bool isOneByte() const { return kind == EncodingKind::OneByte; }
    bool isKorean() const { return kind == EncodingKind::Korean; }
};

// The encoding of this program.
const Encoding& buildEncoding();

// Lead-byte tables shared by the definitions.
constexpr std::array<bool, 256> shiftJisLeadBytes()
{
    std::array<bool, 256> t{};
    for (int c = 0x80; c <= 0x9F; ++c) t[c] = true;
    for (int c = 0xE0; c <= 0xFF; ++c) t[c] = true;
    return t;
}

constexpr std::array<bool, 256> highBitLeadBytes()
{
    std::array<bool, 256> t{};
    for (int c = 0x80; c <= 0xFF; ++c) t[c] = true;
    return t;
}
