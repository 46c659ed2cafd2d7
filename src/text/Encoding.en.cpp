// The one-byte program: English scripts and system texts (two-byte characters still pass through).
#include "text/Encoding.h"

const Encoding& buildEncoding()
{
    static const Encoding encoding{.kind = EncodingKind::OneByte,
                                   .name = "en",
                                   .program_name = "tovrane-en",
                                   .lead_byte = shiftJisLeadBytes(),
                                   .backquote_text = true,
                                   .string_draw = {true, true, true}};
    return encoding;
}
