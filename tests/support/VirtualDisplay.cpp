// Starting and stopping the test's own X server.
#include "support/VirtualDisplay.h"

#include <chrono>
#include <csignal>
#include <thread>
#include <unistd.h>

// Runs a private Xvfb for the object's lifetime: process 1234 gets display :534, connecting is
// retried every 50 ms for up to ten seconds, and the destructor closes the connection first
// because Xlib ends the process when its server vanishes.
VirtualDisplay::VirtualDisplay()
    : name_(":" + std::to_string(100 + getpid() % 800)),
      server_("/usr/bin/Xvfb", {name_, "-screen", "0", "640x480x24", "-nolisten", "tcp"}, "/", {}, "/dev/null")
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!display_ && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        display_ = XOpenDisplay(name_.c_str());
    }
}

VirtualDisplay::~VirtualDisplay()
{
    if (display_)
        XCloseDisplay(display_);
    server_.signal(SIGTERM);
    server_.wait(5000);
}
