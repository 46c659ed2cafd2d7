// What the targets that draw text share: a headless screen with the font library, and an engine
// laid out to draw: the font, the screen, the text window and its ring of pages.
#pragma once

#include <SDL_ttf.h>

#include <cstdlib>

#include "engine/TovraneLabel.h"
#include "fuzz_support.h"

namespace fuzzing {

inline const char* const text_font_path = "/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf";

inline int initializeWithScreen()
{
    unwindFatalErrors();
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    SDL_Init(SDL_INIT_VIDEO);
    TTF_Init();
    silenceStdout();
    return 0;
}

inline SDL_Surface* screenSurface()
{
    return SDL_CreateRGBSurface(SDL_SWSURFACE, 320, 240, 16, 0xF800, 0x07E0, 0x001F, 0);
}

// A new engine that lives for the whole run, like the program's; `prepare` sets what the target
// needs before the text window and its pages are made.
template <typename Prepare>
TovraneLabel* newTextEngine(Prepare prepare)
{
    auto* e = new TovraneLabel;
    e->resolved_font_file = text_font_path;
    prepare(*e);
    e->resetSentenceFont();
    e->accumulation_surface.reset(screenSurface());
    e->text_window_layer.cell_count = 1;
    e->text_window_layer.allocImage(320, 240);
    e->allocTextPages();
    return e;
}

}  // namespace fuzzing
