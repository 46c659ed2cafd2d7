// Fuzzes the .sar header reader and the delivery of its entries, to the players and to extract.
#include "fuzz_archive_support.h"
#include "archive/SarReader.h"

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size)
{
    fuzzing::writeFile("arc.sar", data, size);
    SarReader reader(fuzzing::gameDirectory());
    reader.registerCompressionType("NBZ", NBZ_COMPRESSION);
    reader.registerCompressionType("LZS", LZSS_COMPRESSION);
    if (reader.open("arc.sar") == 0)
        fuzzing::readEntries(reader);
    fuzzing::readForExtract("arc.sar", ARCHIVE_TYPE_SAR);
    return 0;
}
