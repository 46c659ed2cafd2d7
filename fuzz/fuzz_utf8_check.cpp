// Fuzz target: arbitrary script bytes through the encoding recognition of the start-up warnings.
#include <cstdint>
#include <string>

#include "fuzz_support.h"
#include "text/Utf8Check.h"

using fuzzing::check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const std::optional<EncodingKind> language = utf8TextLanguage(bytes);
    bool non_ascii = false;
    for (unsigned char c : bytes)
        non_ascii |= c >= 0x80;
    check(!language || non_ascii);
    // ASCII around the text changes nothing: sequences are judged on their own bytes.
    check(utf8TextLanguage("*start\n" + bytes + "\nend\n") == language);
    // Only text above ASCII is ever said to be in one of the two-byte encodings, and never UTF-8's.
    const std::optional<EncodingKind> two_byte = twoByteTextEncoding(bytes);
    check(!two_byte || (non_ascii && *two_byte != EncodingKind::OneByte));
    return 0;
}
