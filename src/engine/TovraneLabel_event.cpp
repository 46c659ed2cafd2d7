// The event loop: SDL events in, ticks that run the script, timed waits and the sound-end events.
// Keyboard and mouse rules live in TovraneLabel_input.cpp.
#include "engine/TovraneLabel.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <sys/wait.h>

#include "sound/Volume.h"

// The index is the joystick button number and the value is the SDL key it stands for; 0 means no
// key. Button 15 gives right Ctrl, for example, so it skips just as that key does. A button with 0
// or outside the table makes joystickToKey fail, and onJoyButtonDown then tries it as a volume
// button.
const int gp2x_button_map[GP2X_BUTTON_COUNT] = {
    SDLK_UP,     0,           SDLK_LEFT,   0,           SDLK_DOWN, 0,     SDLK_RIGHT,
    0,           SDLK_q,      SDLK_TAB,    SDLK_RETURN, SDLK_a,    SDLK_SPACE,
    SDLK_RETURN, SDLK_ESCAPE, SDLK_RCTRL,  0,           0,         SDLK_RETURN,
};

// The timers live as long as the process: their threads must never be joined in a forked child.
OneShotTimer& tickTimer()
{
    // release() gives up ownership on purpose, so no destructor runs at exit; the first call
    // creates the timer and later calls return the same one.
    static OneShotTimer* const timer = std::make_unique<OneShotTimer>(TICK_EVENT).release();
    return *timer;
}

OneShotTimer& cdaudioTimer()
{
    static OneShotTimer* const timer = std::make_unique<OneShotTimer>(CDAUDIO_END_EVENT).release();
    return *timer;
}

namespace {

void removeTickTimer()
{
    tickTimer().cancel();
}

// Arms the one tick timer for ms, or posts the tick at once when ms < 1.
void armTickTimer(int ms)
{
    // The old deadline goes before either branch, otherwise a wait of 0 would leave an earlier
    // deadline running beside the posted tick.
    removeTickTimer();
    if (ms < 1)
        postEngineEvent(TICK_EVENT);
    else
        tickTimer().arm(ms);
}

bool isMotion(const SDL_Event& event)
{
    return event.type == SDL_MOUSEMOTION;
}

}  // namespace

// wait() collects the ended child so that it does not stay a zombie. The rest of the work is left
// to the event loop, which reaches onMIDIEnd through flushEventSub.
void midiCallback(int)
{
    int status;
    wait(&status);
    postEngineEventFromSignal(MIDI_END_EVENT);
}

void waveCallback(int channel)
{
    // The channel number travels with the event and comes back as event.user.code, so onChannelEnd
    // runs in the event loop and not in this callback.
    postEngineEvent(CHANNEL_END_EVENT, channel);
}

void TovraneLabel::advancePhase(int ms)
{
    armTickTimer(ms);
}

// The button_result of a wait that ends by time or by the end of the voice instead of by the
// player.
int TovraneLabel::timeoutResult() const
{
    if (automode)
        return 0;
    return usewheel_flag ? -5 : -2;
}

void TovraneLabel::startTimer(int ms)
{
    int step = proceedAnimation();
    // When an animation step falls inside the wait, the tick is armed for the step and
    // remaining_time keeps the whole wait for advanceTimedWait to count down. Otherwise one tick
    // covers the wait and remaining_time is 0, which makes that tick the last.
    if (step > 0 && step < ms) {
        resetRemainingTime(step);
        armTickTimer(step);
        remaining_time = ms;
    } else {
        removeTickTimer();
        if (ms > 0)
            armTickTimer(ms);
        else
            postEngineEvent(TICK_EVENT);
        remaining_time = 0;
    }
    wait_flags |= EV_TIMER;
}

// Re-arms the tick for the next animation step of d ms.
void TovraneLabel::rearmAnimation(int d)
{
    resetRemainingTime(d);
    armTickTimer(d);
}

// One pass of a pending timed wait. Returns true when the waiting command must run at once.
bool TovraneLabel::advanceTimedWait()
{
    int d = proceedAnimation();
    // A negative remaining_time means the timed part is over; ticks then only keep the animation
    // moving and the command is not run again.
    if (d != 0 && remaining_time < 0) {
        rearmAnimation(d);
        return false;
    }
    // The wait is counted in animation steps. With 1000 ms and steps of 300, the ticks leave 700,
    // 400 and 100, and the fourth tick ends the wait.
    if (d != 0 && remaining_time - d > 0) {
        if (remaining_time > 0)
            remaining_time -= d;
        rearmAnimation(d);
        return false;
    }

    bool again = false;
    if (remaining_time >= 0) {
        remaining_time = -1;
        // remaining_time is already -1 here, which onVoiceChannelEnd needs (it tests for less than
        // 1) to end the wait later.
        if ((wait_flags & EV_VOICE) && voiceChannelBusy()) {
            // The end of the voice finishes this wait.
            if (d > 0)
                rearmAnimation(d);
            else
                wait_flags &= ~EV_TIMER;
            return false;
        }
        button_result = timeoutResult();
        again = true;
    }
    if ((wait_flags & (EV_BUTTON | EV_INPUT)) && (clickstr_state == 1 || clickstr_state == 2)) {
        playClickVoice();
        stopAnimation(clickstr_state);
    }
    // With EV_TIMER gone, a true result lets the loop in timerEvent go on to the effect or the
    // script within the same tick.
    wait_flags &= ~EV_TIMER;
    return again;
}

