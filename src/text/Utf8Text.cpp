// Conversion of the program's text to UTF-8 through the glyph tables.
#include "text/Utf8Text.h"

#include <cstdint>

#include "text/Encoding.h"
#include "text/sjis2utf16.h"

namespace {

constexpr uint16_t REPLACEMENT = 0xFFFD;

void appendUtf8(std::string& out, uint16_t unit)
{
    if (unit < 0x80) {
        out += static_cast<char>(unit);
    } else if (unit < 0x800) {
        out += static_cast<char>(0xC0 | unit >> 6);
        out += static_cast<char>(0x80 | (unit & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | unit >> 12);
        out += static_cast<char>(0x80 | (unit >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (unit & 0x3F));
    }
}

// The table gives 0 for codes it does not list and 0xFFFF for codes the character set leaves
// unassigned; neither, nor half of a surrogate pair, is a character of its own.
bool isCharacter(uint16_t unit)
{
    return unit != 0 && unit != 0xFFFF && (unit < 0xD800 || unit > 0xDFFF);
}

}  // namespace

std::string toUtf8(std::string_view text)
{
    const Encoding& encoding = buildEncoding();
    std::string out;
    out.reserve(text.size() * 3 / 2);
    for (size_t i = 0; i < text.size();) {
        const auto first = static_cast<unsigned char>(text[i]);
        if (encoding.isOneByte()) {
            appendUtf8(out, first);
            ++i;
        } else if (encoding.isLeadByte(first)) {
            if (i + 1 == text.size()) {
                appendUtf8(out, REPLACEMENT);
                break;
            }
            const char pair[3] = {text[i], text[i + 1], '\0'};
            const uint16_t unit = characterCodeUnit(pair);
            appendUtf8(out, isCharacter(unit) ? unit : REPLACEMENT);
            i += 2;
        } else {
            appendUtf8(out, characterCodeUnit(&text[i]));
            ++i;
        }
    }
    return out;
}
