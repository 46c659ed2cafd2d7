// Starting and stopping the test's own X server.
#include "support/VirtualDisplay.h"

#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <thread>

namespace {

// Reads the display number Xvfb writes once it accepts connections; empty on a time-out.
std::string readDisplayNumber(int fd, int timeout_ms)
{
    std::string number;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (std::chrono::steady_clock::now() < deadline) {
        pollfd ready{fd, POLLIN, 0};
        if (poll(&ready, 1, 100) <= 0)
            continue;
        char c = 0;
        if (read(fd, &c, 1) != 1)
            break;  // the server ended
        if (c == '\n')
            return number;
        number += c;
    }
    return {};
}

}  // namespace

VirtualDisplay::VirtualDisplay()
{
    int fds[2];
    if (pipe(fds) != 0)
        return;
    server_ = std::make_unique<ChildProcess>(
        "/usr/bin/Xvfb",
        std::vector<std::string>{"-displayfd", std::to_string(fds[1]), "-noreset", "-screen", "0", "640x480x24",
                                 "-nolisten", "tcp"},
        "/", std::vector<std::string>{}, "/dev/null");
    close(fds[1]);
    const std::string number = readDisplayNumber(fds[0], 20000);
    close(fds[0]);
    if (number.empty())
        return;
    name_ = ":" + number;
    display_ = XOpenDisplay(name_.c_str());
}

VirtualDisplay::~VirtualDisplay()
{
    if (display_)
        XCloseDisplay(display_);
    if (server_) {
        server_->signal(SIGTERM);
        server_->wait(5000);
    }
}
