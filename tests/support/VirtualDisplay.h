// An X server of the test's own (Xvfb), for tests that need a real window.
#pragma once

#include <X11/Xlib.h>
#include <string>

#include "support/Process.h"

class VirtualDisplay {
public:
    // Starts Xvfb on a display number derived from the process id and waits for it to answer.
    VirtualDisplay();
    ~VirtualDisplay();
    VirtualDisplay(const VirtualDisplay&) = delete;
    VirtualDisplay& operator=(const VirtualDisplay&) = delete;

    // Null when the server did not come up.
    Display* display() const { return display_; }
    const std::string& name() const { return name_; }

private:
    std::string name_;
    ChildProcess server_;
    Display* display_ = nullptr;
};
