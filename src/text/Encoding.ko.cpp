// The Korean program: EUC-KR (code page 949) scripts and system texts.
#include "text/Encoding.h"

const Encoding& buildEncoding()
{
    static const Encoding encoding{.kind = EncodingKind::Korean,
                                   .name = "ko",
                                   .program_name = "tovrane-ko",
                                   .lead_byte = highBitLeadBytes(),
                                   .backquote_text = true,
                                   .text_keeps_blanks = true,
                                   .number_space = "\xA1\xA1",
                                   .number_minus = "\xA3\xAD",
                                   .number_zero = "\xA3\xB0",
                                   .string_draw = {false, true, false}};
    return encoding;
}
