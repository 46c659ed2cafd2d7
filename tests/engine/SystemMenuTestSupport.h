// Driving the system calls from a test: a game parked in a text click wait, the right click that
// opens the menu, and waiting for a system screen or for the game's own wait to come back.
#pragma once

#include <string>

#include "engine/ButtonTestSupport.h"
#include "text/TextTestSupport.h"

using text_test::wide;

// A text click wait, ignoring the timer bit that the cursor's animation may or may not keep.
inline bool inTextClickWait(TovraneLabel& e)
{
    return !e.in_system_call && e.clickstr_state == 1 && (e.wait_flags & ~EV_TIMER) == (EV_TEXT | EV_INPUT);
}

// A system screen is up and waits for the player.
inline bool inSystemScreen(TovraneLabel& e, int request)
{
    return e.in_system_call && e.system_call_request == request && (e.wait_flags & EV_BUTTON) != 0;
}

inline bool runToClickWait(EngineHarness& h)
{
    return h.runUntil([&] { return inTextClickWait(h.engine()); });
}

// Clicks past two page waits to the click wait on the third page.
inline bool runToThirdPage(EngineHarness& h)
{
    TovraneLabel& e = h.engine();
    for (int page = 0; page < 2; ++page) {
        if (!h.runUntil([&] { return e.clickstr_state == 2 && (e.wait_flags & EV_INPUT) == EV_INPUT; }))
            return false;
        h.push(mouseButtonEvent(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT));
        if (!h.runUntil([&] { return e.clickstr_state != 2; }))
            return false;
    }
    return runToClickWait(h);
}

inline void rightClick(EngineHarness& h)
{
    h.push(mouseButtonEvent(SDL_MOUSEBUTTONUP, SDL_BUTTON_RIGHT, 1, 1));
}

// Texts of the text buttons, newest first.
inline std::vector<std::string> buttonTexts(TovraneLabel& e)
{
    std::vector<std::string> texts;
    for (ButtonLink* b = e.root_button_link.next.get(); b; b = b->next.get())
        texts.push_back(b->anim[0] && b->anim[0]->source_name ? *b->anim[0]->source_name : std::string());
    return texts;
}

// Red channel (0..248) of the composed picture at (x, y).
inline int composedRed(TovraneLabel& e, int x, int y)
{
    const SDL_Surface* s = e.accumulation_surface.get();
    const uint16_t p = reinterpret_cast<const uint16_t*>(static_cast<const uint8_t*>(s->pixels) + y * s->pitch)[x];
    return (p >> 11) << 3;
}
