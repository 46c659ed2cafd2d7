// The script runner of the tests: a forked child runs the engine's execution loop, and at its exit
// (end command, fatal error or a wait) writes its variables after a marker on standard output.
#include "support/ScriptRunner.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

#include <SDL_ttf.h>

#include "engine/TovraneLabel.h"
#include "support/TestSupport.h"

namespace {

// Runs scripts in a forked child, because the end command and fatal errors end the whole process.
// The child sends everything through a pipe: the script's own output, a wait marker if the
// execution loop returned, then this marker and the engine's state, written by an exit handler.
// The parent reads to the end of the pipe, splits the text at the markers and parses the dump.
// dumpState() and parseDump() must agree on the order of the fields.
const char dump_marker[] = "\n\x01\x02 variables\n";

// An exit handler takes no arguments, so dumpState() finds the engine here.
TovraneLabel* running_engine = nullptr;

// Binary-safe: every text is written with its length.
void dumpState()
{
    if (!running_engine)
        return;
    const TovraneLabel& engine = *running_engine;
    printf("%s", dump_marker);
    printf("%d %d %zu %s\n", static_cast<int>(engine.nest_infos.size()), engine.current_line,
           engine.current_label_info.name.size(), engine.current_label_info.name.c_str());
    const ScriptHandler& script = engine.script_h;
    // Offsets can be compared between runs, unlike addresses. Subtracting integers stays defined
    // even for a pointer outside the buffer.
    auto offset = [&](const char* position) {
        return static_cast<long long>(reinterpret_cast<uintptr_t>(position) - reinterpret_cast<uintptr_t>(script.script_buffer.data()));
    };
    std::string state = std::to_string(offset(script.getCurrent())) + " " + std::to_string(offset(script.getNext())) + " " +
                        std::to_string(script.getEndStatus()) + " " + std::to_string(script.current_variable.type) + " " +
                        std::to_string(script.current_variable.var_no) + " " + std::to_string(script.pushed_variable.type) + " " +
                        std::to_string(script.pushed_variable.var_no) + " " + std::to_string(script.isKidoku()) + " ";
    for (unsigned char bits : script.kidoku_buffer) {
        static const char hex[] = "0123456789abcdef";
        // High half first, so 0xA5 becomes "a5".
        state += hex[bits >> 4];
        state += hex[bits & 15];
    }
    printf("%zu %s\n", state.size(), state.c_str());
    for (const VariableData& variable : engine.script_h.variable_data) {
        printf("%d %zu ", variable.num, variable.str.size());
        fwrite(variable.str.data(), 1, variable.str.size(), stdout);
        printf("\n");
    }
    fflush(stdout);
}

[[noreturn]] void runChild(const TempDir& dir, const ScriptOptions& options)
{
    static std::unique_ptr<TovraneLabel> engine = std::make_unique<TovraneLabel>();
    engine->setArchivePath(dir.str());
    engine->enableButtonShortCut();
    // Script coordinates become pixels of the handheld's 320 x 240 picture, as the tests expect.
    engine->useHandheldSize();
    // Text is drawn even without a screen; its first character delay ends the run as a wait.
    engine->resolved_font_file = encodingFontPath();
    if (engine->open() != 0 || TTF_Init() != 0)
        exit(1);
    running_engine = engine.get();
    atexit(dumpState);
    engine->script_h.reset();
    engine->ScriptParser::reset();
    engine->resetSentenceFont();
    engine->current_mode = options.mode;
    engine->decode_statements = options.decode_statements;
    engine->setCurrentLabel(options.start_label.c_str());
    engine->readToken();
    engine->executeLabel();
    printf("%s", "\x01\x02 waits\n");
    exit(0);
}

void parseDump(const std::string& dump, ScriptRun& run)
{
    std::istringstream in(dump);
    size_t name_length = 0;
    in >> run.nest_depth >> run.current_line >> name_length;
    // Drops exactly one separator, so a name that begins with a blank keeps it: for "5 start" the
    // length 5 is read, the space dropped and "start" taken.
    in.get();
    run.current_label.resize(name_length);
    in.read(run.current_label.data(), static_cast<std::streamsize>(name_length));
    size_t state_length = 0;
    in >> state_length;
    in.get();
    run.reader_state.resize(state_length);
    in.read(run.reader_state.data(), static_cast<std::streamsize>(state_length));
    // The bound is inclusive because the spare record is dumped too. A record "7 3 a b" gives the
    // number 7 and the text "a b".
    for (int i = 0; i <= VARIABLE_RANGE; ++i) {
        int num = 0;
        size_t length = 0;
        in >> num >> length;
        in.get();
        std::string text(length, '\0');
        in.read(text.data(), static_cast<std::streamsize>(length));
        run.num.push_back(num);
        run.str.push_back(text);
    }
}

}  // namespace

ChildRun runInChild(const std::function<void()>& body)
{
    ChildRun run;
    int pipe_ends[2];
    if (pipe(pipe_ends) != 0)
        return run;
    // Text still buffered here would be copied by the fork and turn up in the child's captured
    // output.
    fflush(stdout);
    pid_t child = fork();
    if (child == 0) {
        close(pipe_ends[0]);
        dup2(pipe_ends[1], STDOUT_FILENO);
        close(pipe_ends[1]);
        alarm(30);  // code that never ends is killed and reported as such
        body();
        fflush(stdout);
        exit(0);
    }
    // While the parent holds a write end, its read would not see the end of the stream.
    close(pipe_ends[1]);
    char chunk[4096];
    ssize_t got;
    // Read before waitpid(), as a child that fills the pipe blocks until someone empties it.
    while ((got = read(pipe_ends[0], chunk, sizeof chunk)) > 0)
        run.output.append(chunk, static_cast<size_t>(got));
    close(pipe_ends[0]);
    int status = 0;
    waitpid(child, &status, 0);
    // A child killed by a signal, such as the alarm, keeps the status -1.
    if (WIFEXITED(status))
        run.exit_status = WEXITSTATUS(status);
    return run;
}

ScriptRun runScript(const TempDir& dir, const std::string& script, const ScriptOptions& options)
{
    dir.write("0.txt", script);
    ChildRun child = runInChild([&] { runChild(dir, options); });
    ScriptRun run;
    run.exit_status = child.exit_status;
    const std::string& output = child.output;
    const std::string wait_marker = "\x01\x02 waits\n";
    size_t dump_at = output.find(dump_marker);
    // Without a dump marker the position is npos, and the whole output is taken.
    std::string before = output.substr(0, dump_at);
    size_t wait_at = before.find(wait_marker);
    run.waited = wait_at != std::string::npos;
    run.output = run.waited ? before.substr(0, wait_at) : before;
    if (dump_at != std::string::npos) {
        // sizeof counts the terminating null, which is not in the output, hence the -1.
        parseDump(output.substr(dump_at + sizeof dump_marker - 1), run);
    } else {
        // Keeps var() and text() in range when there is no dump.
        run.num.assign(VARIABLE_RANGE + 1, 0);
        run.str.assign(VARIABLE_RANGE + 1, "");
    }
    return run;
}

ScriptRun runScript(const std::string& script, const ScriptOptions& options)
{
    // The child leaves through exit(), which does not destroy automatic objects, so its copy of
    // the directory object is not destroyed there.
    TempDir dir;
    return runScript(dir, script, options);
}
