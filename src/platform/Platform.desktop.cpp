// The desktop: no SD card, an optional joystick, saves of read-only games in the per-user
// directory, no menu program to return to, a clock to trust, and a title bar that reads UTF-8.
#include "platform/Platform.h"

#include "platform/SaveDirectory.h"

#include <SDL_syswm.h>
#include <cstdio>
#include <ctime>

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

FallbackSavePlace fallbackSaveDirectory(const std::string& game_directory)
{
    if (isWritableDirectory(game_directory))
        return {};
    if (std::optional<std::string> directory = perUserSaveDirectory(absolutePath(game_directory)))
        return {FallbackSavePlace::Kind::PerUser, *directory};
    return {FallbackSavePlace::Kind::Nowhere, {}};
}

void startMenuProgram() {}

SaveDate saveFileDate(time_t modified)
{
    struct tm local {};
    if (!localtime_r(&modified, &local))
        return {1, 1, 0, 0};
    return {local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min};
}

void setWindowCaption(const std::string& title, const std::string& icon)
{
    SDL_WM_SetCaption(toUtf8(title).c_str(), toUtf8(icon).c_str());
}

namespace {

int ignoreXError(Display*, XErrorEvent*)
{
    return 0;
}

}  // namespace

bool windowIsDestroyedBy(const SDL_Event& event)
{
    if (event.type != SDL_SYSWMEVENT || !event.syswm.msg || event.syswm.msg->subsystem != SDL_SYSWM_X11 ||
        event.syswm.msg->event.xevent.type != DestroyNotify)
        return false;
    // On the way out SDL still unmaps and frees the gone window; those errors would end the
    // program before its files are written, or with a failure status after.
    XSetErrorHandler(ignoreXError);
    return true;
}
