// Fuzz target: arbitrary bytes read as command arguments (expressions, references, strings,
// declarations) against variables, arrays and aliases; fatal script errors unwind back here.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "script/ScriptHandler.h"
#include "fuzz_support.h"

using fuzzing::check;
using fuzzing::FatalScriptError;

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    return fuzzing::initializeQuietly();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0) return 0;
    // Two bits of this byte pick the reader for each round and the pattern repeats every four
    // rounds: 0xE4 gives readInt, readStr, readVariable, then declareDim.
    uint8_t mode = data[0];
    ScriptBytes bytes(data + 1, data + size);
    bytes.push_back('\n');
    // A new handler for each input keeps variables, aliases and arrays set by one run from
    // affecting the next.
    ScriptHandler script;
    try {
        script.installScript(std::move(bytes));
        script.variable_data[0].num = 3;
        script.variable_data[1].num = -1;
        script.variable_data[2].str = "two";
        script.addNumAlias("ten", 10);
        script.addStrAlias("name", "Taro");
        script.findAndAddLog(script.file_log, "cg/a.bmp", true);
        // The 12 stored values, all 5, match the 3 by 4 dimensions.
        script.array_variables.push_back({0, 2, {3, 4}, std::vector<int>(12, 5)});

        const char* end = script.script_buffer.data() + script.script_buffer_length;
        for (int round = 0; round < 64 && script.getNext() < end; ++round) {
            const char* before = script.getNext();
            switch ((mode >> (2 * (round % 4))) & 3) {
            case 0: script.readInt(); break;
            case 1: script.readStr(); break;
            case 2:
                script.readVariable();
                // The round number is stored only through a numeric or array reference; other
                // results are just read.
                if (script.current_variable.type & (VAR_INT | VAR_ARRAY)) script.setInt(script.current_variable, round);
                break;
            case 3: (void)script.declareDim(); break;
            }
            std::string number;
            // The last argument runs from -4 to 11, so negative and zero values are tried too.
            script.getStringFromInteger(number, script.variable_data[0].num, (mode & 0x0F) - 4);
            check(script.getNext() >= script.script_buffer.data() && script.getNext() <= end);
            // A round that consumed nothing would otherwise repeat at the same byte, so a token is
            // forced past.
            if (script.getNext() == before) script.skipToken(), script.readToken();
        }
    } catch (const FatalScriptError&) {
    }
    return 0;
}
