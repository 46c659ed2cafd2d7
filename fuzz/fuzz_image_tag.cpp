// Fuzz target: arbitrary bytes as the tagged name of an image layer. The parsed record must be
// consistent (one duration per cell, one colour per string cell); script errors from a bad colour
// or expression unwind back here.
#include <cstdint>
#include <cstdio>
#include <string>

#include "graphics/TaggedName.h"
#include "script/ScriptParser.h"
#include "fuzz_support.h"

using fuzzing::check;
using fuzzing::FatalScriptError;

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    return fuzzing::initializeQuietly();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static ScriptParser parser;
    parser.script_h.variable_data[1].str = "variable text";
    parser.script_h.variable_data[2].num = 16;
    static const int default_modes[4] = {TM_SIDE_MASK, TM_TOP_LEFT, TM_OPAQUE, TM_TOP_RIGHT};  // what transmode sets
    parser.trans_mode = size > 0 ? default_modes[data[0] % 4] : TM_TOP_LEFT;

    AnimationInfo anim;
    anim.setImageName(std::string(reinterpret_cast<const char*>(data), size));
    try {
        parseTaggedName(anim, parser);
    } catch (const FatalScriptError&) {
        return 0;
    }
    check(anim.cell_count >= 0 && anim.cell_count <= MAX_CELL_COUNT);
    if (!anim.cell_durations.empty())
        check(static_cast<int>(anim.cell_durations.size()) == anim.cell_count);
    else if (anim.transparency_mode == TM_STRING && anim.source_name)
        check(static_cast<int>(anim.cell_colors.size()) == anim.cell_count);
    if (!anim.source_name)
        check(anim.cell_durations.empty());
    return 0;
}
