// A child process started in the background: the real program under a real or dummy display.
#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

class ChildProcess {
public:
    // Starts `program` with `args` in `directory`; the environment gets `env` ("NAME=value") added.
    // Standard output and standard error go to `output_file`.
    ChildProcess(const std::string& program, const std::vector<std::string>& args, const std::string& directory,
                 const std::vector<std::string>& env, const std::string& output_file);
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
