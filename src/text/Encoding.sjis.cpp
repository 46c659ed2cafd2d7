// The Shift_JIS program: Japanese scripts and system texts.
#include "text/Encoding.h"

const Encoding& buildEncoding()
{
    static const Encoding encoding{.kind = EncodingKind::ShiftJis,
                                   .name = "sjis",
                                   .program_name = "tovrane",
                                   .lead_byte = shiftJisLeadBytes(),
                                   .number_space = "\x81\x40",
                                   .number_minus = "\x81\x7C",
                                   .number_zero = "\x82\x4F",
                                   .string_draw = {true, false, true}};
    return encoding;
}
