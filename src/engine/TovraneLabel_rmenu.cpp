// System calls requested by the player, and switching between window and full screen.
#include "engine/TovraneLabel.h"

void TovraneLabel::executeSystemCall()
{
    // Until the right-click menu and its functions exist, a request is dropped and the
    // interrupted wait goes on.
    system_call_request = 0;
    wait_flags &= ~EV_TIMER;
    advancePhase(0);
}

void TovraneLabel::toggleFullscreen()
{
    if (screen_surface && SDL_WM_ToggleFullScreen(screen_surface))
        fullscreen_mode = !fullscreen_mode;
}
