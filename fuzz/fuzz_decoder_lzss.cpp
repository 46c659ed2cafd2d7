// Fuzzes the LZSS decoder on one archive entry: the first 3 bytes give the decoded length (its low
// 20 bits), the rest is the stream.
#include "fuzz_archive_support.h"
#include "archive/DirectReader.h"

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size)
{
    if (size < 3)
        return 0;
    const unsigned decoded_length = (data[0] & 0x0F) << 16 | data[1] << 8 | data[2];  // up to 1 MiB
    fuzzing::writeFile("entry.lzs", data + 3, size - 3);
    BaseReader::ArchiveInfo archive;
    archive.file.reset(std::fopen((fuzzing::gameDirectory() + "entry.lzs").c_str(), "rb"));
    if (!archive.file)
        return 0;
    archive.entries.push_back({"ENTRY.LZS", LZSS_COMPRESSION, 0, static_cast<unsigned>(size - 3), decoded_length});
    DirectReader reader;
    std::vector<unsigned char> out(decoded_length);
    if (reader.decodeLZSS(archive, 0, out.data(), decoded_length) > decoded_length)
        __builtin_trap();
    return 0;
}
