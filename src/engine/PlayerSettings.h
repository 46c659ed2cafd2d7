// The player's settings that the environment file has no place for, kept in a small text file of
// our own beside it ("tovrane-settings.txt" in the save directory), one "name=value" a line.
#pragma once

#include <optional>
#include <string>
#include <string_view>

constexpr const char* PLAYER_SETTINGS_FILE_NAME = "tovrane-settings.txt";

struct PlayerSettings {
    std::optional<int> automode_time;  // ms a page waits in automatic mode
    std::optional<int> window_scale;   // 1 .. MAX_WINDOW_SCALE
    bool high_contrast_menus = false;
    bool self_voicing = false;         // the text read aloud from the start
};

// Ranges the settings screen and the file both keep to.
constexpr int MIN_AUTOMODE_TIME = 500;
constexpr int MAX_AUTOMODE_TIME = 10000;

// Reads the file's text. Unknown names, malformed lines and values out of range are passed over,
// so a damaged file gives the defaults for what it spoils and nothing else.
PlayerSettings parsePlayerSettings(std::string_view text);
std::string formatPlayerSettings(const PlayerSettings& settings);
