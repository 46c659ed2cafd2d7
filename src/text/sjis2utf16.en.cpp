// The one-byte program converts two-byte characters with the Shift_JIS list as well.
#include "text/sjis_2_utf16_org.inc"
