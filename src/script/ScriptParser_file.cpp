// The save-data encoding of variables and arrays, the files the game keeps (in the game directory
// or the save directory), the global variables file "gloval.sav" and the label and file logs.
#include "script/ScriptParser.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>

#include "archive/DirectReader.h"
#include "platform/AtomicFile.h"

namespace {

// Moves the script's variables, arrays and logs between memory and file_io_buf, with
// file_io_buf_ptr as the one shared position. A save runs the same writers twice, with output
// false before allocFileIOBuf and with output true after it, so both passes must make the same
// calls. A load fills the buffer first and then reads in the order of writing. Variables and
// arrays are stored without a count, so reader and writer must agree on the range and the array
// sizes.
int clampVariableNumber(int number)
{
    // VARIABLE_RANGE itself is let through because the callers also use the result as an exclusive
    // end.
    return std::clamp(number, 0, VARIABLE_RANGE);
}

}  // namespace

void ScriptParser::writeVariables(int from, int to, bool output)
{
    // From -5 to 3 this visits variables 0, 1 and 2; a start at or past the end visits none.
    for (int i = clampVariableNumber(from); i < clampVariableNumber(to); ++i) {
        const VariableData& variable = script_h.variable_data[static_cast<size_t>(i)];
        writeInt(variable.num, output);
        writeStr(variable.str, output);
    }
}

void ScriptParser::readVariables(int from, int to)
{
    for (int i = clampVariableNumber(from); i < clampVariableNumber(to); ++i) {
        VariableData& variable = script_h.variable_data[static_cast<size_t>(i)];
        variable.num = readInt();  // stored as saved: the limits of intlimit do not apply
        readStr(variable.str);
    }
}

void ScriptParser::writeArrayVariable(bool output)
{
    for (const ArrayVariable& array : script_h.array_variables) {
        for (int element : array.data)
            writeInt(element, output);
    }
}

void ScriptParser::readArrayVariable()
{
    for (ArrayVariable& array : script_h.array_variables) {
        for (int& element : array.data) {
            // Stops when fewer than four bytes are left, and the remaining elements keep their
            // values: with 10 bytes the check passes at 0 and 4 and stops at 8.
            if (file_io_buf_ptr > file_io_data_len - 4)
                return;
            element = readInt();
        }
    }
}

std::string ScriptParser::persistentFilePath(const std::string& name) const
{
    return existingPathIgnoringCase(savePath(), name);
}

void ScriptParser::useSaveDirectory(const std::string& directory)
{
    save_path = directory;
    script_h.save_path = directory;
}

int ScriptParser::loadFileIOBuf(const char* filename)
{
    return loadFile(persistentFilePath(filename));
}

int ScriptParser::saveFileIOBuf(const char* filename, int offset)
{
    // Saves under the exact name given, while loading also finds a file whose name differs in
    // case.
    return saveFile(savePath() + filename, offset);
}

FILE* ScriptParser::fopen(const char* filename, const char* mode)
{
    // The leading :: reaches the C library's function; without it this method would call itself
    // without end.
    return ::fopen((archive_path.value_or("") + filename).c_str(), mode);
}

void ScriptParser::saveGlovalData()
{
    if (!globalon_flag)
        return;
    int border = script_h.global_variable_border;
    file_io_buf_ptr = 0;
    writeVariables(border, VARIABLE_RANGE, false);
    allocFileIOBuf();
    writeVariables(border, VARIABLE_RANGE, true);
    // The game goes on: the old file is whole, and the next save may find room again.
    if (saveFileIOBuf("gloval.sav") != 0)
        reportWriteFailure("can't open gloval.sav for writing", errno);
}

bool ScriptParser::loadGlovalData()
{
    if (loadFileIOBuf("gloval.sav") != 0 && loadFileIOBuf("global.sav") != 0)
        return false;
    // Reached only after a successful load, so a false return leaves the variables untouched.
    readVariables(script_h.global_variable_border, VARIABLE_RANGE);
    return true;
}

void ScriptParser::readLog(LogInfo& info)
{
    // The reset comes first, so it also takes effect when no file can be loaded.
    script_h.resetLog(info);
    if (loadFileIOBuf(info.filename) != 0)
        return;
    auto at_end = [this] { return file_io_buf_ptr >= file_io_data_len; };
    auto next_byte = [this] { return static_cast<char>(file_io_buf[static_cast<size_t>(file_io_buf_ptr++)]); };

    std::string count_text;
    while (!at_end()) {
        char c = next_byte();
        if (c == '\n')
            break;
        count_text += c;
    }
    // A damaged count cannot make the reader run past the data.
    for (int count = leadingDecimal(count_text.c_str()); count > 0 && !at_end(); --count) {
        next_byte();  // the opening double quote
        std::string name;
        while (!at_end()) {
            char c = next_byte();
            if (c == '"')
                break;
            // Undoes the XOR of writeLog, since applying the same mask twice gives the character
            // back. The quotes are stored unmasked, hence the test before this step.
            name += static_cast<char>(c ^ ScriptHandler::script_mask);
        }
        script_h.findAndAddLog(info, name.c_str(), true);
    }
}

void ScriptParser::writeLog(LogInfo& info)
{
    std::string count = std::to_string(info.num_logs());
    file_io_buf_ptr = 0;
    // Entries "ab" and "c" take nine characters in each pass: the count, the newline, and the two
    // names with their quotes.
    for (bool output : {false, true}) {
        for (char c : count)
            writeChar(c, output);
        writeChar('\n', output);
        for (const std::string& entry : info.entries) {
            writeChar('"', output);
            for (char c : entry)
                writeChar(static_cast<char>(c ^ ScriptHandler::script_mask), output);
            writeChar('"', output);
        }
        if (!output)
            allocFileIOBuf();
    }
    if (saveFileIOBuf(info.filename) != 0)
        reportWriteFailure(std::string("can't write ") + info.filename, errno);
}
