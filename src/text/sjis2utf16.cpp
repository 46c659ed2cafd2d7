// The conversion table shared by the three programs; each supplies its own stored list.
#include "text/sjis2utf16.h"

#include "text/Encoding.h"

#include <cstddef>
#include <vector>

namespace {

// Expands a stored list of code pairs into a dense table indexed by code minus first_code, so a
// lookup takes one subtraction and no search. The table starts empty, and lookups give 0 until
// initSJIS2UTF16 has filled it. characterCodeUnit picks the route for each character and sends
// only two-byte ones through the table.
std::vector<uint16_t>& conversionTable()
{
    static std::vector<uint16_t> table;
    return table;
}

}  // namespace

void initSJIS2UTF16()
{
    const CodeTableSource& source = buildCodeTableSource();
    std::vector<uint16_t>& table = conversionTable();
    table.assign(static_cast<size_t>(source.last_code - source.first_code) + 1, 0);
    // Later pairs for the same code win.
    for (const CodeTablePair* pair = source.pairs; pair->code != 0; ++pair) {
        if (pair->code >= source.first_code && pair->code <= source.last_code)
            table[pair->code - source.first_code] = pair->unicode;
    }
}

uint16_t convSJIS2UTF16(uint16_t code)
{
    const CodeTableSource& source = buildCodeTableSource();
    const std::vector<uint16_t>& table = conversionTable();
    if (code < source.first_code || code > source.last_code || table.empty())
        return 0;
    return table[code - source.first_code];
}

uint16_t characterCodeUnit(const char* text)
{
    const auto first = static_cast<unsigned char>(text[0]);
    if (buildEncoding().isLeadByte(first))
        return convSJIS2UTF16(static_cast<uint16_t>(first << 8 | static_cast<unsigned char>(text[1])));
    // Tested after the lead byte, so a byte in this range that opens a pair never gets here. 0xB1
    // + 0xFEC0 = 0xFF71.
    if (first >= 0xA0 && first <= 0xDF)
        return static_cast<uint16_t>(first + 0xFEC0);
    return first;
}
