// A child process started in the background.
#include "support/Process.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <grp.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// Runs a program in a forked child and collects its exit status and output. The parent keeps just
// the process id, which wait(), signal() and the destructor act on until the child is reaped;
// after that the system may give the id to another process, so reaped_ blocks further use.
// runProgramWith() puts these steps together for one complete run.
ChildProcess::ChildProcess(const std::string& program, const std::vector<std::string>& args,
                           const std::string& directory, const std::vector<std::string>& env,
                           const std::string& output_file, std::optional<User> user)
{
    pid_ = fork();
    if (pid_ != 0)
        return;
    // Child: redirect, change directory, exec.
    int fd = open(output_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd >= 0) {
        dup2(fd, STDOUT_FILENO);
        dup2(fd, STDERR_FILENO);
        close(fd);
    }
    // Groups and gid go first, since after setuid the child may no longer change them. _exit skips
    // the exit handlers and buffered output inherited from the parent.
    if (user && (setgroups(0, nullptr) != 0 || setgid(user->gid) != 0 || setuid(user->uid) != 0))
        _exit(126);
    if (chdir(directory.c_str()) != 0)
        _exit(127);
    // putenv keeps the pointer instead of copying; the strings in env last until the exec.
    for (const std::string& setting : env)
        putenv(const_cast<char*>(setting.c_str()));
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& arg : args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    _exit(127);
}

ChildProcess::~ChildProcess()
{
    if (pid_ > 0 && !reaped_) {
        kill(pid_, SIGKILL);
        // Waits after the kill so that no zombie is left.
        waitpid(pid_, nullptr, 0);
    }
}

int ChildProcess::wait(int timeout_ms)
{
    if (pid_ <= 0 || reaped_)
        return -1;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
        int status = 0;
        // Polled before the deadline is tested, so even a timeout of 0 notices a finished child.
        pid_t done = waitpid(pid_, &status, WNOHANG);
        if (done == pid_) {
            reaped_ = true;
            return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
        if (std::chrono::steady_clock::now() >= deadline)
            return -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

void ChildProcess::signal(int signal_number)
{
    if (pid_ > 0 && !reaped_)
        kill(pid_, signal_number);
}

ProgramRun runProgramWith(const std::vector<std::string>& args, const std::string& directory,
                          const std::vector<std::string>& env, std::optional<ChildProcess::User> user,
                          int timeout_seconds)
{
    TempDir output_dir;
    const std::string output_file = output_dir.str() + "/output";
    std::vector<std::string> full_env = {"SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy"};
    // Added last, so a caller's setting replaces a dummy driver of the same name.
    full_env.insert(full_env.end(), env.begin(), env.end());
    ProgramRun run;
    {
        // The inner scope kills a program that timed out before its output is read.
        ChildProcess program(programPath(), args, directory, full_env, output_file, user);
        run.exit_status = program.wait(timeout_seconds * 1000);
    }
    run.output = readFile(output_file);
    return run;
}
