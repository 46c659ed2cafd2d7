// Start-up cost of the real program on a large generated script against `wc -l` of the same file,
// and the processor time the program uses while it waits.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <csignal>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

const char* const font = "/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf";

fs::path makeGame(const std::string& name, const std::string& start_body, size_t filler_bytes)
{
    fs::path dir = fs::temp_directory_path() / ("tovrane-bench-" + name);
    fs::create_directories(dir);
    std::ofstream script(dir / "0.txt", std::ios::binary);
    script << "*define\ngame\n*start\n" << start_body;
    // Many labels of mixed commands after the start label, never reached.
    size_t written = 0;
    for (int label = 0; written < filler_bytes; ++label) {
        std::string block = "*label" + std::to_string(label) + "\nmov %1,%2+3*4\nif %1>10 goto *label" +
                            std::to_string(label) + "\nadd %3,1:sub %4,2 ; comment\n";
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

void BM_StartToFirstCommand(benchmark::State& state)
{
    fs::path game = makeGame("start", first_command, 20u << 20);
    for (auto _ : state)
        state.SetIterationTime(secondsUntilOutput(game, "firstcommandmarker"));
}
BENCHMARK(BM_StartToFirstCommand)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_WcOfTheSameScript(benchmark::State& state)
{
    fs::path game = makeGame("start", first_command, 20u << 20);
    for (auto _ : state) {
        auto [wall, cpu] = timeCommand("wc -l " + (game / "0.txt").string() + " >/dev/null");
        state.SetIterationTime(wall);
    }
}
BENCHMARK(BM_WcOfTheSameScript)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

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
