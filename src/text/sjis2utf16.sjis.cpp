// The Shift_JIS program's stored code list (shared with the one-byte program).
#include "text/sjis_2_utf16_org.inc"
