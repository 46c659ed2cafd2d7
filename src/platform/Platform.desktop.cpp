// The desktop: no SD card, an optional joystick, no menu program to return to, and a title bar
// that reads UTF-8.
#include "platform/Platform.h"

#include <cstdio>

#include "text/Utf8Text.h"

void remountStorage() {}

SDL_Joystick* openJoystick()
{
    SDL_Joystick* joystick = nullptr;
    if (SDL_InitSubSystem(SDL_INIT_JOYSTICK) == 0 && SDL_NumJoysticks() > 0)
        joystick = SDL_JoystickOpen(0);
    if (!joystick)
        printf("No joystick found; using keyboard and mouse only\n");
    return joystick;
}

void startMenuProgram() {}

void setWindowCaption(const std::string& title, const std::string& icon)
{
    SDL_WM_SetCaption(toUtf8(title).c_str(), toUtf8(icon).c_str());
}
