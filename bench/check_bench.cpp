// Speed of --check on a generated 20 MB script of labels, commands, text and jumps, beside the
// player's own load of the same script (the yardstick: the checker loads it the same way first).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>

#include "script/ScriptHandler.h"
#include "tools/check/ScriptCheck.h"

namespace {

constexpr size_t SCRIPT_BYTES = 20u << 20;

// One label as games write them: assignments, a picture, full-width text, a choice, a loop and a
// jump to an earlier label; each label names files that are missing, as a large game's would
// before its pictures are in place.
std::string labelBlock(int n)
{
    const std::string number = std::to_string(n);
    const std::string earlier = std::to_string(n / 2);
    return "*label" + number + "\n"
           "mov %" + std::to_string(n % 200) + "," + number + " : add %1,%2*3+4\n"
           "bg \"image\\bg" + number + ".jpg\",2\n"
           "\x82\xA0\x82\xA2\x82\xA4\x82\xA6\x82\xA8%1\x81\x41\x82\xA9\x82\xAB\x82\xAD\x82\xAF\x82\xB1@\n"
           "; a comment line about the scene\n"
           "select \"\x82\xA0\x82\xA2\",*label" + earlier + ",\"\x82\xA4\x82\xA6\",*label" + number + "\n"
           "for %3 = 1 to 3\n    wait 100\nnext\n"
           "if %0 > 3 goto *label" + earlier + "\n";
}

class GameFixture {
public:
    GameFixture()
    {
        dir_ = std::filesystem::temp_directory_path() / ("tovrane-check-bench-" + std::to_string(getpid()));
        std::filesystem::create_directories(dir_);
        std::string text = "*define\ngame\n*start\n";
        text.reserve(SCRIPT_BYTES + 512);
        for (int n = 0; text.size() < SCRIPT_BYTES; ++n)
            text += labelBlock(n);
        FILE* fp = fopen((dir_ / "0.txt").c_str(), "wb");
        fwrite(text.data(), 1, text.size(), fp);
        fclose(fp);
        bytes_ = text.size();
    }
    ~GameFixture() { std::filesystem::remove_all(dir_); }

    std::string directory() const { return dir_.string() + "/"; }
    size_t bytes() const { return bytes_; }

private:
    std::filesystem::path dir_;
    size_t bytes_ = 0;
};

const GameFixture& fixture()
{
    static const GameFixture game;
    return game;
}

void BM_PlayerLoad20MB(benchmark::State& state)
{
    const GameFixture& game = fixture();
    for (auto _ : state) {
        auto script = std::make_unique<ScriptHandler>();
        benchmark::DoNotOptimize(script->readScript(game.directory()));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * game.bytes()));
}

void BM_Check20MB(benchmark::State& state)
{
    const GameFixture& game = fixture();
    int errors = 0, warnings = 0;
    for (auto _ : state) {
        CheckReport report = checkGame(game.directory(), std::nullopt);
        errors = report.errors();
        warnings = report.warnings();
        benchmark::DoNotOptimize(errors);
    }
    // Every label's picture is missing: one warning each, and no errors.
    state.counters["errors"] = errors;
    state.counters["warnings"] = warnings;
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * game.bytes()));
}

}  // namespace

BENCHMARK(BM_PlayerLoad20MB)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_Check20MB)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_MAIN();
