// Waiting for events on the display connection and a wake-up pipe instead of polling.
#include "engine/EventWait.h"

#include <SDL_syswm.h>
#include <atomic>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include "platform/Platform.h"

namespace {

// -1 marks a pipe that has not been made; wake and waitEngineEvent test for it.
int wake_pipe[2] = {-1, -1};
int display_fd = -1;
// Without a connection to wait on (a console driver), the loop looks again this often.
int fallback_timeout_ms = -1;

volatile sig_atomic_t quit_signalled = 0;
constexpr Uint32 BUSY_LOOK_INTERVAL_MS = 20;
constexpr int SIGNAL_EVENT_SLOTS = 32;
// Indexed by event type. These are flags, not counts: two signals of one type before the loop
// looks become one event.
volatile sig_atomic_t signalled_events[SIGNAL_EVENT_SLOTS] = {};

// Runs in signal handlers too, so it may use only calls allowed there, such as write. If the pipe
// is full the byte is dropped, which does no harm because the bytes already in it wake the loop.
void wake()
{
    if (wake_pipe[1] >= 0) {
        char byte = 1;
        [[maybe_unused]] ssize_t written = write(wake_pipe[1], &byte, 1);
    }
}

void onQuitSignal(int)
{
    quit_signalled = 1;
    wake();
}

void drainWakePipe()
{
    char bytes[64];
    // Ends when the empty pipe makes read fail; this relies on O_NONBLOCK, without which the loop
    // would block here.
    while (read(wake_pipe[0], bytes, sizeof bytes) > 0) {
    }
}

void queueSignalledEvents()
{
    for (int type = 0; type < SIGNAL_EVENT_SLOTS; ++type) {
        if (signalled_events[type]) {
            // Cleared before posting, so a signal arriving in between sets the flag again and is
            // not lost.
            signalled_events[type] = 0;
            postEngineEvent(type);
        }
    }
}

int connectionOfDisplay()
{
    SDL_SysWMinfo info;
    // SDL_GetWMInfo requires the caller to fill in the version first.
    SDL_VERSION(&info.version);
    if (SDL_GetWMInfo(&info) > 0 && info.subsystem == SDL_SYSWM_X11 && info.info.x11.display)
        return ConnectionNumber(info.info.x11.display);
    return -1;
}

// SDL keeps at most 128 events; a busy script takes none, and the pointer's motion alone must not
// fill the queue and push out the close request. Only the newest position matters.
void keepOnlyTheNewestMotion()
{
    SDL_Event motions[128];
    const int taken = SDL_PeepEvents(motions, 128, SDL_GETEVENT, SDL_MOUSEMOTIONMASK);
    if (taken > 0)
        SDL_PushEvent(&motions[taken - 1]);
}

bool quitIsQueued()
{
    SDL_Event event;
    return SDL_PeepEvents(&event, 1, SDL_PEEKEVENT, SDL_QUITMASK) == 1;
}

// Nothing else reads the window-system events: they are taken here, looking for the window's end.
bool windowDestroyedEventIsQueued()
{
    SDL_Event events[128];
    const int taken = SDL_PeepEvents(events, 128, SDL_GETEVENT, SDL_SYSWMEVENTMASK);
    bool destroyed = false;
    for (int i = 0; i < taken; ++i)
        destroyed = windowIsDestroyedBy(events[i]) || destroyed;
    return destroyed;
}

SDL_Event quitEvent()
{
    SDL_Event event{};
    event.type = SDL_QUIT;
    return event;
}

}  // namespace

void initEventWait()
{
    if (wake_pipe[0] < 0 && pipe(wake_pipe) == 0) {
        for (int fd : wake_pipe) {
            fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
            fcntl(fd, F_SETFD, FD_CLOEXEC);
        }
    }
    display_fd = connectionOfDisplay();
    char driver[32] = "";
    SDL_VideoDriverName(driver, sizeof driver);
    const bool nothing_to_wait_for = std::strcmp(driver, "dummy") == 0;
    fallback_timeout_ms = (display_fd >= 0 || nothing_to_wait_for) ? -1 : 10;
    // The window's destruction reaches the game only as a window-system event.
    SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
    // SDL's video start-up may have put its own handlers in place.
    installQuitSignals();
}

