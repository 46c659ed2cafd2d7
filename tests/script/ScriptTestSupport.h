// Helpers for the script store's tests: a store loaded from text as a script file would be, and
// running code in a child process to see what it printed and how it exited.
#pragma once

#include <cstdio>
#include <functional>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "script/ScriptHandler.h"

// Reads `bytes` through the file reader with the given encoding and installs the result.
inline void loadText(ScriptHandler& script, const std::string& bytes, int encoding = SCRIPT_PLAIN)
{
    FILE* fp = tmpfile();
    fwrite(bytes.data(), 1, bytes.size(), fp);
    rewind(fp);
    ScriptBytes buffer;
    script.readScriptSub(fp, buffer, encoding);
    fclose(fp);
    script.installScript(std::move(buffer));
}

inline std::string scriptText(const ScriptHandler& script)
{
    return std::string(script.script_buffer.data(), static_cast<size_t>(script.script_buffer_length));
}

struct ChildRun {
    int exit_status = -1;  // 0..255; -1 when the child did not exit normally
    std::string output;    // what the child wrote to standard output
};

// Runs `body` in a forked child whose standard output goes to a pipe; the child exits with 0 when
// `body` returns.
inline ChildRun runInChild(const std::function<void()>& body)
{
    fflush(stdout);
    int fds[2];
    ChildRun run;
    if (pipe(fds) != 0) return run;
    pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        dup2(fds[1], STDOUT_FILENO);
        body();
        fflush(stdout);
        _exit(0);
    }
    close(fds[1]);
    char chunk[4096];
    ssize_t got;
    while ((got = read(fds[0], chunk, sizeof(chunk))) > 0) run.output.append(chunk, static_cast<size_t>(got));
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (WIFEXITED(status)) run.exit_status = WEXITSTATUS(status);
    return run;
}

inline std::string scriptError(const std::string& message, const std::string& token = "")
{
    return " **** Script error, " + message + " [" + token + "] ***\n";
}
