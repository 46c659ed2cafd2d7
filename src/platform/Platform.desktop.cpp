// The desktop: no SD card, an optional joystick, no menu program to return to, and a clock to trust.
#include "platform/Platform.h"

#include <cstdio>
#include <ctime>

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

SaveDate saveFileDate(time_t modified)
{
    struct tm local {};
    if (!localtime_r(&modified, &local))
        return {1, 1, 0, 0};
    return {local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min};
}
