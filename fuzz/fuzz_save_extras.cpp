// Fuzz target: arbitrary bytes as the files kept beside a save, the first-line file and the
// thumbnail, read as the save and load menus read them. The line comes back short and printable,
// the picture within bounds, and what was read is written and read back unchanged.
#include <cstdint>
#include <string>

#include "engine/SaveSideFiles.h"
#include "fuzz_support.h"
#include "platform/SaveExtras.h"
#include "text/Encoding.h"

using fuzzing::check;
using fuzzing::temporaryDirectory;
using fuzzing::writeFile;

namespace {

void checkLine(const std::string& line)
{
    check(line.size() <= MAX_FIRST_LINE_BYTES);
    const Encoding& encoding = buildEncoding();
    for (size_t i = 0; i < line.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(line[i]);
        if (encoding.isLeadByte(c)) {
            check(i + 1 < line.size());
            ++i;
        } else {
            check(c >= 0x20);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    return fuzzing::initializeQuietly();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const std::string save = temporaryDirectory() + "save1.dat";
    // The first half is the line file, the rest the picture: both damaged alike.
    writeFile(sideFileName(save, ".line"), data, size / 2);
    writeFile(sideFileName(save, ".png"), data + size / 2, size - size / 2);

    const SaveExtras extras = readSaveExtras(save);
    checkLine(extras.first_line);
    check(parseFirstLineFile(bytes.substr(0, size / 2)) == extras.first_line);
    const SaveThumbnail& t = extras.thumbnail;
    check(t.rgb.size() == static_cast<size_t>(t.width) * static_cast<size_t>(t.height) * 3);

    writeSaveExtras(save, t, extras.first_line);
    const SaveExtras again = readSaveExtras(save);
    check(again.first_line == extras.first_line);
    check(again.thumbnail.width == t.width && again.thumbnail.height == t.height && again.thumbnail.rgb == t.rgb);
    return 0;
}
