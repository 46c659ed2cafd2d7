// The few things the handheld does differently from a desktop: storage remount, joystick, where
// saves go when the game directory is read-only, menu program, save dates, window title.
// Platform.desktop.cpp, Platform.handheld.cpp and Platform.web.cpp define these; the build picks one.
#pragma once

#include <SDL.h>

#include <ctime>
#include <optional>
#include <string>

// Remounts the handheld's SD card for synchronous writes; nothing on the desktop.
void remountStorage();

// Opens joystick 0 after SDL's joystick subsystem is up. The handheld cannot be played without it,
// so there a failure prints the start-up message and exits; on the desktop it prints one line and
// returns null (keyboard and mouse only).
SDL_Joystick* openJoystick();

// Where the game's persistent files go when no directory was given for them: the game directory
// itself when it is writable, as it always is on the handheld's card; on the desktop otherwise the
// per-user directory (SaveDirectory.h), or nowhere when no home directory is known.
struct FallbackSavePlace {
    enum class Kind { GameDirectory, PerUser, Nowhere };
    Kind kind = Kind::GameDirectory;
    std::string directory;  // for PerUser
};
FallbackSavePlace fallbackSaveDirectory(const std::string& game_directory);

// Hands the device back to its menu program when the process ends; nothing on the desktop.
void startMenuProgram();

// The date a save slot shows in the save and load menus and gives to savetime.
struct SaveDate {
    int month, day, hour, minute;
};

// The desktop shows when the slot's file was last written, in local time. The handheld's clock is
// not trusted, so there every save shows 1/1 00:00.
SaveDate saveFileDate(time_t modified);

// The local-time date of a file written at `modified` (1/1 00:00 when the clock cannot say), for
// the platforms whose clock is trusted.
SaveDate localFileDate(time_t modified);

// Sets the window title and icon title, given in the script's encoding. The desktop's window
// manager reads them as UTF-8; the handheld has no title bar and takes the bytes as they are.
void setWindowCaption(const std::string& title, const std::string& icon);

// Whether a game without click-wait cursor images gets the engine's own blinking mark: on the
// desktop; the handheld shows what the game ships, as it always has.
bool builtInClickCursor();

// Gives the window our own icon; call before the first video mode is set. Nothing on the handheld.
void setWindowIcon();
// Called after a persistent file (save slot, global variables, logs, read-state, settings) was
// replaced. Disks keep it by themselves; the browser's storage is copied out before this returns,
// so a page closed right after a save keeps it.
void persistentFileWritten();
// Whether the event tells that the game's window was destroyed under it (a window list's "close",
// xdotool): SDL hands that news on only as a window-system event. Never on the handheld.
bool windowIsDestroyedBy(const SDL_Event& event);
