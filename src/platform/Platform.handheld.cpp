// The GP2X handheld: remount the SD card, require the joystick, return to the menu program at exit.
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

void startMenuProgram()
{
    // When the menu program is missing, execl returns and the process simply ends.
    if (chdir("/usr/gp2x") == 0)
        execl("/usr/gp2x/gp2xmenu", "/usr/gp2x/gp2xmenu", static_cast<char*>(nullptr));
}

void setWindowCaption(const std::string& title, const std::string& icon)
{
    SDL_WM_SetCaption(title.c_str(), icon.c_str());
}
