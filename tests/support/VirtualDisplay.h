// An X server of the test's own (Xvfb), for tests that need a real window.
#pragma once

#include <X11/Xlib.h>
#include <string>

#include "support/Process.h"

class VirtualDisplay {
public:
    // Starts Xvfb with one screen of `screen` ("WIDTHxHEIGHTxDEPTH") on a display number it picks
    // itself, and connects to it.
    explicit VirtualDisplay(const std::string& screen = "640x480x24");
    ~VirtualDisplay();
    VirtualDisplay(const VirtualDisplay&) = delete;
    VirtualDisplay& operator=(const VirtualDisplay&) = delete;

    // Null when the server did not come up.
    Display* display() const { return display_; }
    const std::string& name() const { return name_; }

private:
    struct Pipe {
        Pipe();
        ~Pipe();
        int read_end = -1, write_end = -1;
    };

    Pipe number_pipe_;  // where the server writes the display number it took
    ChildProcess server_;
    std::string name_;
    Display* display_ = nullptr;
};
