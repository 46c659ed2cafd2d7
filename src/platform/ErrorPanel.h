// The panel that shows the player why the game stopped, before the program exits.
// ErrorPanel.desktop.cpp and ErrorPanel.handheld.cpp define it; the build option TOVRANE_HANDHELD picks one.
#pragma once

#include <string>
#include <vector>

// How long the panel waits for the player before the program goes on to exit.
constexpr int ERROR_PANEL_TIMEOUT_MS = 60000;

// Shows `lines` (UTF-8) on a plain panel over the whole window, written with `font_file`, and
// waits for a key, a click, a close request, a quit signal or `timeout_ms`. Returns at once when
// there is no window to show it in (the dummy video driver), and on the handheld.
void showErrorPanel(const std::vector<std::string>& lines, const std::string& font_file, int timeout_ms);
