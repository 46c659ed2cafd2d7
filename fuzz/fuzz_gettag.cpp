// Fuzz target: arbitrary bytes as the text line a pretextgosub routine returns to, its name tag
// taken by gettag into numeric and string variables; fatal script errors unwind back here. The
// first byte picks the full-width brackets and how many variables are read.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "engine/TovraneLabel.h"
#include "fuzz_support.h"

namespace {

TovraneLabel& engine()
{
    static TovraneLabel* const label = new TovraneLabel;  // lives for the whole run
    return *label;
}

const char* const argument_lists[] = {"%0\n", "$1\n", "%0,$1\n", "$1,%0,$2,%3\n"};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    return fuzzing::initializeQuietly();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0 || size > 4096)
        return 0;
    TovraneLabel& e = engine();
    e.zenkakko_flag = data[0] & 1;
    // The script buffer ends in a line end and a terminating zero, as a loaded script does.
    std::vector<char> line(data + 1, data + size);
    line.push_back('\n');
    line.push_back('\0');
    const char* begin = line.data();
    const char* end = begin + line.size() - 1;

    e.nest_infos.clear();
    NestInfo call;
    call.nest_mode = NEST_LABEL;
    call.next_script = begin;
    e.nest_infos.push_back(call);
    e.script_h.setCurrent(argument_lists[(data[0] >> 1) & 3]);
    try {
        e.gettagCommand();
        const char* position = e.nest_infos.back().next_script;
        fuzzing::check(position >= begin && position <= end);
    } catch (const fuzzing::FatalScriptError&) {
    }
    e.nest_infos.clear();
    return 0;
}
