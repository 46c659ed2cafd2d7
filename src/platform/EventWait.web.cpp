// Waiting for events in the browser: the wait hands control back to the page (Asyncify) until an
// input event, an engine event or the next timer wakes it, so an idle game costs no processor time.
// The timers are deadlines checked by the waiting loop; the page has no threads and no signals.
#include "engine/EventWait.h"

#include <emscripten.h>

#include <algorithm>
#include <vector>

namespace {

// The armed timers: who, when and which event. The page runs one thread, so no locks.
struct PendingTimer {
    const OneShotTimer* timer;
    Uint32 due;
    int event_type;
};
std::vector<PendingTimer> pending;

void forget(const OneShotTimer* timer)
{
    std::erase_if(pending, [timer](const PendingTimer& p) { return p.timer == timer; });
}

EM_JS(void, listenForInput, (), {
    if (Module.tovraneListening)
        return;
    Module.tovraneListening = true;
    // SDL's own listeners have queued the event by the time these run: they sit on the canvas and
    // the document, these on the window, where the event arrives last.
    const wake = () => { if (Module.tovraneWake) Module.tovraneWake(); };
    for (const type of ["keydown", "keyup", "mousedown", "mouseup", "mousemove", "wheel", "DOMMouseScroll"])
        window.addEventListener(type, wake);
    // The page resumes the sound on the player's first input.
    Module.resumeAudio = () => {
        if (SDL.audioContext && SDL.audioContext.state !== "running")
            SDL.audioContext.resume().catch(() => {});
    };
});

EM_JS(void, wakeWaitingLoop, (), {
    if (Module.tovraneWake)
        Module.tovraneWake();
});

// The SDL type of the oldest queued event, 0 when the queue is empty.
EM_JS(Uint32, typeOfNextEvent, (), {
    if (SDL.events.length === 0)
        return 0;
    const next = SDL.events[0];
    if (typeof next === "number")
        return HEAPU32[next >> 2];
    return SDL.DOMEventToSDLEvent[next.type] || 0;
});

// Gives control to the page for at most `ms` milliseconds (-1: until woken).
EM_ASYNC_JS(void, sleepUntilWoken, (int ms), {
    await new Promise(resolve => {
        let timer = 0;
        const done = () => {
            clearTimeout(timer);
            Module.tovraneWake = null;
            resolve();
        };
        if (ms >= 0)
            timer = setTimeout(done, ms);
        Module.tovraneWake = done;
    });
});

void postEngineEventNow(int type, int code);

// Posts the events of the timers whose time has come; returns the milliseconds to the next one.
int runDueTimers()
{
    const Uint32 now = SDL_GetTicks();
    std::vector<int> due;
    int next = -1;
    std::erase_if(pending, [&](const PendingTimer& p) {
        const int left = static_cast<int>(p.due - now);
        if (left <= 0) {
            due.push_back(p.event_type);
            return true;
        }
        next = next < 0 ? left : std::min(next, left);
        return false;
    });
    for (int type : due)
        postEngineEventNow(type, 0);
    return due.empty() ? next : 0;
}

void postEngineEventNow(int type, int code)
{
    SDL_Event event{};
    event.type = SDL_USEREVENT + type;
    event.user.type = event.type;
    event.user.code = code;
    SDL_PushEvent(&event);
}

}  // namespace

void initEventWait()
{
    listenForInput();
}

void installQuitSignals() {}

bool quitRequested()
{
    return false;
}

bool quitRequestedWhileBusy()
{
    // Closing the page ends the program with it; there is no close request to look for.
    return false;
}

void postEngineEvent(int type, int code)
{
    postEngineEventNow(type, code);
    wakeWaitingLoop();
}

void postEngineEventFromSignal(int type)
{
    postEngineEvent(type);
}

int pollEngineEvent(SDL_Event& event)
{
    runDueTimers();
    return SDL_PollEvent(&event) ? 1 : 0;
}

bool waitEngineEvent(SDL_Event& event)
{
    for (;;) {
        const int next_timer = runDueTimers();
        if (SDL_PollEvent(&event))
            return true;
        sleepUntilWoken(next_timer);
    }
}

OneShotTimer::OneShotTimer(int event_type) : event_type_(event_type) {}

OneShotTimer::~OneShotTimer()
{
    forget(this);
}

void OneShotTimer::arm(int ms)
{
    forget(this);
    pending.push_back({this, SDL_GetTicks() + static_cast<Uint32>(std::max(ms, 0)), event_type_});
}

void OneShotTimer::cancel()
{
    forget(this);
}

bool OneShotTimer::armed()
{
    return std::any_of(pending.begin(), pending.end(), [this](const PendingTimer& p) { return p.timer == this; });
}

// Unused in the page: the waiting loop runs the timers.
void OneShotTimer::run() {}

// Emscripten's SDL_PeepEvents cannot peek. Peeking here fills in only the event's type, which is
// all the engine asks when it folds a burst of pointer motion.
extern "C" int SDL_PeepEvents(SDL_Event* events, int count, SDL_eventaction action, Uint32 from, Uint32 to)
{
    if (count < 1 || !events)
        return 0;
    switch (action) {
    case SDL_ADDEVENT:
        for (int i = 0; i < count; ++i)
            SDL_PushEvent(&events[i]);
        return count;
    case SDL_PEEKEVENT: {
        const Uint32 type = typeOfNextEvent();
        if (type == 0 || type < from || type > to)
            return 0;
        events[0] = SDL_Event{};
        events[0].type = type;
        return 1;
    }
    default:
        return SDL_PollEvent(&events[0]) ? 1 : 0;
    }
}
