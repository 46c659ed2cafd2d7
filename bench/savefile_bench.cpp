// Cost of a save point (the whole state encoded twice, at the start of every text page) with every
// sprite named, every local variable holding text and the page ring full, and of writing the kept
// save point to a slot.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include "engine/TovraneLabel.h"

namespace {

struct SavingEngine {
    TovraneLabel label;
    std::filesystem::path directory = std::filesystem::temp_directory_path() / "tovrane-bench-savefile";

    SavingEngine()
    {
        std::filesystem::create_directories(directory / "sav");
        label.archive_path = directory.string() + "/";
        std::string script = "*define\ngame\n*start\nwait 1\n";
        label.script_h.installScript(ScriptBytes(script.begin(), script.end()));
        label.current_label_info = label.script_h.lookupLabel("start");
        label.current_line = 1;
        label.script_h.setCurrent(label.current_label_info.start_address);
        label.script_h.text_flag = false;
        for (int i = 0; i < SPRITE_LAYER_COUNT; ++i)
            label.sprite_layers[static_cast<size_t>(i)].setImageName(":a/2,100,0;sprite" + std::to_string(i) + ".bmp");
        for (int i = 0; i < label.script_h.global_variable_border; ++i)
            label.script_h.variable_data[static_cast<size_t>(i)].str = "a text of some length " + std::to_string(i);
        label.resetSentenceFont();
        label.allocTextPages();
        for (size_t page = 0; page + 1 < label.text_pages.size(); ++page) {
            while (label.current_text_page->length < label.current_text_page->capacity())
                label.current_text_page->addBuffer('\x82');
            label.current_text_page = label.current_text_page->next;
        }
    }
    ~SavingEngine() { std::filesystem::remove_all(directory); }
};

void BM_SavePoint(benchmark::State& state)
{
    SavingEngine engine;
    for (auto _ : state) {
        engine.label.saveSaveFile(-1);
        benchmark::DoNotOptimize(engine.label.save_data_buf.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * engine.label.save_data_len);
    state.counters["save_bytes"] = engine.label.save_data_len;
}
BENCHMARK(BM_SavePoint)->Unit(benchmark::kMicrosecond);

void BM_WriteSlot(benchmark::State& state)
{
    SavingEngine engine;
    engine.label.saveSaveFile(-1);
    engine.label.saveon_flag = false;  // the kept save point is written as it is
    for (auto _ : state)
        benchmark::DoNotOptimize(engine.label.saveSaveFile(1));
}
BENCHMARK(BM_WriteSlot)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
