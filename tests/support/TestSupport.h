// Helpers shared by the tests: temporary game directories, running the real programs, fonts.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

// A directory under the system's temporary directory, removed with everything in it.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::string str() const { return path_.string(); }
    // Writes a file below the directory (creating subdirectories) and returns its path.
    std::filesystem::path write(const std::string& name, const std::string& bytes) const;
    std::string read(const std::string& name) const;
    bool exists(const std::string& name) const;

private:
    std::filesystem::path path_;
};

struct ProgramRun {
    int exit_status = -1;  // 0..255 as the shell sees it; -1 when the program did not exit normally
    std::string output;    // standard output and standard error, interleaved
};

// The program of this test binary's encoding in the build directory.
std::string programPath();

// Runs the program with the arguments, headless, in `directory`, with a time limit in seconds and,
// when memory_limit_mb is not 0, that much address space (as `ulimit -v` sets it).
ProgramRun runProgram(const std::vector<std::string>& args, const std::string& directory = ".",
                      int timeout_seconds = 60, int memory_limit_mb = 0);

// True in the sanitizer build, whose shadow memory no address-space limit leaves room for.
constexpr bool addressSanitized()
{
#if defined(__SANITIZE_ADDRESS__)
    return true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    return true;
#else
    return false;
#endif
#else
    return false;
#endif
}

// A Debian-packaged TrueType font that covers this encoding's characters.
std::string encodingFontPath();

std::string readFile(const std::filesystem::path& path);

// Sets an environment variable for one test and puts the old value back.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : name_(name)
    {
        if (const char* old = getenv(name))
            old_ = old;
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~ScopedEnv()
    {
        if (old_)
            setenv(name_, old_->c_str(), 1);
        else
            unsetenv(name_);
    }

private:
    const char* name_;
    std::optional<std::string> old_;
};
