// An X server of the test's own (Xvfb), for tests that need a real window.
#pragma once

#include <X11/Xlib.h>
#include <memory>
#include <string>

#include "support/Process.h"

class VirtualDisplay {
public:
    // Starts Xvfb on a display number it picks itself and waits for it to answer. It never resets,
    // so short-lived clients (xdotool) cannot take the program's connection down with them.
    VirtualDisplay();
    ~VirtualDisplay();
    VirtualDisplay(const VirtualDisplay&) = delete;
    VirtualDisplay& operator=(const VirtualDisplay&) = delete;

    // Null when the server did not come up.
    Display* display() const { return display_; }
    const std::string& name() const { return name_; }

private:
    std::string name_;
    std::unique_ptr<ChildProcess> server_;
    Display* display_ = nullptr;
};
