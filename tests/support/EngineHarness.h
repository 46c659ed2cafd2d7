// An engine started in-process on a game of its own, headless, whose events a test can push and
// handle one at a time.
#pragma once

#include <SDL.h>
#include <functional>
#include <memory>
#include <string>

#include "engine/TovraneLabel.h"
#include "support/TestSupport.h"

class EngineHarness {
public:
    // Writes the script as the game's "0.txt" and initialises the engine on it. A script used here
    // must never reach `end` or its last line: both end the process.
    explicit EngineHarness(const std::string& script);
    // The same with the command-line settings that `configure` makes before the start-up. Either
    // composes the picture at 320 x 240, as the handheld and --handheld-size do, unless `configure`
    // calls enableNativeResolution.
    EngineHarness(const std::string& script, const std::function<void(TovraneLabel&)>& configure);
    ~EngineHarness();

    bool ready() const { return ready_; }
    TovraneLabel& engine() { return *engine_; }
    const TempDir& game() const { return game_; }
    int var(int number) const { return engine_->script_h.variable_data[number].num; }

    // Posts the first tick, as the event loop does when it starts.
    void start();
    // Handles events as they come (timer ticks included) until `done` holds or `timeout_ms` passes.
    // Returns whether `done` held.
    bool runUntil(const std::function<bool()>& done, int timeout_ms = 5000);
    // Handles events for `ms` milliseconds.
    void runFor(int ms);
    // Handles what is queued now, without waiting for timers.
    void drain();
    void push(SDL_Event event);

private:
    TempDir game_;
    std::unique_ptr<TovraneLabel> engine_;
    bool ready_ = false;
};

SDL_Event keyEvent(Uint8 type, SDLKey key);
SDL_Event mouseButtonEvent(Uint8 type, Uint8 button, int x = 10, int y = 10);
SDL_Event userEvent(int type, int code = 0);
