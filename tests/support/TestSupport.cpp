// Helpers shared by the tests.
#include "support/TestSupport.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

#include "text/Encoding.h"

namespace fs = std::filesystem;

// Gives tests a scratch directory, plain byte-for-byte file access, and a way to run the built
// program as a child. A run is assembled as one shell command line, with each path and argument
// quoted, and read back through a pipe into a ProgramRun. The program and font paths both follow
// buildEncoding(), so one test source serves each encoding's build.
TempDir::TempDir()
{
    std::string pattern = (fs::temp_directory_path() / "tovrane-test-XXXXXX").string();
    // mkdtemp overwrites the X's in place, so it needs a writable, null-terminated copy of the
    // pattern.
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    const char* made = mkdtemp(buffer.data());
    path_ = made ? fs::path(made) : fs::temp_directory_path();
}

TempDir::~TempDir()
{
    std::error_code ignored;
    // When mkdtemp failed, path_ is the shared temporary directory itself, which must not be
    // deleted.
    if (path_ != fs::temp_directory_path())
        fs::remove_all(path_, ignored);
}

fs::path TempDir::write(const std::string& name, const std::string& bytes) const
{
    fs::path file = path_ / name;
    fs::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return file;
}

std::string TempDir::read(const std::string& name) const
{
    return readFile(path_ / name);
}

bool TempDir::exists(const std::string& name) const
{
    return fs::exists(path_ / name);
}

std::string readFile(const fs::path& path)
{
    // A file that cannot be opened reads as an empty string, just like an empty file.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

std::string programPath()
{
    return std::string(TOVRANE_BUILD_DIR) + "/" + buildEncoding().program_name;
}

namespace {

// Inside single quotes the shell treats everything literally except the quote itself, so that one
// is closed, escaped and reopened: it's becomes 'it'\''s'.
std::string shellQuote(const std::string& word)
{
    std::string quoted = "'";
    for (char c : word) {
        if (c == '\'')
            quoted += "'\\''";
        else
            quoted += c;
    }
    return quoted + "'";
}

}  // namespace

ProgramRun runProgram(const std::vector<std::string>& args, const std::string& directory,
                      int timeout_seconds, int memory_limit_mb)
{
    // ulimit counts in KiB, so 512 MB becomes 524288.
    const std::string limit = memory_limit_mb > 0 ? "ulimit -v " + std::to_string(memory_limit_mb * 1024) + " && " : "";
    std::string command = "cd " + shellQuote(directory) + " && " + limit +
                          "SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy timeout -s KILL " +
                          std::to_string(timeout_seconds) + " " + shellQuote(programPath());
    for (const std::string& arg : args)
        command += " " + shellQuote(arg);
    // popen captures standard output only, so standard error is folded into it.
    command += " 2>&1";

    ProgramRun run;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return run;
    std::array<char, 4096> chunk;
    size_t got;
    // The pipe is drained before pclose, so a program with much output is not cut off.
    while ((got = fread(chunk.data(), 1, chunk.size(), pipe)) > 0)
        run.output.append(chunk.data(), got);
    int status = pclose(pipe);
    if (WIFEXITED(status))
        run.exit_status = WEXITSTATUS(status);
    return run;
}

std::string encodingFontPath()
{
    switch (buildEncoding().kind) {
    case EncodingKind::ShiftJis:
        return "/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf";
    case EncodingKind::Korean:
        return "/usr/share/fonts/truetype/nanum/NanumGothic.ttf";
    case EncodingKind::OneByte:
        break;
    }
    return "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
}
