// Fuzzes the SPB decoder through a loose .spb file, as image loading reads it.
#include "fuzz_archive_support.h"
#include "archive/DirectReader.h"

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size)
{
    fuzzing::writeFile("image.spb", data, size);
    DirectReader reader(fuzzing::gameDirectory());
    fuzzing::readResource(reader, "image.spb");
    return 0;
}
