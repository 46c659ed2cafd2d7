// What every fuzz target shares: a crash on a broken invariant, fatal script errors turned back
// into a return, quiet standard output, and a private directory for files a target writes.
#pragma once

#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "script/ScriptHandler.h"

namespace fuzzing {

inline void check(bool condition)
{
    if (!condition)
        __builtin_trap();
}

// Thrown by the exit hook so that a fatal script error ends one input, not the fuzzer.
struct FatalScriptError {};

inline void unwind(int)
{
    throw FatalScriptError{};
}

inline void unwindFatalErrors()
{
    script_exit_hook = unwind;
}

// The engine reports bad input on standard output; the fuzzer's own output is on standard error.
inline void silenceStdout()
{
    if (!freopen("/dev/null", "w", stdout))
        return;
}

// What a target's LLVMFuzzerInitialize does when it needs nothing more.
inline int initializeQuietly()
{
    unwindFatalErrors();
    silenceStdout();
    return 0;
}

// Writes the bytes as the whole file; a file that cannot be written is a broken invariant.
inline void writeFile(const std::string& path, const unsigned char* data, size_t size)
{
    FILE* file = fopen(path.c_str(), "wb");
    check(file != nullptr);
    if (size > 0)
        check(fwrite(data, 1, size, file) == size);
    fclose(file);
}

// Makes a new directory named `name` and a unique ending, in memory where there is such a place
// (every write is flushed to the disk); its path, without a trailing '/'.
inline std::string makeScratchDirectory(const std::string& name)
{
    for (const char* base : {"/dev/shm", "/tmp"}) {
        std::string pattern = std::string(base) + "/" + name + "-XXXXXX";
        if (mkdtemp(pattern.data()))
            return pattern;
    }
    check(false);
    return {};
}

// A directory of its own for the whole run, removed when the fuzzer ends; it ends in '/'.
inline const std::string& temporaryDirectory()
{
    static const std::string path = [] {
        const std::string made = makeScratchDirectory("tovrane-fuzz");
        static const std::string created = made;
        atexit([] { std::filesystem::remove_all(created); });
        return made + "/";
    }();
    return path;
}

}  // namespace fuzzing
