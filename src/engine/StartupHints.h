// The line printed after a start-up failure or doubt, saying where the program looked and what to
// do; the failure messages themselves stay as they are.
#pragma once

#include <string>
#include <string_view>

// After "can't open any of ...": `directory` is the game directory searched ("" = the current
// one); `root_given` whether -r named it.
void printScriptNotFoundHint(const std::string& directory, bool root_given);

// After "can't open font file: ...": `path` is the font tried; `from_option` whether -f named it.
void printFontNotFoundHint(const std::string& path, bool from_option);

// After "createKeyTable: can't open EXE file ...".
void printKeyTableNotFoundHint(const std::string& path);

// A warning line when the script is written for another program: UTF-8 text with non-ASCII
// characters, or (in the two two-byte programs) text in the other two-byte encoding, which this
// program would show as garbage. Names this program's encoding and the program that suits the text.
// Only the first ENCODING_SAMPLE_BYTES, to the last whole line, are read.
void warnIfScriptSuitsAnotherProgram(std::string_view script);
// The part of a script that tells its encoding: all of it, or as many whole lines as fit.
constexpr size_t ENCODING_SAMPLE_BYTES = size_t{256} << 10;
std::string_view encodingSample(std::string_view script);
// The text of the UTF-8 warning, without "Warning: "; empty when there is none.
std::string utf8ScriptWarning(std::string_view script);
// How the player names this program's script encoding ("Shift_JIS", "EUC-KR", ...).
const char* encodingOfProgram();
