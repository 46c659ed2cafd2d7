// What the handheld does differently from a desktop (storage remount, joystick, menu program, save
// dates): Platform.desktop.cpp and Platform.handheld.cpp define it; TOVRANE_HANDHELD picks one.
#pragma once

#include <SDL.h>

#include <ctime>

// Remounts the handheld's SD card for synchronous writes; nothing on the desktop.
void remountStorage();

// Opens joystick 0 after SDL's joystick subsystem is up. The handheld cannot be played without it,
// so there a failure prints the start-up message and exits; on the desktop it prints one line and
// returns null (keyboard and mouse only).
SDL_Joystick* openJoystick();

// Hands the device back to its menu program when the process ends; nothing on the desktop.
void startMenuProgram();

// The date a save slot shows in the save and load menus and gives to savetime.
struct SaveDate {
    int month, day, hour, minute;
};

// The desktop shows when the slot's file was last written, in local time. The handheld's clock is
// not trusted, so there every save shows 1/1 00:00.
SaveDate saveFileDate(time_t modified);
