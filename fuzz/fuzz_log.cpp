// Fuzz target: arbitrary bytes as the label or file log and as "kidoku.dat". Loading never fails,
// and whatever a log yields is written and read back unchanged.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "script/ScriptParser.h"
#include "fuzz_support.h"

using fuzzing::check;
using fuzzing::FatalScriptError;
using fuzzing::writeFile;

namespace {

ScriptParser& parserInTemporaryDirectory()
{
    static ScriptParser parser;
    static bool ready = false;
    if (!ready) {
        parser.archive_path = fuzzing::temporaryDirectory();
        parser.script_h.script_path = *parser.archive_path;
        parser.script_h.save_path = *parser.archive_path;
        // A script of 203 bytes gives a bitmap of 25 stored bytes.
        std::string script = "*define\n;" + std::string(193, 'x') + "\n";
        parser.script_h.installScript(ScriptBytes(script.begin(), script.end()));
        ready = true;
    }
    return parser;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1 << 16))
        return 0;
    ScriptParser& parser = parserInTemporaryDirectory();
    const std::string& directory = *parser.archive_path;
    LogInfo& log = parser.script_h.file_log;

    writeFile(directory + log.filename, data, size);
    parser.readLog(log);
    const std::vector<std::string> entries = log.entries;
    for (const std::string& entry : entries) {
        for (char c : entry)
            check(c != '/' && !(c >= 'a' && c <= 'z'));
    }
    parser.writeLog(log);
    parser.readLog(log);
    check(log.entries == entries);

    writeFile(directory + "kidoku.dat", data, size);
    parser.script_h.kidoku_buffer.clear();  // as at start-up: nothing read yet in this run
    parser.script_h.loadKidokuData();
    const std::vector<unsigned char>& bitmap = parser.script_h.kidoku_buffer;
    size_t stored = parser.script_h.kidokuFileLength();
    check(bitmap.size() == stored + 1);
    for (size_t i = 0; i < stored; ++i)
        check(bitmap[i] == (i < size ? data[i] : 0));
    check(bitmap[stored] == 0);
    return 0;
}
