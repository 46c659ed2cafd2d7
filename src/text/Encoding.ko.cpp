// The Korean program: EUC-KR (code page 949) scripts and system texts.
#include "text/Encoding.h"

const Encoding& buildEncoding()
{
    static const Encoding encoding{EncodingKind::Korean, "ko", "tovrane-ko", highBitLeadBytes(),
                                    {false, true, false}};
    return encoding;
}
