// Speed of the label and file logs as they grow: adding distinct names one by one (every label
// passed, every image shown) and reading back a log file of as many entries at start.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "script/ScriptParser.h"

namespace {

// Label-like names: distinct, of similar length, and sharing long prefixes as real labels do.
std::vector<std::string> distinctNames(size_t count)
{
    std::vector<std::string> names;
    names.reserve(count);
    for (size_t i = 0; i < count; ++i)
        names.push_back("scene_label_" + std::to_string(i));
    return names;
}

void BM_AddDistinctLogNames(benchmark::State& state)
{
    const std::vector<std::string> names = distinctNames(static_cast<size_t>(state.range(0)));
    ScriptHandler script;
    for (auto _ : state) {
        state.PauseTiming();
        script.resetLog(script.label_log);
        state.ResumeTiming();
        for (const std::string& name : names)
            benchmark::DoNotOptimize(script.findAndAddLog(script.label_log, name.c_str(), true));
    }
    if (script.label_log.num_logs() != static_cast<int>(names.size()))
        state.SkipWithError("a distinct name was not added");
    state.counters["ns_per_name"] = benchmark::Counter(
        static_cast<double>(names.size()) * static_cast<double>(state.iterations()),
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_AddDistinctLogNames)->Arg(50000)->Arg(1000000)->Unit(benchmark::kMillisecond);

// The label log file as the engine writes it, read by the start-up of the next run.
void BM_ReadLabelLogFile(benchmark::State& state)
{
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("tovrane-log-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    ScriptParser parser;
    parser.archive_path = dir.string() + "/";
    for (const std::string& name : distinctNames(static_cast<size_t>(state.range(0))))
        parser.script_h.findAndAddLog(parser.script_h.label_log, name.c_str(), true);
    parser.writeLog(parser.script_h.label_log);
    const int written = parser.script_h.label_log.num_logs();

    for (auto _ : state)
        parser.readLog(parser.script_h.label_log);
    if (parser.script_h.label_log.num_logs() != written)
        state.SkipWithError("the log read back differs");
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_ReadLabelLogFile)->Arg(50000)->Arg(1000000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
