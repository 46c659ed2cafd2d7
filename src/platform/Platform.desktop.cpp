// The desktop: no SD card, an optional joystick, and no menu program to return to.
#include "platform/Platform.h"

#include <cstdio>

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
