// What differs between the three programs: the script encoding and its character rules.
// Each program links exactly one definition of buildEncoding() (Encoding.sjis.cpp, .en.cpp, .ko.cpp);
// code elsewhere asks this interface instead of testing a build setting.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

enum class EncodingKind { ShiftJis, OneByte, Korean };

// How drawString walks a string in this program.
struct StringDrawRules {
    bool skip_unit_spaces;     // spaces at the start of each unit are not drawn
    bool drop_unit_backquote;  // a backquote at the start of a unit is not drawn and ends the skipping
    bool pair_one_byte;        // a one-byte character takes the next byte along
};

// The texts of the system dialogs and the save and load menus, in this program's encoding. A
// leading backquote is not drawn (drawString); it keeps the one-byte texts from losing blanks.
struct SystemTexts {
    const char* save_confirm;   // save name, slot number
    const char* load_confirm;   // save name, slot number
    const char* reset_confirm;
    const char* end_confirm;
    const char* yes;
    const char* no;
    const char* slot_saved;     // save name, slot number, month, day, hour, minute
    const char* slot_empty;     // save name, slot number
    const char* overwrite_confirm;  // save name, slot number, month, day, hour, minute of the save
    // What a game without savename calls its save and load menus and its slots.
    const char* save_menu;
    const char* load_menu;
    const char* save_item;
};

// A system text with its %s fields filled by `texts`, in order (system texts have no other fields).
template <typename... Texts>
std::string formatSystemText(const char* format, const Texts&... texts)
{
    const int size = std::snprintf(nullptr, 0, format, texts.c_str()...);
    if (size <= 0)
        return {};
    std::string text(static_cast<size_t>(size), '\0');
    std::snprintf(text.data(), text.size() + 1, format, texts.c_str()...);
    return text;
}

struct Encoding {
    EncodingKind kind;
    const char* name;          // "sjis", "en", "ko": used in test names and messages
    const char* program_name;  // the program this encoding is built into
    const char* speech_language = "";  // the self-voicing voice's language: "ja", "en", "ko"
    // true for a byte that starts a two-byte character in script text
    std::array<bool, 256> lead_byte;
    // A backquote opens one-byte text, and click-character lists may hold one-byte entries.
    bool backquote_text = false;
    // Blanks inside text are characters to show rather than layout to drop: the tokenizer keeps
    // them and the text display draws each space as a half-width character.
    bool text_keeps_blanks = false;
    // How numbers are written in text: the padding space, the minus sign and the digit 0
    // (digit d is the digit 0 with d added to its last byte).
    std::string_view number_space = " ";
    std::string_view number_minus = "-";
    std::string_view number_zero = "0";
    StringDrawRules string_draw{};
    SystemTexts system_texts{};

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
