// Runs a script through the engine object in a child process, up to its end, a fatal error or
// the first wait, and reports its output, exit status and final variables.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "script/ScriptParser.h"

class TempDir;

struct ScriptOptions {
    // The label to start at and the mode to run in; "define" in DEFINE_MODE runs a define section.
    std::string start_label = "start";
    int mode = NORMAL_MODE;
    // Off, the loop reads and dispatches every statement, even those it could run decoded.
    bool decode_statements = true;
};

struct ScriptRun {
    int exit_status = -1;  // 0..255 as the shell sees it (exit(-1) gives 255); -1 when killed
    std::string output;    // standard output of the run
    bool waited = false;   // a command returned RESULT_WAIT (no event loop runs it on)
    std::vector<int> num;  // %0 .. %4096 at the end (4096 is the spare record)
    std::vector<std::string> str;
    int nest_depth = 0;
    int current_line = 0;
    std::string current_label;
    // What the reader left behind: its positions (as offsets into the script), the end status,
    // the current and the pushed variable, the kidoku flag and the read-state bitmap.
    std::string reader_state;

    int var(int number) const { return num.at(static_cast<size_t>(number)); }
    const std::string& text(int number) const { return str.at(static_cast<size_t>(number)); }
};

// The script is written as "0.txt" into `dir`, which is the game directory of the run.
ScriptRun runScript(const TempDir& dir, const std::string& script, const ScriptOptions& options = {});
// The same in a fresh directory.
ScriptRun runScript(const std::string& script, const ScriptOptions& options = {});

struct ChildRun {
    int exit_status = -1;  // as in ScriptRun
    std::string output;    // standard output of the child
};

// Runs `body` in a forked child whose standard output is captured; the child exits with status 0
// when `body` returns. For code that ends the process (fatal errors, the end command).
ChildRun runInChild(const std::function<void()>& body);
