// The GP2X handheld: remount the SD card, require the joystick, keep saves in the game directory,
// return to the menu program at exit, and a fixed save date.
#include "platform/Platform.h"

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

void remountStorage()
{
    // The result is ignored: without the remount writes are merely slower to reach the card.
    [[maybe_unused]] int status =
        system("/bin/mount -t vfat -o remount,sync,iocharset=utf8 /dev/mmcsd/disc0/part1 /mnt/sd");
}

SDL_Joystick* openJoystick()
{
    SDL_Joystick* joystick = nullptr;
    if (SDL_InitSubSystem(SDL_INIT_JOYSTICK) == 0)
        joystick = SDL_JoystickOpen(0);
    if (!joystick) {
        printf("Couldn't initialize JOYSTICK: %s\n", SDL_GetError());
        exit(-1);
    }
    return joystick;
}

FallbackSavePlace fallbackSaveDirectory(const std::string&)
{
    return {};
}

void startMenuProgram()
{
    // When the menu program is missing, execl returns and the process simply ends.
    if (chdir("/usr/gp2x") == 0)
        execl("/usr/gp2x/gp2xmenu", "/usr/gp2x/gp2xmenu", static_cast<char*>(nullptr));
}

SaveDate saveFileDate(time_t)
{
    return {1, 1, 0, 0};
}

void setWindowCaption(const std::string& title, const std::string& icon)
{
    SDL_WM_SetCaption(title.c_str(), icon.c_str());
}

bool builtInClickCursor()
{
    return false;
}

void setWindowIcon() {}
void persistentFileWritten() {}
bool windowIsDestroyedBy(const SDL_Event&)
{
    return false;
}
