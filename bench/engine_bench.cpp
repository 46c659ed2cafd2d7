// Start-up cost of the real program: the fixed part (loading the program and its libraries, SDL,
// fonts), what a 20 MB script adds to it against `wc -l` of the same file in the same rounds, and
// the processor time the program uses while it waits.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>
#include <sys/resource.h>
#include <sys/wait.h>
#include <csignal>
#include <sched.h>
#include <fcntl.h>
#include <unistd.h>

#include "GeneratedScript.h"

namespace fs = std::filesystem;

namespace {

const char* const font = "/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf";

fs::path makeGame(const std::string& name, const std::string& start_body, size_t filler_bytes)
{
    fs::path dir = fs::temp_directory_path() / ("tovrane-bench-" + name);
    fs::create_directories(dir);
    std::ofstream script(dir / "0.txt", std::ios::binary);
    script << "*define\ngame\n*start\n" << start_body;
    // Labels of 30 lines each after the start label, never reached: commands, text, comments, jumps.
    static const char* const lines[] = {
        "mov %1,%2+3*4", "if %1>10 goto *label5", "\x82\xA0\x82\xA2\x82\xA4\x82\xA6\x82\xA8@",
        "add %3,1:sub %4,2 ; comment", "bg \"image\\bg1.jpg\",2", "`An English line of one-byte text.`\\",
    };
    size_t written = 0;
    for (int label = 0; written < filler_bytes; ++label) {
        std::string block = "*label" + std::to_string(label) + "\n";
        for (int line = 0; line < 29; ++line)
            block += std::string(lines[line % 6]) + "\n";
        script << block;
        written += block.size();
    }
    return dir;
}

// Runs a shell command and returns its wall-clock seconds and the child's processor seconds.
std::pair<double, double> timeCommand(const std::string& command)
{
    struct rusage before{}, after{};
    getrusage(RUSAGE_CHILDREN, &before);
    auto start = std::chrono::steady_clock::now();
    int status = system(command.c_str());
    auto stop = std::chrono::steady_clock::now();
    getrusage(RUSAGE_CHILDREN, &after);
    (void)status;
    auto seconds = [](const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; };
    double cpu = seconds(after.ru_utime) - seconds(before.ru_utime) + seconds(after.ru_stime) - seconds(before.ru_stime);
    return {std::chrono::duration<double>(stop - start).count(), cpu};
}

// Wall-clock seconds of a whole run of a program, without a shell, its output discarded and SDL
// headless; with `one_core` it runs on the first processor only.
double secondsOfWholeRun(const std::vector<std::string>& args, bool one_core)
{
    auto start = std::chrono::steady_clock::now();
    pid_t pid = fork();
    if (pid == 0) {
        if (one_core) {
            cpu_set_t first;
            CPU_ZERO(&first);
            CPU_SET(0, &first);
            sched_setaffinity(0, sizeof first, &first);
        }
        int null = open("/dev/null", O_WRONLY);
        dup2(null, STDOUT_FILENO);
        dup2(null, STDERR_FILENO);
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        setenv("SDL_AUDIODRIVER", "nosuch", 1);
        std::vector<char*> argv;
        for (const std::string& arg : args)
            argv.push_back(const_cast<char*>(arg.c_str()));
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    waitpid(pid, nullptr, 0);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Starts the program on the game and returns the seconds until it prints a line containing
// `marker`; the program is then stopped.
double secondsUntilOutput(const fs::path& game, const std::string& marker)
{
    int out[2];
    if (pipe(out) != 0)
        return -1;
    auto start = std::chrono::steady_clock::now();
    pid_t pid = fork();
    if (pid == 0) {
        dup2(out[1], STDOUT_FILENO);
        close(out[0]);
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        std::string program = std::string(TOVRANE_BUILD_DIR) + "/tovrane";
        execl(program.c_str(), program.c_str(), "-r", game.c_str(), "-f", font, static_cast<char*>(nullptr));
        _exit(127);
    }
    close(out[1]);
    std::string seen;
    char chunk[4096];
    ssize_t got;
    double seconds = -1;
    while ((got = read(out[0], chunk, sizeof chunk)) > 0) {
        seen.append(chunk, static_cast<size_t>(got));
        if (seen.find(marker) != std::string::npos) {
            seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            break;
        }
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    close(out[0]);
    return seconds;
}

std::string programCommand(const fs::path& game)
{
    return "SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy " + std::string(TOVRANE_BUILD_DIR) + "/tovrane -r " +
           game.string() + " -f " + font + " >/dev/null 2>&1";
}

// The first command of the start label is one the engine does not know: it says so at once.
const char* const first_command = "firstcommandmarker\nend\n";
constexpr size_t LARGE_SCRIPT_BYTES = 20u << 20;

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// Loading the program and its shared libraries only: the version option prints and exits.
void BM_LoadProgramOnly(benchmark::State& state)
{
    const std::string program = std::string(TOVRANE_BUILD_DIR) + "/tovrane";
    for (auto _ : state)
        state.SetIterationTime(secondsOfWholeRun({program, "--version"}, false));
}
BENCHMARK(BM_LoadProgramOnly)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

// Each round starts the program on a script of three lines and on the same with 20 MB of labels
// after it, and runs `wc -l` on the large script, one after the other, so that all three meet the
// machine in the same state. The counters are medians over the rounds, in milliseconds: the fixed
// start, what the large script adds, wc's time, and the ratio of the two (the target is 2 or less).
void BM_ScriptCostAgainstWc(benchmark::State& state)
{
    fs::path small = makeGame("start-small", first_command, 0);
    fs::path large = makeGame("start-large", first_command, LARGE_SCRIPT_BYTES);
    const std::vector<std::string> wc = {"wc", "-l", (large / "0.txt").string()};
    std::vector<double> fixed, added, counted;
    for (auto _ : state) {
        double small_seconds = secondsUntilOutput(small, "firstcommandmarker");
        double large_seconds = secondsUntilOutput(large, "firstcommandmarker");
        double wc_seconds = secondsOfWholeRun(wc, false);
        state.SetIterationTime(large_seconds);
        fixed.push_back(1000 * small_seconds);
        added.push_back(1000 * (large_seconds - small_seconds));
        counted.push_back(1000 * wc_seconds);
    }
    state.counters["fixed_ms"] = median(fixed);
    state.counters["script_adds_ms"] = median(added);
    state.counters["wc_ms"] = median(counted);
    state.counters["adds_per_wc"] = median(added) / median(counted);
}
BENCHMARK(BM_ScriptCostAgainstWc)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(31);

// A game whose script ends the game at once, with `filler_bytes` of the script benchmarks' labels
// after that.
fs::path makeEndingGame(const std::string& name, size_t filler_bytes)
{
    fs::path dir = fs::temp_directory_path() / ("tovrane-bench-" + name);
    fs::create_directories(dir);
    std::string text = "*define\ngame\n*start\nend\n";
    text.reserve(filler_bytes + 4096);
    for (int n = 0; text.size() < filler_bytes; ++n)
        text += labelBlock(n);
    std::ofstream(dir / "0.txt", std::ios::binary) << text;
    return dir;
}


// Whole runs of the program, start to exit, on a game that ends at once and on the same game
// with 20 MB of script after its end, and `wc -l` of that script, one after the other in each
// round, so that all three meet the machine in the same state. Argument 0: on all processors;
// 1: all three on the first one only. The counters are in milliseconds: what the large script
// adds (least large run less least small run, and the same of the medians), wc's least and median
// time, and their ratios (the target is 2 or less).
void BM_WholeStartAgainstWc(benchmark::State& state)
{
    const bool one_core = state.range(0) != 0;
    static const fs::path small = makeEndingGame("whole-small", 0);
    static const fs::path large = makeEndingGame("whole-large", LARGE_SCRIPT_BYTES);
    const std::string program = std::string(TOVRANE_BUILD_DIR) + "/tovrane";
    auto run = [&](const fs::path& game) {
        return secondsOfWholeRun({program, "-r", game.string(), "-f", font}, one_core);
    };
    const std::vector<std::string> wc = {"wc", "-l", (large / "0.txt").string()};
    run(large);  // the file into the page cache
    std::vector<double> smalls, larges, counted;
    for (auto _ : state) {
        smalls.push_back(1000 * run(small));
        larges.push_back(1000 * run(large));
        counted.push_back(1000 * secondsOfWholeRun(wc, one_core));
        state.SetIterationTime(larges.back() / 1000);
    }
    auto least = [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); };
    // What the script adds: the least large run less the least small one, and so for the medians.
    const double min_added = least(larges) - least(smalls), median_added = median(larges) - median(smalls);
    state.counters["small_min_ms"] = least(smalls);
    state.counters["adds_min_ms"] = min_added;
    state.counters["adds_median_ms"] = median_added;
    state.counters["wc_min_ms"] = least(counted);
    state.counters["wc_median_ms"] = median(counted);
    state.counters["min_per_wc"] = min_added / least(counted);
    state.counters["median_per_wc"] = median_added / median(counted);
}
BENCHMARK(BM_WholeStartAgainstWc)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(15);

// The processor share used by `wait 5000`, as a percentage of one core.
void BM_IdleWaitCpuShare(benchmark::State& state)
{
    fs::path waiting = makeGame("wait", "wait 5000\nend\n", 0);
    fs::path at_once = makeGame("nowait", "wait 0\nend\n", 0);
    double share = 0;
    for (auto _ : state) {
        // The run without the wait takes out the cost of starting and ending.
        auto [wall, cpu] = timeCommand(programCommand(waiting));
        auto [base_wall, base_cpu] = timeCommand(programCommand(at_once));
        state.SetIterationTime(wall);
        share = 100.0 * (cpu - base_cpu) / (wall - base_wall);
    }
    state.counters["cpu_percent_of_one_core"] = share;
}
BENCHMARK(BM_IdleWaitCpuShare)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
