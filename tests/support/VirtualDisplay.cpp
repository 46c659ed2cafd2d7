// Starting and stopping the test's own X server.
#include "support/VirtualDisplay.h"

#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace {

// The display number the server writes to `fd` once it accepts connections, or empty.
std::string readDisplayNumber(int fd, int timeout_ms)
{
    std::string number;
    char ch;
    pollfd ready{fd, POLLIN, 0};
    while (poll(&ready, 1, timeout_ms) == 1 && read(fd, &ch, 1) == 1 && ch != '\n')
        number += ch;
    return number;
}

}  // namespace

VirtualDisplay::VirtualDisplay()
{
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0)
        return;
    // Only the server keeps the write end across exec. Without -noreset the server resets when its
    // last client leaves, and a program connecting at that moment fails.
    fcntl(fds[1], F_SETFD, 0);
    server_.emplace("/usr/bin/Xvfb",
                    std::vector<std::string>{"-displayfd", std::to_string(fds[1]), "-noreset", "-screen", "0",
                                             "640x480x24", "-nolisten", "tcp"},
                    "/", std::vector<std::string>{}, "/dev/null");
    close(fds[1]);
    std::string number = readDisplayNumber(fds[0], 10000);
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
