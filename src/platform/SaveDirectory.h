// Where a game keeps its saves, logs and settings when that is not the game directory itself:
// the per-user directory, its name, and the checks and creation around it.
#pragma once

#include <string>

// `path` (a directory or a file) as an absolute path without a trailing "/", links resolved as far
// as it exists; the empty text stands for the current directory.
std::string absolutePath(const std::string& path);

// $XDG_DATA_HOME/tovrane/NAME, or ~/.local/share/tovrane/NAME when the variable is unset or empty.
// NAME is the game directory's last component, a '-' and a hash of its absolute path, so two
// games in folders of the same name never share their saves.
std::string perUserSaveDirectory(const std::string& absolute_game_directory);

// Whether this process may create files in `directory` (the empty text: the current directory).
bool isWritableDirectory(const std::string& directory);

// Creates the directory and its missing parents. Returns 0, or the errno of the step that failed.
int makeDirectories(const std::string& path);