bool TovraneLabel::runEffectStep()
{
    // An effect runs one step per tick by executing its command again.
    const char* position = script_h.getCurrent();
    // The base class gets the command first; this class's own parseLine runs only when the base
    // finds no match.
    int result = ScriptParser::parseLine();
    if (result == RESULT_NO_MATCH)
        result = parseLine();
    // Without RESULT_CONTINUE the command is not finished. The script goes back to where it stood
    // and the token is read again, so the next tick runs the same command.
    if (!(result & RESULT_CONTINUE)) {
        script_h.setCurrent(position);
        readToken();
        armTickTimer((wait_flags & EV_EFFECT) ? effectStepPause() : 0);
        return false;
    }
    // The test is for equality: a result that also carries another flag, such as RESULT_NO_READ,
    // must not read a further token.
    if (result == RESULT_CONTINUE)
        readToken();
    return true;
}

void TovraneLabel::timerEvent()
{
    for (;;) {
        if (wait_flags & EV_TIMER) {
            if (!advanceTimedWait())
                break;
            continue;
        }
        if (!(wait_flags & EV_EFFECT)) {
            // Inside a system call every tick belongs to it, also when its screen asked for none.
            if (system_call_request == 0 && !in_system_call &&
                !((wait_flags & EV_INPUT) == EV_INPUT && button_result_pending == -1)) {
                executeLabel();
            } else {
                if (!in_system_call)
                    wait_flags |= EV_TIMER;
                executeSystemCall();
            }
            break;
        }
        // A tick that comes early (a timer that fired just as it was armed again) re-arms for the
        // rest of the pause: steps stay at least EFFECT_STEP_MS apart.
        if (const int pause = effect_counter != 0 ? effectStepPause() : 0; pause > 0) {
            armTickTimer(pause);
            return;
        }
        if (!runEffectStep())
            return;
        if (effect_blank != 0 && effect_counter != 0) {
            startTimer(effect_blank);
            return;
        }
    }
    // Only the break paths get here. The effect paths return earlier and keep the pending result
    // for a later tick.
    button_result_pending = 0;
}

// Empties the queue but acts on sound-end events only; input and ticks already queued are dropped.
// The end of channel 0 does not reach onVoiceChannelEnd from here, as it does from handleEvent.
void TovraneLabel::flushEvent()
{
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
        int type = event.type - SDL_USEREVENT;
        if (type == MP3_END_EVENT || type == CDAUDIO_END_EVENT || type == MIDI_END_EVENT ||
            type == CHANNEL_END_EVENT)
            flushEventSub(event);
    }
}

void TovraneLabel::flushEventSub(const SDL_Event& event)
{
    switch (event.type - SDL_USEREVENT) {
    case MP3_END_EVENT:
        onMP3End();
        break;
    case CDAUDIO_END_EVENT:
        onCDAudioEnd();
        break;
    case MIDI_END_EVENT:
        onMIDIEnd();
        break;
    case CHANNEL_END_EVENT:
        onChannelEnd(event.user.code);
        break;
    default:
        break;
    }
}

void TovraneLabel::trapHandler()
{
    // Cleared before the jump, so one trap setting fires once.
    trap_mode = 0;
    setCurrentLabel(trap_label.value_or("").c_str());
    readToken();
    stopAnimation(clickstr_state);
    wait_flags = EV_IDLE;
    armTickTimer(0);
}

void TovraneLabel::changeMasterVolume(int delta)
{
    main_volume = std::clamp(main_volume + delta, 0, 100);
    applyMasterVolume();
}

// Right and left keys have separate bits (1 and 2), so letting go of one while the other is held
// leaves the state non-zero.
void TovraneLabel::keyDownEvent(const SDL_KeyboardEvent& key)
{
    switch (key.keysym.sym) {
    case SDLK_RSHIFT: shift_state |= 1; break;
    case SDLK_LSHIFT: shift_state |= 2; break;
    case SDLK_RCTRL: ctrl_state |= 1; break;
    case SDLK_LCTRL: ctrl_state |= 2; break;
    default: return;
    }
    if (key.keysym.sym == SDLK_RCTRL || key.keysym.sym == SDLK_LCTRL) {
        // Holding Ctrl skips: the current wait ends at once.
        button_result_pending = 0;
        button_result = 0;
        playClickVoice();
        stopAnimation(clickstr_state);
        armTickTimer(0);
    }
}

void TovraneLabel::keyUpEvent(const SDL_KeyboardEvent& key)
{
    switch (key.keysym.sym) {
    case SDLK_RSHIFT: shift_state &= ~1; break;
    case SDLK_LSHIFT: shift_state &= ~2; break;
    case SDLK_RCTRL: ctrl_state &= ~1; break;
    case SDLK_LCTRL: ctrl_state &= ~2; break;
    default: break;
    }
}

