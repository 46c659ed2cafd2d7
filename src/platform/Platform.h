// The few things the handheld does differently from a desktop: storage remount, joystick, menu
// program, window title.
// Platform.desktop.cpp and Platform.handheld.cpp define these; the build option TOVRANE_HANDHELD picks one.
#pragma once

#include <SDL.h>

#include <string>

// Remounts the handheld's SD card for synchronous writes; nothing on the desktop.
void remountStorage();

// Opens joystick 0 after SDL's joystick subsystem is up. The handheld cannot be played without it,
// so there a failure prints the start-up message and exits; on the desktop it prints one line and
// returns null (keyboard and mouse only).
SDL_Joystick* openJoystick();

// Hands the device back to its menu program when the process ends; nothing on the desktop.
void startMenuProgram();

// Sets the window title and icon title, given in the script's encoding. The desktop's window
// manager reads them as UTF-8; the handheld has no title bar and takes the bytes as they are.
void setWindowCaption(const std::string& title, const std::string& icon);
