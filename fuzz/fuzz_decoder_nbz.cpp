// Fuzzes the NBZ decoder (length prefix and bzip2 stream) through a loose registered file.
#include "fuzz_archive_support.h"
#include "archive/DirectReader.h"

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size)
{
    fuzzing::writeFile("voice.nbz", data, size);
    DirectReader reader(fuzzing::gameDirectory());
    reader.registerCompressionType("NBZ", NBZ_COMPRESSION);
    fuzzing::readResource(reader, "voice.nbz");
    return 0;
}
