// The one-byte program: English scripts and system texts (two-byte characters still pass through).
#include "text/Encoding.h"

const Encoding& buildEncoding()
{
    static const Encoding encoding{EncodingKind::OneByte, "en", "tovrane-en", shiftJisLeadBytes(),
                                    {true, true, true}};
    return encoding;
}
