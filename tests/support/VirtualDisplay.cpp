// Starting and stopping the test's own X server.
#include "support/VirtualDisplay.h"

#include <cctype>
#include <csignal>
#include <poll.h>
#include <unistd.h>

namespace {

// The display number the server writes when it is ready, or "" when it does not within the time.
std::string readDisplayNumber(int fd, int timeout_ms)
{
    std::string number;
    char c = 0;
    for (;;) {
        pollfd ready{fd, POLLIN, 0};
        if (poll(&ready, 1, timeout_ms) != 1 || read(fd, &c, 1) != 1)
            return "";
        if (c == '\n')
            return number;
        if (std::isdigit(static_cast<unsigned char>(c)))
            number += c;
    }
}

}  // namespace

VirtualDisplay::Pipe::Pipe()
{
    int fds[2];
    if (pipe(fds) == 0) {
        read_end = fds[0];
        write_end = fds[1];
    }
}

VirtualDisplay::Pipe::~Pipe()
{
    for (int fd : {read_end, write_end})
        if (fd >= 0)
            close(fd);
}

// -noreset: the server would otherwise reset whenever its last client leaves, and a program that
// connects at that moment fails.
VirtualDisplay::VirtualDisplay(const std::string& screen)
    : server_("/usr/bin/Xvfb",
              {"-displayfd", std::to_string(number_pipe_.write_end), "-screen", "0", screen, "-nolisten", "tcp",
               "-noreset"},
              "/", {}, "/dev/null")
{
    // Only the server may hold the writing end: a later child must not keep the pipe open.
    close(number_pipe_.write_end);
    number_pipe_.write_end = -1;
    const std::string number = readDisplayNumber(number_pipe_.read_end, 10000);
    if (number.empty())
        return;
    name_ = ":" + number;
    display_ = XOpenDisplay(name_.c_str());
}

VirtualDisplay::~VirtualDisplay()
{
    if (display_)
        XCloseDisplay(display_);
    server_.signal(SIGTERM);
    server_.wait(5000);
}
