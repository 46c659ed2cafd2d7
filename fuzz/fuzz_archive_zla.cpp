// Fuzzes the .zla header readers (the three variants, with and without a key table) and the
// delivery of their entries, to the players and to extract. The first byte picks the variant; the
// rest is arc.zla.
#include "fuzz_archive_support.h"
#include "archive/ZlaReader.h"

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size)
{
    if (size == 0)
        return 0;
    static const int types[] = {ARCHIVE_TYPE_ZLA, ARCHIVE_TYPE_ZL2, ARCHIVE_TYPE_ZL3};
    const int type = types[data[0] % 3];
    const bool keyed = data[0] & 0x80;
    KeyTable table;
    for (int i = 0; i < 256; ++i)
        table[i] = static_cast<unsigned char>(i ^ 0x5A);
    fuzzing::writeFile(keyed ? "arc.___" : "arc.zla", data + 1, size - 1);
    ZlaReader reader(fuzzing::gameDirectory(), keyed ? &table : nullptr);
    if (reader.open({}, type) == 0)
        fuzzing::readEntries(reader);
    if (!keyed)
        fuzzing::readForExtract("arc.zla", type);
    return 0;
}
