// Waiting for the next event without polling, posting engine events from any thread, and the
// one-shot timers that post them. SDL 1.2 polls in SDL_WaitEvent and runs its timer thread every
// millisecond; an idle game must use no processor time, so the engine does both itself.
#pragma once

#include <SDL.h>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

// Prepares the wake-up channel, the display connection to wait on and the quit signals. Call after
// the video mode is set.
void initEventWait();

// Catches SIGINT, SIGTERM and SIGHUP from here on: each becomes a quit request that the event loop
// turns into SDL_QUIT. Called first thing in main; the start-up checks for a request between its steps.
void installQuitSignals();

// Whether a quit signal has arrived that the event loop has not taken yet. Busy scripts and the
// start-up ask this, since they do not return to the loop.
bool quitRequested();

// The same for a script that runs without waiting: also the window's close request or the window
// being destroyed, which reach the event queue rather than a signal handler. Reads the display.
bool quitRequestedWhileBusy();

// Queues an engine event (SDL_USEREVENT + type) and wakes the waiting loop. Safe on any thread.
void postEngineEvent(int type, int code = 0);

// The same from a signal handler: only records the event; the loop queues it when it wakes.
void postEngineEventFromSignal(int type);

// Takes the next event if there is one: 1 taken, 0 none, -1 the event queue failed.
int pollEngineEvent(SDL_Event& event);

// Blocks until an event is queued and takes it; false when the event queue fails.
bool waitEngineEvent(SDL_Event& event);

// A timer that posts one engine event when it runs out. Arming it again replaces the pending
// run-out; the thread sleeps on a condition variable, so an idle timer costs nothing.
class OneShotTimer {
public:
    explicit OneShotTimer(int event_type);
    ~OneShotTimer();
    OneShotTimer(const OneShotTimer&) = delete;
    OneShotTimer& operator=(const OneShotTimer&) = delete;

    void arm(int ms);
    void cancel();
    bool armed();

private:
    void run();

    int event_type_;
    std::mutex mutex_;
    std::condition_variable changed_;
    bool armed_ = false;
    bool stopping_ = false;
    std::chrono::steady_clock::time_point deadline_;
    std::thread thread_;
};
