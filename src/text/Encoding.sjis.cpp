// The Shift_JIS program: Japanese scripts and system texts.
#include "text/Encoding.h"

const Encoding& buildEncoding()
{
    static const Encoding encoding{EncodingKind::ShiftJis, "sjis", "tovrane", shiftJisLeadBytes(),
                                    {true, false, true}};
    return encoding;
}
