// The added start-up lines: the absolute path that was searched and the option that fixes it.
#include "engine/StartupHints.h"

#include <cstdio>
#include <sys/stat.h>

#include "platform/SaveDirectory.h"
#include "script/ScriptHandler.h"
#include "text/Utf8Check.h"

namespace {

struct ProgramEncoding {
    EncodingKind kind;
    const char* encoding;  // as the player knows it
    const char* program;
};

// The first row doubles as the fallback of programEncoding, so the order matters.
const ProgramEncoding program_encodings[] = {
    {EncodingKind::ShiftJis, "Shift_JIS", "tovrane"},
    {EncodingKind::OneByte, "one-byte (ASCII or Latin-1)", "tovrane-en"},
    {EncodingKind::Korean, "EUC-KR", "tovrane-ko"},
};

// Gives a reference into the constant table, so it stays valid for the whole run. A kind without a
// row gets the first one.
const ProgramEncoding& programEncoding(EncodingKind kind)
{
    for (const ProgramEncoding& entry : program_encodings)
        if (entry.kind == kind)
            return entry;
    return program_encodings[0];
}

bool isDirectory(const std::string& path)
{
    struct stat status;
    // An empty path stands for the current directory, but stat would fail on an empty string,
    // hence the ".". Links are followed, so a link to a directory counts as one.
    return stat(path.empty() ? "." : path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

std::string directoryOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    // Keeps the slash: "game/default.ttf" gives "game/". A bare file name gives an empty text,
    // meaning the current directory.
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

}  // namespace

void printScriptNotFoundHint(const std::string& directory, bool root_given)
{
    const std::string absolute = absolutePath(directory);
    // Existence is tested first, since a wrong directory explains the failure whether or not -r
    // was given.
    if (!isDirectory(directory))
        printf("The directory %s does not exist; give the game's directory with -r DIR\n", absolute.c_str());
    else if (!root_given)
        printf("No script in the current directory %s; give the game's directory with -r DIR\n", absolute.c_str());
    else
        printf("No script in %s; give the directory that holds the game's 0.txt with -r DIR\n", absolute.c_str());
}

void printFontNotFoundHint(const std::string& path, bool from_option)
{
    // A fatal start-up error: the window, already open, shows these lines too.
    if (from_option)
        printFatalMessage("The font " + absolutePath(path) + " cannot be read; give a TrueType font file with -f FILE\n");
    else
        printFatalMessage("No default.ttf in the game directory " + absolutePath(directoryOf(path)) +
                          "; give a TrueType font file with -f FILE\n");
}

void printKeyTableNotFoundHint(const std::string& path)
{
    printf("The file %s cannot be read; give the game's .EXE file with --key-exe FILE\n",
           absolutePath(path).c_str());
}

std::string utf8ScriptWarning(std::string_view script)
{
    const std::optional<EncodingKind> language = utf8TextLanguage(script);
    if (!language)
        return {};
    const ProgramEncoding& own = programEncoding(buildEncoding().kind);
    const ProgramEncoding& fits = programEncoding(*language);
    return std::string("the script is UTF-8 text, but ") + own.program + " reads " + own.encoding +
           " scripts; convert it to " + fits.encoding + " and play it with " + fits.program;
}

const char* encodingOfProgram()
{
    return programEncoding(buildEncoding().kind).encoding;
}

// A quarter of a megabyte of text, thousands of lines, tells the encoding as well as all of it; a
// large script would otherwise be read through three more times at every start for a warning.
std::string_view encodingSample(std::string_view script)
{
    if (script.size() <= ENCODING_SAMPLE_BYTES)
        return script;
    // A cut within a two-byte character would make the text look like neither encoding.
    const size_t last_line_end = script.rfind('\n', ENCODING_SAMPLE_BYTES - 1);
    return script.substr(0, last_line_end == std::string_view::npos ? ENCODING_SAMPLE_BYTES : last_line_end + 1);
}

void warnIfScriptSuitsAnotherProgram(std::string_view whole_script)
{
    const std::string_view script = encodingSample(whole_script);
    if (const std::string warning = utf8ScriptWarning(script); !warning.empty()) {
        printf("Warning: %s\n", warning.c_str());
        return;
    }
    // The one-byte program shows two-byte characters as they are, so only the two-byte programs
    // can tell that a script belongs to the other one.
    if (buildEncoding().isOneByte())
        return;
    const std::optional<EncodingKind> written = twoByteTextEncoding(script);
    if (!written || *written == buildEncoding().kind)
        return;
    const ProgramEncoding& own = programEncoding(buildEncoding().kind);
    const ProgramEncoding& fits = programEncoding(*written);
    printf("Warning: the script is %s text, but %s reads %s scripts; play it with %s\n", fits.encoding,
           own.program, own.encoding, fits.program);
}
