// Speed of building a long string variable with add: the same 100-byte add dispatched again and
// again, as a script loop runs it, until the variable holds 1 MB or 10 MB.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "script/ScriptParser.h"

namespace {

constexpr size_t PIECE_BYTES = 100;

class AddFixture {
public:
    AddFixture()
    {
        dir_ = std::filesystem::temp_directory_path() / ("tovrane-string-bench-" + std::to_string(getpid()));
        std::filesystem::create_directories(dir_);
        std::ofstream(dir_ / "0.txt", std::ios::binary)
            << "*start\nadd $1,\"" << std::string(PIECE_BYTES, 'a') << "\"\n";
        parser_.archive_path = dir_.string() + "/";
        opened_ = parser_.open() == 0;
        parser_.script_h.reset();
        parser_.setCurrentLabel("start");
        for (int i = 0; i < 3 && !parser_.script_h.isName("add"); ++i)
            parser_.readToken();
        opened_ = opened_ && parser_.script_h.isName("add");
        add_position_ = parser_.script_h.getCurrent();
    }
    ~AddFixture() { std::filesystem::remove_all(dir_); }

    bool opened() const { return opened_; }  // and standing at the add
    void clear() { parser_.script_h.variable_data[1].str.clear(); }
    size_t length() const { return parser_.script_h.variable_data[1].str.size(); }
    // One add, read and dispatched from its place in the script.
    void runAdd()
    {
        parser_.script_h.setCurrent(add_position_);
        parser_.readToken();
        benchmark::DoNotOptimize(parser_.parseLine());
    }

private:
    std::filesystem::path dir_;
    ScriptParser parser_;
    bool opened_ = false;
    const char* add_position_ = nullptr;
};

void BM_BuildStringWithAdd(benchmark::State& state)
{
    AddFixture fixture;
    if (!fixture.opened()) {
        state.SkipWithError("the script could not be opened");
        return;
    }
    const size_t target = static_cast<size_t>(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        fixture.clear();
        state.ResumeTiming();
        while (fixture.length() < target)
            fixture.runAdd();
    }
    if (fixture.length() < target)
        state.SkipWithError("the string did not grow");
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(target));
}
BENCHMARK(BM_BuildStringWithAdd)->Arg(1 << 20)->Arg(10 << 20)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
