// Fuzz target: the registry and DLL emulation files on arbitrary bytes. The first two bytes give
// the lengths of the section (or DLL name) and the key that follow; the rest is the file.
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/EmulationFiles.h"
#include "fuzz_support.h"

using fuzzing::check;
using fuzzing::FatalScriptError;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string_view input(reinterpret_cast<const char*>(data), size);
    if (input.size() < 2)
        return 0;
    size_t section_length = static_cast<unsigned char>(input[0]) % 32;
    size_t key_length = static_cast<unsigned char>(input[1]) % 32;
    input.remove_prefix(2);
    std::string_view section = input.substr(0, section_length);
    input.remove_prefix(section.size());
    std::string_view key = input.substr(0, key_length);
    input.remove_prefix(key.size());

    // The pieces cover the file exactly, none longer than the line buffer.
    size_t covered = 0;
    for (std::string_view line : splitFileLines(input)) {
        check(!line.empty() && line.size() <= 255);
        check(line.data() == input.data() + covered);
        covered += line.size();
    }
    check(covered == input.size());

    if (std::optional<std::string> value = findRegistryValue(input, section, key))
        check(value->find('\n') == std::string::npos);
    DllSection dll = readDllSection(input, dllNameOf(section));
    check(dll.found || dll.lines.empty());
    return 0;
}
