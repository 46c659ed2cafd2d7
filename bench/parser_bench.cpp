// Speed of the execution loop: five million iterations of add, if and mov on numeric variables,
// and of mov, add and len on a string, against the same loops in Lua 5.4 measured in the same run.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include "engine/TovraneLabel.h"

namespace {

constexpr int iterations = 5000000;

// The same loop written in the script language and in Lua 5.4.
struct Loop {
    std::string script, lua;
    int statements_per_iteration;  // the loop step (next) included
};

const std::string count = std::to_string(iterations);
const Loop loops[] = {
    {"*start\nfor %0 = 1 to " + count + "\nadd %1,1\nif %1 > 2 mov %2,%1\nnext\nend\n",
     "local v = {}\nfor i = 0, 10 do v[i] = 0 end\nfor i = 1, " + count + " do\n  v[1] = v[1] + 1\n"
     "  if v[1] > 2 then v[2] = v[1] end\nend\nif v[2] ~= " + count + " then os.exit(1) end\n",
     4},
    {"*start\nfor %0 = 1 to " + count + "\nmov $1,\"abc\"\nadd $1,\"d\"\nlen %1,$1\nnext\nend\n",
     "local s, v = {}, {}\nfor i = 1, " + count + " do\n  s[1] = \"abc\"\n  s[1] = s[1] .. \"d\"\n  v[1] = #s[1]\nend\n"
     "if v[1] ~= 4 then os.exit(1) end\n",
     4},
};

std::string makeGameDirectory(const Loop& loop)
{
    std::string pattern = (std::filesystem::temp_directory_path() / "tovrane-bench-XXXXXX").string();
    if (!mkdtemp(pattern.data()))
        return {};
    std::ofstream(pattern + "/0.txt", std::ios::binary) << loop.script;
    std::ofstream(pattern + "/loop.lua", std::ios::binary) << loop.lua;
    return pattern;
}

// The end command ends the process, so the script runs in a child; its start-up is a tiny part.
double secondsForScript(const std::string& directory)
{
    auto start = std::chrono::steady_clock::now();
    pid_t child = fork();
    if (child == 0) {
        if (!freopen("/dev/null", "w", stdout))
            _exit(2);
        TovraneLabel engine;
        engine.setArchivePath(directory);
        if (engine.open() != 0)
            _exit(2);
        engine.script_h.reset();
        engine.reset();
        engine.current_mode = NORMAL_MODE;
        engine.setCurrentLabel("start");
        engine.readToken();
        engine.executeLabel();
        _exit(3);  // the loop never waits: reaching here is a fault
    }
    int status = 0;
    waitpid(child, &status, 0);
    auto stop = std::chrono::steady_clock::now();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return -1;
    return std::chrono::duration<double>(stop - start).count();
}

double secondsForLua(const std::string& directory)
{
    std::string command = "lua5.4 '" + directory + "/loop.lua'";
    auto start = std::chrono::steady_clock::now();
    int status = system(command.c_str());
    auto stop = std::chrono::steady_clock::now();
    if (status != 0)
        return -1;
    return std::chrono::duration<double>(stop - start).count();
}

// Argument 0: add, if and mov on numeric variables; 1: mov, add and len on a string.
void BM_Loop(benchmark::State& state)
{
    const Loop& loop = loops[state.range(0)];
    std::string directory = makeGameDirectory(loop);
    double script_total = 0, lua_total = 0;
    for (auto _ : state) {
        double script_seconds = secondsForScript(directory);
        double lua_seconds = secondsForLua(directory);
        if (script_seconds < 0 || lua_seconds < 0) {
            state.SkipWithError("the script or the Lua loop failed");
            break;
        }
        script_total += script_seconds;
        lua_total += lua_seconds;
        state.SetIterationTime(script_seconds);
    }
    std::filesystem::remove_all(directory);
    double runs = static_cast<double>(state.iterations());
    double statements = static_cast<double>(iterations) * loop.statements_per_iteration * runs;
    state.counters["commands_per_s"] = statements / script_total;
    state.counters["ns_per_statement"] = script_total * 1e9 / statements;
    state.counters["lua_ns_per_statement"] = lua_total * 1e9 / statements;
    state.counters["time_ratio_to_lua"] = script_total / lua_total;
}

}  // namespace

BENCHMARK(BM_Loop)->Arg(0)->Arg(1)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
