// The desktop's speech: speech-dispatcher through its C interface, or a command of the player's.
// Everything that can wait (connecting, spawning, writing) happens on the speech thread.
#include "platform/SpeechOutput.h"

#include <libspeechd.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <mutex>
#include <thread>

extern char** environ;

namespace {

using Cancelled = std::function<bool()>;

class Voice {
public:
    virtual ~Voice() = default;
    // Returns when the text has been handed over (the service) or said (a command), or when
    // `cancelled` turns true.
    virtual void speak(const std::string& text, const Cancelled& cancelled) = 0;
    // Silences what was handed over before.
    virtual void cancel() {}
};

class SilentVoice : public Voice {
public:
    void speak(const std::string&, const Cancelled&) override {}
};

class ServiceVoice : public Voice {
public:
    explicit ServiceVoice(SPDConnection* connection) : connection_(connection) {}
    ~ServiceVoice() override { spd_close(connection_); }
    void speak(const std::string& text, const Cancelled&) override { spd_say(connection_, SPD_TEXT, text.c_str()); }
    void cancel() override { spd_cancel(connection_); }

private:
    SPDConnection* connection_;
};

// Writes all of `text` to `fd`; a reader that went away ends the writing.
void writeAll(int fd, const std::string& text)
{
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        done += static_cast<size_t>(n);
    }
}

class CommandVoice : public Voice {
public:
    explicit CommandVoice(std::string command) : command_(std::move(command)) {}

    void speak(const std::string& text, const Cancelled& cancelled) override
    {
        int pipe_fds[2];
        if (pipe2(pipe_fds, O_CLOEXEC) != 0)
            return;
        const pid_t child = spawn(pipe_fds[0]);
        close(pipe_fds[0]);
        if (child <= 0) {
            close(pipe_fds[1]);
            return;
        }
        writeAll(pipe_fds[1], text);
        close(pipe_fds[1]);
        waitOrKill(child, cancelled);
    }

private:
    // The command in a process group of its own, so that cancelling stops what the shell started.
    pid_t spawn(int input)
    {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, input, STDIN_FILENO);
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        sigset_t none, defaults;
        sigemptyset(&none);
        sigemptyset(&defaults);
        for (int signal_number : {SIGPIPE, SIGINT, SIGTERM, SIGHUP, SIGCHLD})
            sigaddset(&defaults, signal_number);
        posix_spawnattr_setsigmask(&attributes, &none);
        posix_spawnattr_setsigdefault(&attributes, &defaults);
        posix_spawnattr_setpgroup(&attributes, 0);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
        const char* argv[] = {"/bin/sh", "-c", command_.c_str(), nullptr};
        pid_t child = 0;
        const int error = posix_spawn(&child, "/bin/sh", &actions, &attributes, const_cast<char**>(argv), environ);
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
        if (error != 0) {
            if (!reported_) {
                printf("Self-voicing: can't start the speech command \"%s\": %s\n", command_.c_str(), strerror(error));
                fflush(stdout);
                reported_ = true;
            }
            return 0;
        }
        return child;
    }

    static void waitOrKill(pid_t child, const Cancelled& cancelled)
    {
        for (;;) {
            int status = 0;
            const pid_t done = waitpid(child, &status, WNOHANG);
            // ECHILD: a SIGCHLD handler of the external MIDI player reaped it first.
            if (done == child || (done < 0 && errno != EINTR))
                return;
            if (cancelled()) {
                kill(-child, SIGTERM);
                waitpid(child, &status, 0);
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }

    std::string command_;
    bool reported_ = false;
};

std::unique_ptr<Voice> openService(const std::string& language)
{
    char* error = nullptr;
    // A service the player named is used as it is; only the usual one is started when missing.
    const int autospawn = getenv("SPEECHD_ADDRESS") ? 0 : 1;
    SPDConnection* connection = spd_open2("tovrane", "main", nullptr, SPD_MODE_THREADED, nullptr, autospawn, &error);
    if (!connection) {
        // The library's reason runs over several lines; the player gets one.
        std::string reason = error ? error : "no connection";
        for (char& c : reason)
            if (c == '\n' || c == '\r')
                c = ' ';
        while (!reason.empty() && reason.back() == ' ')
            reason.pop_back();
        printf("Self-voicing: no speech service answers (%s); install speech-dispatcher and espeak-ng "
               "(sudo apt-get install speech-dispatcher espeak-ng) to hear the text. Going on without speech.\n",
               reason.c_str());
        fflush(stdout);
        free(error);
        return std::make_unique<SilentVoice>();
    }
    spd_set_language(connection, language.c_str());
    return std::make_unique<ServiceVoice>(connection);
}

}  // namespace

struct SpeechOutput::Worker {
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<std::string> queue;
    unsigned cancel_count = 0;  // bumped by each interrupt and stop
    bool closing = false;
    std::string command, language;

    static void run(std::shared_ptr<Worker> self) { self->loop(); }

    void loop()
    {
        std::unique_ptr<Voice> voice;
        unsigned seen_cancel = 0;
        for (;;) {
            std::string text;
            {
                std::unique_lock lock(mutex);
                wake.wait(lock, [&] { return closing || !queue.empty() || cancel_count != seen_cancel; });
                if (closing)
                    return;
                if (cancel_count != seen_cancel) {
                    seen_cancel = cancel_count;
                    lock.unlock();
                    if (voice)
                        voice->cancel();
                    continue;
                }
                text = std::move(queue.front());
                queue.pop_front();
            }
            if (!voice)
                voice = command.empty() ? openService(language) : std::make_unique<CommandVoice>(command);
            voice->speak(text, [&] {
                std::lock_guard lock(mutex);
                return closing || cancel_count != seen_cancel;
            });
        }
    }
};

SpeechOutput::SpeechOutput(std::string command, std::string language) : worker(std::make_shared<Worker>())
{
    worker->command = std::move(command);
    worker->language = std::move(language);
    std::thread(&Worker::run, worker).detach();
}

SpeechOutput::~SpeechOutput()
{
    {
        std::lock_guard lock(worker->mutex);
        worker->closing = true;
        worker->queue.clear();
    }
    worker->wake.notify_one();
}

void SpeechOutput::say(std::string text)
{
    {
        std::lock_guard lock(worker->mutex);
        worker->queue.push_back(std::move(text));
    }
    worker->wake.notify_one();
}

void SpeechOutput::interrupt(std::string text)
{
    {
        std::lock_guard lock(worker->mutex);
        worker->queue.clear();
        ++worker->cancel_count;
        worker->queue.push_back(std::move(text));
    }
    worker->wake.notify_one();
}

void SpeechOutput::stop()
{
    {
        std::lock_guard lock(worker->mutex);
        worker->queue.clear();
        ++worker->cancel_count;
    }
    worker->wake.notify_one();
}