void installQuitSignals()
{
    // The window's close request and these signals end the game the same way.
    struct sigaction action{};
    action.sa_handler = onQuitSignal;
    sigemptyset(&action.sa_mask);
    // A closed terminal or session sends SIGHUP: the player's files must survive that too.
    sigset_t quit_signals;
    sigemptyset(&quit_signals);
    for (int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
        sigaction(signal_number, &action, nullptr);
        sigaddset(&quit_signals, signal_number);
    }
    // A parent that blocked them would otherwise leave the game deaf to them.
    sigprocmask(SIG_UNBLOCK, &quit_signals, nullptr);
}

bool quitRequested()
{
    // Only looks; pollEngineEvent clears the flag when it turns it into SDL_QUIT.
    return quit_signalled != 0;
}

bool quitRequestedWhileBusy()
{
    if (quit_signalled)
        return true;
    if (!SDL_WasInit(SDL_INIT_VIDEO))
        return false;
    // Reading the display costs more than a statement: a look every few milliseconds is soon enough.
    static Uint32 last_look = 0;
    const Uint32 now = SDL_GetTicks();
    if (now - last_look < BUSY_LOOK_INTERVAL_MS)
        return false;
    last_look = now;
    SDL_PumpEvents();
    keepOnlyTheNewestMotion();
    return quitIsQueued() || windowDestroyedEventIsQueued();
}

void postEngineEvent(int type, int code)
{
    SDL_Event event{};
    event.type = static_cast<Uint8>(SDL_USEREVENT + type);
    event.user.type = event.type;
    event.user.code = code;
    // Queued before the wake, so that the woken loop finds the event.
    SDL_PushEvent(&event);
    wake();
}

void postEngineEventFromSignal(int type)
{
    if (type >= 0 && type < SIGNAL_EVENT_SLOTS)
        signalled_events[type] = 1;
    wake();
}

int pollEngineEvent(SDL_Event& event)
{
    if (quit_signalled) {
        quit_signalled = 0;
        event = quitEvent();
        return 1;
    }
    queueSignalledEvents();
    SDL_PumpEvents();
    const int taken = SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_ALLEVENTS);
    if (taken == 1 && windowIsDestroyedBy(event))
        event = quitEvent();
    return taken;
}

bool waitEngineEvent(SDL_Event& event)
{
    for (;;) {
        int taken = pollEngineEvent(event);
        if (taken < 0)
            return false;
        if (taken == 1)
            return true;
        if (wake_pipe[0] < 0) {
            SDL_Delay(10);
            continue;
        }
        pollfd fds[2] = {{wake_pipe[0], POLLIN, 0}, {display_fd, POLLIN, 0}};
        // The result is not needed, since each return, including an interruption by a signal,
        // leads to another look at the queue. An event posted after that look has left a byte in
        // the pipe, so poll returns at once.
        poll(fds, display_fd >= 0 ? 2 : 1, fallback_timeout_ms);
        drainWakePipe();
    }
}

OneShotTimer::OneShotTimer(int event_type) : event_type_(event_type) {}

OneShotTimer::~OneShotTimer()
{
    {
        // Changed under the lock so that run cannot miss it between its test and its wait. The
        // lock is released before the join because run needs it to finish.
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    if (thread_.joinable())
        thread_.join();
}

void OneShotTimer::arm(int ms)
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        deadline_ = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        armed_ = true;
        // The thread starts with the first arm and serves all later ones.
        if (!thread_.joinable())
            thread_ = std::thread([this] { run(); });
    }
    changed_.notify_all();
}

void OneShotTimer::cancel()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        armed_ = false;
    }
    changed_.notify_all();
}

bool OneShotTimer::armed()
{
    std::lock_guard<std::mutex> lock(mutex_);
    return armed_;
}

void OneShotTimer::run()
{
    std::unique_lock<std::mutex> lock(mutex_);
    while (!stopping_) {
        if (!armed_) {
            changed_.wait(lock);
            continue;
        }
        // The copy reveals a re-arm during the wait: after arm(50) and, 30 ms later, arm(200), the
        // deadlines differ, so nothing is posted at 50 ms and the event comes at 230.
        auto deadline = deadline_;
        if (changed_.wait_until(lock, deadline) == std::cv_status::timeout && armed_ && deadline_ == deadline) {
            armed_ = false;
            // Posting without the lock keeps arm and cancel from waiting on the event queue. Since
            // armed_ is already false, an arm made meanwhile stays in force.
            lock.unlock();
            postEngineEvent(event_type_);
            lock.lock();
        }
    }
}
