// The desktop: no SD card, an optional joystick, saves of read-only games in the per-user
// directory, no menu program to return to, a clock to trust, and a title bar that reads UTF-8.
#include "platform/Platform.h"

#include "platform/SaveDirectory.h"

#include <SDL_image.h>

#include <cstdio>
#include <ctime>

#include "graphics/Surface.h"
#include "platform/WindowIconData.h"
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

std::optional<std::string> fallbackSaveDirectory(const std::string& game_directory)
{
    if (isWritableDirectory(game_directory))
        return std::nullopt;
    return perUserSaveDirectory(absolutePath(game_directory));
}

void startMenuProgram() {}

SaveDate saveFileDate(time_t modified)
{
    return localFileDate(modified);
}

void setWindowCaption(const std::string& title, const std::string& icon)
{
    SDL_WM_SetCaption(toUtf8(title).c_str(), toUtf8(icon).c_str());
}

bool builtInClickCursor()
{
    return true;
}

void setWindowIcon()
{
    SDL_RWops* file = SDL_RWFromConstMem(window_icon_png, static_cast<int>(window_icon_png_size));
    SurfacePtr icon(IMG_Load_RW(file, 1));
    if (icon)
        SDL_WM_SetIcon(icon.get(), nullptr);
}

void persistentFileWritten() {}
