// The script checker behind --check: reads a game's script as the player does, runs none of it,
// and reports what would stop or mislead the game, one line per finding in the form compilers use.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct CheckFinding {
    std::string file;  // the script file the line came from, as found in the game directory
    int line = 0;      // 1-based within that file
    bool error = false;
    std::string message;
};

struct CheckReport {
    std::vector<CheckFinding> findings;  // in script order
    bool unreadable = false;             // the game's script could not be read at all
    std::string unreadable_reason;
    int errors() const;
    int warnings() const;
};

// A command whose handler ends the game with a parse error after `game`.
bool isDefineOnlyCommand(std::string_view name);

// Checks the game in `game_directory` (empty or ending in "/"); `key_exe` names the program that
// holds the key table of a "kavomain.___" script.
CheckReport checkGame(const std::string& game_directory, const std::optional<std::string>& key_exe);

// Prints the findings as "FILE:LINE: error: …" or "FILE:LINE: warning: …" and a last line
// "N errors, M warnings"; returns the exit status: 0 clean or warnings only, 1 errors, 2 unreadable.
int printCheckReport(const CheckReport& report);
