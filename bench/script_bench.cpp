// Speed of the script store on a generated 20 MB script of many labels, text and commands:
// reading the file once (the reference), loading with the label index, and tokenizing all of it.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "GeneratedScript.h"
#include "script/ScriptHandler.h"

namespace {

constexpr size_t SCRIPT_BYTES = 20u << 20;

class ScriptFixture {
public:
    ScriptFixture()
    {
        dir_ = std::filesystem::temp_directory_path() / ("tovrane-bench-" + std::to_string(getpid()));
        std::filesystem::create_directories(dir_);
        std::string text;
        text.reserve(SCRIPT_BYTES + 512);
        for (int n = 0; text.size() < SCRIPT_BYTES; ++n) text += labelBlock(n);
        FILE* fp = fopen((dir_ / "0.txt").c_str(), "wb");
        fwrite(text.data(), 1, text.size(), fp);
        fclose(fp);
        bytes_ = text.size();
    }
    ~ScriptFixture() { std::filesystem::remove_all(dir_); }

    std::string directory() const { return dir_.string() + "/"; }
    std::string file() const { return (dir_ / "0.txt").string(); }
    size_t bytes() const { return bytes_; }

private:
    std::filesystem::path dir_;
    size_t bytes_ = 0;
};

const ScriptFixture& fixture()
{
    static ScriptFixture instance;
    return instance;
}

// Bytes per second, and the time per byte ("1.5n" is 1.5 ns per byte).
void countBytes(benchmark::State& state, size_t bytes)
{
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
    state.counters["per_byte"] = benchmark::Counter(static_cast<double>(bytes),
                                                    benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// The reference: the same bytes read once into fresh memory, in the blocks the loader reads.
void BM_ReadFileOnce(benchmark::State& state)
{
    const ScriptFixture& f = fixture();
    for (auto _ : state) {
        std::unique_ptr<char[]> buffer = std::make_unique_for_overwrite<char[]>(f.bytes() + 1);
        FILE* fp = fopen(f.file().c_str(), "rb");
        size_t total = 0, got;
        while ((got = fread(buffer.get() + total, 1, std::min<size_t>(4096, f.bytes() + 1 - total), fp)) > 0) total += got;
        fclose(fp);
        benchmark::DoNotOptimize(buffer.get());
    }
    countBytes(state, f.bytes());
}
BENCHMARK(BM_ReadFileOnce)->Unit(benchmark::kMillisecond);

void BM_LoadAndLabel(benchmark::State& state)
{
    const ScriptFixture& f = fixture();
    for (auto _ : state) {
        ScriptHandler script;
        script.readScript(f.directory());
        benchmark::DoNotOptimize(script.num_of_labels);
    }
    countBytes(state, f.bytes());
}
BENCHMARK(BM_LoadAndLabel)->Unit(benchmark::kMillisecond);

// Every token of the script; the arguments of commands are skipped as an unknown command's are.
void BM_TokenizeAll(benchmark::State& state)
{
    const ScriptFixture& f = fixture();
    static ScriptHandler script;
    script.readScript(f.directory());
    const char* end = script.script_buffer.data() + script.script_buffer_length;
    size_t tokens = 0;
    for (auto _ : state) {
        script.setCurrent(script.script_buffer.data());
        tokens = 0;
        for (;;) {
            const char* token = script.readToken();
            ++tokens;
            if (*token == '\0' && script.getNext() >= end) break;
            if (!script.isText() && (*token >= 'a' && *token <= 'z')) script.skipToken();
        }
        benchmark::DoNotOptimize(tokens);
    }
    countBytes(state, f.bytes());
    state.counters["tokens"] = static_cast<double>(tokens);
}
BENCHMARK(BM_TokenizeAll)->Unit(benchmark::kMillisecond);

// What every jump and return asks of the label index: the label of an address and of a line, and
// a label by name, at positions spread over the script's tens of thousands of labels.
void BM_LabelLookups(benchmark::State& state)
{
    const ScriptFixture& f = fixture();
    static ScriptHandler script;
    script.readScript(f.directory());
    constexpr int LOOKUPS = 256;
    std::vector<const char*> addresses;
    std::vector<int> lines;
    std::vector<std::string> names;
    int total_lines = script.labelAt(script.num_of_labels).start_line;
    for (int i = 0; i < LOOKUPS; ++i) {
        addresses.push_back(script.getAddress(static_cast<int>(static_cast<long long>(script.script_buffer_length) * i / LOOKUPS)));
        lines.push_back(static_cast<int>(static_cast<long long>(total_lines) * i / LOOKUPS));
        names.push_back(script.labelAt(static_cast<int>(static_cast<size_t>(script.num_of_labels) * i / LOOKUPS)).name);
    }
    for (auto _ : state) {
        for (int i = 0; i < LOOKUPS; ++i) {
            benchmark::DoNotOptimize(script.getLabelByAddress(addresses[i]).start_line);
            benchmark::DoNotOptimize(script.getLabelByLine(lines[i]).start_line);
            benchmark::DoNotOptimize(script.findLabel(names[i].c_str()));
        }
    }
    state.SetItemsProcessed(state.iterations() * LOOKUPS * 3);
    state.counters["labels"] = script.num_of_labels;
}
BENCHMARK(BM_LabelLookups)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
