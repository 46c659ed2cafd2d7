// Fuzzes the script checker: arbitrary bytes as a game's 0.txt, checked as --check checks it, and
// every finding pointing at a line the file has.
#include <cstdint>
#include <string>

#include "fuzz_support.h"
#include "tools/check/ScriptCheck.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    return fuzzing::initializeQuietly();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string& game = fuzzing::temporaryDirectory();
    fuzzing::writeFile(game + "0.txt", data, size);
    try {
        CheckReport report = checkGame(game, std::nullopt);
        for (const CheckFinding& finding : report.findings)
            fuzzing::check(finding.line >= 1 && static_cast<size_t>(finding.line) <= size + 2);
    } catch (const fuzzing::FatalScriptError&) {
        // A fatal error of the script store ends the check as it would end the player.
    }
    return 0;
}
