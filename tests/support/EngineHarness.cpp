// An engine started in-process on a game of its own.
#include "support/EngineHarness.h"

#include <cstdlib>

// Starts an engine on a temporary game and takes the place of its event loop, so that a test
// decides when events are handled. Construction writes the script, applies the settings and
// initialises; start() then posts the first tick, and runUntil(), runFor() and drain() pass polled
// events to the engine. The event queue, tick timer and font cache outlive a single engine, so
// they are cleared between engines.
EngineHarness::EngineHarness(const std::string& script) : EngineHarness(script, [](TovraneLabel&) {}) {}

EngineHarness::EngineHarness(const std::string& script, const std::function<void(TovraneLabel&)>& configure)
    : engine_(std::make_unique<TovraneLabel>())
{
    // Set before init(), because SDL reads the driver names when its subsystems start; the 1
    // replaces an inherited value.
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    game_.write("0.txt", script);
    engine_->setArchivePath(game_.str());
    engine_->setFontFile(encodingFontPath());
    engine_->enableButtonShortCut();
    configure(*engine_);
    // A failed start does not stop the constructor; tests learn of it through ready().
    ready_ = engine_->init() == 0;
    // Whatever an earlier engine left queued must not reach this one.
    SDL_Event stale;
    while (SDL_PollEvent(&stale)) {
    }
}

EngineHarness::~EngineHarness()
{
    // A tick armed by this engine must not reach the next test's engine.
    tickTimer().cancel();
    noticeTimer().cancel();
    SDL_Event stale;
    while (SDL_PollEvent(&stale)) {
    }
    // The next engine opens its fonts with its own file and screen ratio.
    resetFontCache();
}

void EngineHarness::start()
{
    engine_->advancePhase(0);
}

bool EngineHarness::runUntil(const std::function<bool()>& done, int timeout_ms)
{
    Uint32 deadline = SDL_GetTicks() + static_cast<Uint32>(timeout_ms);
    while (!done()) {
        // The signed difference survives the wrap of the tick counter: from 0xFFFFFF00 a 5000 ms
        // deadline wraps to 0x1288, and the difference is still -5000.
        if (static_cast<Sint32>(SDL_GetTicks() - deadline) >= 0)
            return false;
        SDL_Event event;
        if (pollEngineEvent(event) == 1)
            engine_->handleEvent(event);
        else
            SDL_Delay(1);
    }
    return true;
}

void EngineHarness::runFor(int ms)
{
    runUntil([] { return false; }, ms);
}

void EngineHarness::drain()
{
    SDL_Event event;
    // Events that a handler queues meanwhile are handled in the same call.
    while (pollEngineEvent(event) == 1)
        engine_->handleEvent(event);
}

void EngineHarness::push(SDL_Event event)
{
    SDL_PushEvent(&event);
}

SDL_Event keyEvent(Uint8 type, SDLKey key)
{
    SDL_Event event{};
    event.type = type;
    event.key.type = type;
    event.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
    event.key.keysym.sym = key;
    return event;
}

SDL_Event mouseButtonEvent(Uint8 type, Uint8 button, int x, int y)
{
    SDL_Event event{};
    event.type = type;
    event.button.type = type;
    event.button.button = button;
    event.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
    event.button.x = static_cast<Uint16>(x);
    event.button.y = static_cast<Uint16>(y);
    return event;
}

SDL_Event userEvent(int type, int code)
{
    SDL_Event event{};
    event.type = static_cast<Uint8>(SDL_USEREVENT + type);
    event.user.code = code;
    return event;
}
