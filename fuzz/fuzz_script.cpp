// Fuzz target: arbitrary bytes loaded as a script file, its labels looked up, and tokenized to the
// end with argument readers; fatal script errors (the answer to bad input) unwind back here.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "script/ScriptHandler.h"
#include "fuzz_support.h"

using fuzzing::check;
using fuzzing::FatalScriptError;

namespace {

// Returns null if no temporary file can be made, which the caller tests. The rewind is needed so
// that reading starts at the first byte written.
FILE* openBytes(const uint8_t* data, size_t size)
{
    FILE* fp = tmpfile();
    if (fp && size) fwrite(data, 1, size, fp);
    if (fp) rewind(fp);
    return fp;
}

void lookUpLabels(ScriptHandler& script)
{
    const char* begin = script.script_buffer.data();
    const char* end = begin + script.script_buffer_length;
    for (int i = 0; i < script.num_of_labels && i < 64; ++i) {
        LabelInfo label = script.labelAt(i);
        // Not an equality, because names can repeat: if labels 2 and 5 share a name, looking up
        // label 5 may give 2.
        check(script.findLabel(label.name.c_str()) <= i);
        script.lookupLabelNext(label.name.c_str());
        int line = label.start_line + script.getLineByAddress(label.start_address);
        const char* address = script.getAddressByLine(line);
        check(address >= begin && address <= end);
    }
    // The added 1 keeps the step above zero for scripts under 16 bytes. Length 100 gives a step of
    // 7 and 15 probes, from 0 to 98, so the cost stays small for long scripts too.
    for (int offset = 0; offset <= script.script_buffer_length; offset += 1 + script.script_buffer_length / 16) {
        LabelInfo label = script.getLabelByAddress(begin + offset);
        check(script.getLineByAddress(begin + offset) >= 0);
        // Asks for up to six lines past the label's first, possibly beyond the last line; the
        // address must still fall within the buffer, its end included.
        const char* address = script.getAddressByLine(label.start_line + offset % 7);
        check(address >= begin && address <= end);
    }
}

// Reads tokens to the end; after a command its arguments are read the way the flags byte asks.
void tokenize(ScriptHandler& script, uint8_t flags)
{
    script.setCurrent(script.script_buffer.data());
    size_t limit = 4 * static_cast<size_t>(script.script_buffer_length) + 16;
    for (size_t steps = 0;; ++steps) {
        check(steps < limit);  // every token moves on, so the end comes
        const char* token = script.readToken();
        // An empty token alone does not prove the end; the position must also have reached the end
        // of the buffer.
        if (*token == '\0' && script.getNext() >= script.script_buffer.data() + script.script_buffer_length) break;
        // These tokens take no arguments here, so the next token is read at once.
        if (script.isText() || *token == '*' || *token == ';' || *token == '\n' || *token == ':' || *token == '~')
            continue;
        switch (flags & 3) {
        case 0: script.skipToken(); break;
        // A comma after an argument asks for another, so "1,2,3" is read in three rounds.
        case 1: do script.readInt(); while (script.getEndStatus() & END_COMMA); break;
        case 2: do script.readStr(); while (script.getEndStatus() & END_COMMA); break;
        case 3:
            script.readVariable();
            script.readLabel();
            break;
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
    if (size == 0) return 0;
    // Bits 0-1 pick the argument reader, bits 2-3 the encoding, and bits 4-7 switch options. For
    // example, 0x15 reads integers, uses encoding 1 and sets textgosub_flag.
    uint8_t flags = data[0];
    ScriptHandler script;
    try {
        FILE* fp = openBytes(data + 1, size - 1);
        if (!fp) return 0;
        ScriptBytes buffer;
        int encoding = (flags >> 2) & 3;
        if (encoding == SCRIPT_KEY_TABLE) {
            unsigned char table[256];
            for (int i = 0; i < 256; ++i) table[i] = static_cast<unsigned char>(255 - i);
            // The table must be set before readScriptSub decodes with it.
            script.setKeyTable(table);
        }
        script.readScriptSub(fp, buffer, encoding);
        fclose(fp);
        script.installScript(std::move(buffer));
        lookUpLabels(script);

        script.textgosub_flag = flags & 0x10;
        script.linepage_flag = flags & 0x20;
        if (flags & 0x40) script.setClickstr("\x81\x41\x81\x42`.!");
        if (flags & 0x80) {
            // Sized from the installed script, so this has to follow installScript: 203 bytes give
            // 203 / 8 + 1 = 26.
            script.kidoku_buffer.assign(script.script_buffer_length / 8 + 1, 0);
            script.kidokuskip_flag = true;
        }
        tokenize(script, flags);
    } catch (const FatalScriptError&) {
    }
    return 0;
}