// Modifiers are tracked on every press, but other keys act on the press only with btndown_flag;
// without it they act on release, in handleKeyUp.
void TovraneLabel::handleKeyDown(SDL_KeyboardEvent& key)
{
    keyDownEvent(key);
    if (btndown_flag)
        keyPressEvent(&key);
}

void TovraneLabel::handleKeyUp(SDL_KeyboardEvent& key)
{
    keyUpEvent(key);
    keyPressEvent(&key);
}

// A mapped joystick button becomes the key it stands for.
bool TovraneLabel::joystickToKey(const SDL_JoyButtonEvent& button, Uint8 type, SDL_KeyboardEvent& key)
{
    if (button.button >= GP2X_BUTTON_COUNT || gp2x_button_map[button.button] == 0)
        return false;
    // Fields not set below stay zero, so the made-up key carries no modifiers.
    key = SDL_KeyboardEvent{};
    key.type = type;
    key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
    key.keysym.sym = static_cast<SDLKey>(gp2x_button_map[button.button]);
    return true;
}

void TovraneLabel::onJoyButtonDown(const SDL_JoyButtonEvent& button)
{
    SDL_KeyboardEvent key;
    if (joystickToKey(button, SDL_KEYDOWN, key))
        handleKeyDown(key);
    else if (button.button == GP2X_VOLUME_UP)
        changeMasterVolume(+10);
    else if (button.button == GP2X_VOLUME_DOWN)
        changeMasterVolume(-10);
}

void TovraneLabel::onJoyButtonUp(const SDL_JoyButtonEvent& button)
{
    SDL_KeyboardEvent key;
    if (joystickToKey(button, SDL_KEYUP, key))
        handleKeyUp(key);
}

// A voice that ends while time is left changes nothing here; advanceTimedWait later finds the
// channel quiet and ends the wait itself. Once the time is used up, this is what ends it.
void TovraneLabel::onVoiceChannelEnd()
{
    if ((wait_flags & EV_VOICE) && remaining_time < 1) {
        wait_flags &= ~EV_VOICE;
        button_result = timeoutResult();
        stopAnimation(clickstr_state);
        armTickTimer(0);
    }
}

void TovraneLabel::handleEvent(SDL_Event& event)
{
    if (!interceptPlayerEvent(event))
        dispatchEvent(event);
    // Whatever the event changed, the corner shows the mode it left the game in.
    showStateMark();
}

void TovraneLabel::dispatchEvent(SDL_Event& event)
{
    switch (event.type) {
    case SDL_ACTIVEEVENT:
        if (event.active.gain != 0)
            refreshWholeScreen();
        return;
    case SDL_VIDEOEXPOSE:
        refreshWholeScreen();
        return;
    case SDL_VIDEORESIZE:
        if (display.resize(event.resize.w, event.resize.h))
            refreshWholeScreen();
        return;
    case SDL_KEYDOWN:
        handleKeyDown(event.key);
        return;
    case SDL_KEYUP:
        handleKeyUp(event.key);
        return;
    case SDL_MOUSEMOTION:
        mouseMoveEvent(&event.motion);
        return;
    case SDL_MOUSEBUTTONDOWN:
        if (btndown_flag)
            mousePressEvent(&event.button);
        return;
    case SDL_MOUSEBUTTONUP:
        mousePressEvent(&event.button);
        return;
    case SDL_JOYBUTTONDOWN:
        onJoyButtonDown(event.jbutton);
        return;
    case SDL_JOYBUTTONUP:
        onJoyButtonUp(event.jbutton);
        return;
    case SDL_QUIT:
        endCommand();
        return;
    default:
        break;
    }
    switch (event.type - SDL_USEREVENT) {
    case TICK_EVENT:
        timerEvent();
        break;
    case MP3_END_EVENT:
    case CDAUDIO_END_EVENT:
    case MIDI_END_EVENT:
        flushEventSub(event);
        break;
    case CHANNEL_END_EVENT:
        flushEventSub(event);
        if (event.user.code == 0)
            onVoiceChannelEnd();
        break;
    case NOTICE_END_EVENT:
        endNotice();
        break;
    default:
        break;
    }
}

// Waits for the next event, folding a burst of pointer motion into its last position.
bool TovraneLabel::waitForEvent(SDL_Event& event)
{
    if (!waitEngineEvent(event))
        return false;
    SDL_Event next;
    // The next event is looked at before it is taken, so only motion is folded and a click between
    // two moves keeps its place.
    while (isMotion(event) && SDL_PeepEvents(&next, 1, SDL_PEEKEVENT, SDL_ALLEVENTS) == 1 && isMotion(next))
        SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_ALLEVENTS);
    display.mapEvent(event);
    return true;
}

int TovraneLabel::eventLoop()
{
    // This first tick starts the script. After that the loop lasts until waitEngineEvent fails.
    armTickTimer(0);
    SDL_Event event;
    while (waitForEvent(event))
        handleEvent(event);
    return -1;
}
