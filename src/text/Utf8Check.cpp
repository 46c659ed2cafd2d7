// UTF-8 validation and a rough guess of the script's language from its code points.
#include "text/Utf8Check.h"

#include <cstdint>

namespace {

struct CodePointRange {
    uint32_t first, last;
    EncodingKind kind;
};

// Hangul first: Korean text also uses CJK ideographs (hanja) and full-width punctuation.
const CodePointRange language_ranges[] = {
    {0x1100, 0x11FF, EncodingKind::Korean},   {0x3130, 0x318F, EncodingKind::Korean},
    {0xAC00, 0xD7AF, EncodingKind::Korean},   {0x3040, 0x30FF, EncodingKind::ShiftJis},
    {0x3000, 0x303F, EncodingKind::ShiftJis}, {0x4E00, 0x9FFF, EncodingKind::ShiftJis},
    {0xFF00, 0xFFEF, EncodingKind::ShiftJis},
};

// The length of the sequence a lead byte opens, 0 for a byte that cannot lead one.
int sequenceLength(unsigned char lead)
{
    if (lead >= 0xC2 && lead <= 0xDF) return 2;
    if (lead >= 0xE0 && lead <= 0xEF) return 3;
    if (lead >= 0xF0 && lead <= 0xF4) return 4;
    return 0;
}

// Decodes one multi-byte sequence at `at`; false for a malformed, overlong or surrogate one.
bool decodeSequence(std::string_view bytes, size_t& at, uint32_t& code_point)
{
    const auto lead = static_cast<unsigned char>(bytes[at]);
    const int length = sequenceLength(lead);
    if (length == 0 || at + length > bytes.size())
        return false;
    static const uint32_t lead_mask[] = {0, 0, 0x1F, 0x0F, 0x07};
    static const uint32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
    code_point = lead & lead_mask[length];
    for (int i = 1; i < length; ++i) {
        const auto next = static_cast<unsigned char>(bytes[at + i]);
        if ((next & 0xC0) != 0x80)
            return false;
        code_point = (code_point << 6) | (next & 0x3F);
    }
    if (code_point < smallest[length] || code_point > 0x10FFFF || (code_point >= 0xD800 && code_point <= 0xDFFF))
        return false;
    at += length;
    return true;
}

}  // namespace

std::optional<EncodingKind> utf8TextLanguage(std::string_view bytes)
{
    bool any_non_ascii = false;
    bool korean = false;
    bool japanese = false;
    size_t at = 0;
    while (at < bytes.size()) {
        if (static_cast<unsigned char>(bytes[at]) < 0x80) {
            ++at;
            continue;
        }
        uint32_t code_point = 0;
        if (!decodeSequence(bytes, at, code_point))
            return std::nullopt;
        any_non_ascii = true;
        for (const CodePointRange& range : language_ranges) {
            if (code_point >= range.first && code_point <= range.last) {
                korean |= range.kind == EncodingKind::Korean;
                japanese |= range.kind == EncodingKind::ShiftJis;
                break;
            }
        }
    }
    if (!any_non_ascii)
        return std::nullopt;
    if (korean)
        return EncodingKind::Korean;
    return japanese ? EncodingKind::ShiftJis : EncodingKind::OneByte;
}

namespace {

struct TwoByteReading {
    bool valid = true;
    int two_byte = 0;   // two-byte characters
    int one_byte = 0;   // one-byte characters above ASCII (half-width katakana in Shift_JIS)
};

bool inRange(unsigned char c, unsigned char first, unsigned char last)
{
    return c >= first && c <= last;
}

// Which bytes stand alone above ASCII, which start a two-byte character and which may end one.
struct TwoByteRules {
    bool (*single)(unsigned char);
    bool (*lead)(unsigned char);
    bool (*trail)(unsigned char);
};

const TwoByteRules SHIFT_JIS_RULES{
    [](unsigned char c) { return inRange(c, 0xA1, 0xDF); },  // half-width katakana
    [](unsigned char c) { return inRange(c, 0x81, 0x9F) || inRange(c, 0xE0, 0xFC); },
    [](unsigned char c) { return inRange(c, 0x40, 0x7E) || inRange(c, 0x80, 0xFC); },
};

const TwoByteRules EUC_KR_RULES{
    [](unsigned char) { return false; },
    [](unsigned char c) { return inRange(c, 0xA1, 0xFE); },
    [](unsigned char c) { return inRange(c, 0xA1, 0xFE); },
};

TwoByteReading readAs(std::string_view bytes, const TwoByteRules& rules)
{
    TwoByteReading reading;
    for (size_t at = 0; at < bytes.size() && reading.valid; ++at) {
        const auto c = static_cast<unsigned char>(bytes[at]);
        if (c < 0x80)
            continue;
        if (rules.single(c)) {
            ++reading.one_byte;
        } else if (rules.lead(c) && at + 1 < bytes.size() && rules.trail(static_cast<unsigned char>(bytes[at + 1]))) {
            ++reading.two_byte;
            ++at;
        } else {
            reading.valid = false;
        }
    }
    return reading;
}

}  // namespace

std::optional<EncodingKind> twoByteTextEncoding(std::string_view bytes)
{
    const TwoByteReading sjis = readAs(bytes, SHIFT_JIS_RULES);
    const TwoByteReading korean = readAs(bytes, EUC_KR_RULES);
    if (sjis.valid && sjis.two_byte + sjis.one_byte == 0)
        return std::nullopt;  // ASCII
    if (sjis.valid && !korean.valid)
        return EncodingKind::ShiftJis;
    if (korean.valid && !sjis.valid)
        return EncodingKind::Korean;
    if (sjis.valid && korean.valid && sjis.one_byte > sjis.two_byte)
        return EncodingKind::Korean;
    return std::nullopt;
}
