// A child process started in the background: the real program under a real or dummy display.
#pragma once

#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

#include "support/TestSupport.h"

class ChildProcess {
public:
    // Starts `program` with `args` in `directory`; the environment gets `env` ("NAME=value") added.
    // Standard output and standard error go to `output_file`. With `user`, the child drops to that
    // user (uid and gid) before the exec: for runs that must not have root's rights.
    struct User {
        uid_t uid;
        gid_t gid;
    };
    ChildProcess(const std::string& program, const std::vector<std::string>& args, const std::string& directory,
                 const std::vector<std::string>& env, const std::string& output_file,
                 std::optional<User> user = std::nullopt);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool started() const { return pid_ > 0; }
    pid_t pid() const { return pid_; }
    // Waits up to timeout_ms for the exit; returns the exit status (0..255), or -1 on a time-out or
    // an abnormal end.
    int wait(int timeout_ms);
    void signal(int signal_number);

private:
    pid_t pid_ = -1;
    bool reaped_ = false;
};

// Runs the program of this test binary's encoding to its end, headless, with `env` added and as
// `user` when given. Its output is captured through a file the child opens before dropping rights.
ProgramRun runProgramWith(const std::vector<std::string>& args, const std::string& directory,
                          const std::vector<std::string>& env, std::optional<ChildProcess::User> user = std::nullopt,
                          int timeout_seconds = 60);
