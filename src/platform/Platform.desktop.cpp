// The desktop: no SD card, an optional joystick, saves of read-only games in the per-user
// directory, and no menu program to return to.
#include "platform/Platform.h"

#include "platform/SaveDirectory.h"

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

std::optional<std::string> fallbackSaveDirectory(const std::string& game_directory)
{
    if (isWritableDirectory(game_directory))
        return std::nullopt;
    return perUserSaveDirectory(absolutePath(game_directory));
}

void startMenuProgram() {}
