// Where a game keeps its saves, logs and settings when that is not the game directory itself:
// the per-user directory, its name, and the checks and creation around it.
#pragma once

#include <optional>
#include <string>

// `path` (a directory or a file) as an absolute path without a trailing "/", links resolved as far
// as it exists; the empty text stands for the current directory.
std::string absolutePath(const std::string& path);

// The base of per-user data: XDG_DATA_HOME when it is an absolute path (a relative one is invalid
// and ignored), else HOME's .local/share, else that of the password database's home directory
// (`passwd_home`, null when there is none). None when no absolute home is known: the root of the
// file system is never a place for saves.
std::optional<std::string> dataHomeFrom(const char* xdg_data_home, const char* home, const char* passwd_home);

// dataHomeFrom with this process's environment and password entry.
std::optional<std::string> dataHome();

// dataHome()/tovrane/NAME, none when there is no data home. NAME is the game directory's last
// component, a '-' and a hash of its absolute path, so two games in folders of the same name
// never share their saves.
std::optional<std::string> perUserSaveDirectory(const std::string& absolute_game_directory);

// Whether this process may create files in `directory` (the empty text: the current directory).
bool isWritableDirectory(const std::string& directory);

// Creates the directory and its missing parents. Returns 0, or the errno of the step that failed.
int makeDirectories(const std::string& path);
