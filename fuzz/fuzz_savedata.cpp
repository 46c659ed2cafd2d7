// Fuzz target: decoding arbitrary bytes as saved data (ints, chars, texts, the variables block and
// the arrays block), then checking that what was decoded encodes and decodes to the same values.
#include <cstdint>
#include <string>
#include <vector>

#include "script/ScriptParser.h"
#include "fuzz_support.h"

using fuzzing::check;
using fuzzing::FatalScriptError;

namespace {

constexpr int variables_read = 64;

// Puts the parser in the state of a file just read: both lengths cover exactly the given bytes and
// the position returns to 0, so no input is decoded from where the previous one stopped.
void load(ScriptParser& parser, const uint8_t* data, size_t size)
{
    parser.file_io_buf.assign(data, data + size);
    parser.save_data_buf.resize(size);
    parser.file_io_buf_len = static_cast<int>(size);
    parser.file_io_data_len = static_cast<int>(size);
    parser.file_io_buf_ptr = 0;
}

void declareArrays(ScriptParser& parser)
{
    ArrayVariable array;
    array.no = 1;
    array.num_dim = 2;
    array.dim[0] = 3;
    array.dim[1] = 2;
    // Six elements match the 3 by 2 dimensions set above.
    array.data.assign(6, 0);
    parser.script_h.array_variables.push_back(array);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1 << 16))
        return 0;
    static ScriptParser parser;
    static ScriptParser copy;
    // Both parsers outlive a single input, so the arrays are declared once; pushing them again
    // would add one more per input.
    if (parser.script_h.array_variables.empty()) {
        declareArrays(parser);
        declareArrays(copy);
    }

    load(parser, data, size);
    parser.readChar();
    parser.readInt();
    std::string text;
    parser.readStr(text);
    check(parser.file_io_buf_ptr <= parser.file_io_data_len);
    parser.readVariables(0, variables_read);
    parser.readArrayVariable();
    check(parser.file_io_buf_ptr <= parser.file_io_data_len);
    // This ends only if readStr moves the position on at each call, even over malformed text.
    while (parser.file_io_buf_ptr < parser.file_io_data_len)
        parser.readStr(text);
    // With all data consumed, the readers must answer 0 instead of reading past the end.
    check(parser.readInt() == 0 && parser.readChar() == 0);

    // The same writers run twice in the same order with allocFileIOBuf between them; the position
    // after the second pass is the encoded length handed to copy.
    parser.file_io_buf_ptr = 0;
    parser.writeVariables(0, variables_read, false);
    parser.writeArrayVariable(false);
    parser.allocFileIOBuf();
    parser.writeVariables(0, variables_read, true);
    parser.writeArrayVariable(true);
    load(copy, parser.file_io_buf.data(), static_cast<size_t>(parser.file_io_buf_ptr));
    copy.readVariables(0, variables_read);
    copy.readArrayVariable();
    for (int i = 0; i < variables_read; ++i) {
        check(copy.script_h.variable_data[i].num == parser.script_h.variable_data[i].num);
        check(copy.script_h.variable_data[i].str == parser.script_h.variable_data[i].str);
    }
    check(copy.script_h.array_variables[0].data == parser.script_h.array_variables[0].data);
    return 0;
}
