// Driving button waits and selections from a test: finding a button, pointing at it, clicking.
#pragma once

#include <SDL.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "support/EngineHarness.h"

// The game proper runs `body` and parks; `labels` follow the parked line.
inline std::string buttonGame(const std::string& body, const std::string& define = "", const std::string& labels = "")
{
    return "*define\n" + define + "game\n*start\n" + body + "wait 1000000\n" + labels + "wait 1000000\n";
}

inline ButtonLink* findButton(TovraneLabel& e, int no)
{
    for (ButtonLink* b = e.root_button_link.next.get(); b; b = b->next.get())
        if (b->no == no)
            return b;
    return nullptr;
}

inline int countButtons(TovraneLabel& e)
{
    int n = 0;
    for (ButtonLink* b = e.root_button_link.next.get(); b; b = b->next.get())
        ++n;
    return n;
}

inline SDL_Event motionEvent(int x, int y)
{
    SDL_Event event{};
    event.type = SDL_MOUSEMOTION;
    event.motion.type = SDL_MOUSEMOTION;
    event.motion.x = static_cast<Uint16>(x);
    event.motion.y = static_cast<Uint16>(y);
    return event;
}

// Runs until a button wait (or selection) has begun.
inline bool runToButtonWait(EngineHarness& h)
{
    return h.runUntil([&] { return (h.engine().wait_flags & EV_BUTTON) != 0; });
}

inline void pointAt(EngineHarness& h, int x, int y)
{
    h.push(motionEvent(x, y));
    h.drain();
}

inline void clickAt(EngineHarness& h, int x, int y)
{
    pointAt(h, x, y);
    h.push(mouseButtonEvent(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, x, y));
}

// Points at the middle of button `no` and clicks it; false when there is no such button.
inline bool clickButton(EngineHarness& h, int no)
{
    ButtonLink* b = findButton(h.engine(), no);
    if (!b)
        return false;
    clickAt(h, b->select_rect.x + b->select_rect.w / 2, b->select_rect.y + b->select_rect.h / 2);
    return true;
}

// A child that ends the program reports its game directory first, so that the test can look at
// the files it wrote.
inline void reportGameDirectory(const EngineHarness& h)
{
    printf("GAME=%s\n", h.game().str().c_str());
    fflush(stdout);
}

// The directory reportGameDirectory printed into `output`; empty when there is none.
inline std::filesystem::path reportedGameDirectory(const std::string& output)
{
    const size_t at = output.find("GAME=");
    if (at == std::string::npos)
        return {};
    return output.substr(at + 5, output.find('\n', at) - at - 5);
}
