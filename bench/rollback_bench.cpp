// Cost of rollback on a typical page (a background, two standing characters and five sprites) at
// 320 x 240 and at 640 x 480: recording the page's state as it begins (the save point with its
// thumbnail, then the copy kept for rollback), the copy alone, the bytes one state keeps, and one
// rollback step until the earlier page is shown and waits again.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "engine/EventWait.h"
#include "engine/TovraneLabel.h"
#include "graphics/Surface.h"

namespace fs = std::filesystem;

namespace {

const char* const FONT = "/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf";

void writeBmp(const fs::path& path, int w, int h, uint32_t rgb)
{
    SurfacePtr s(SDL_CreateRGBSurface(SDL_SWSURFACE, w, h, 32, 0xFF0000, 0xFF00, 0xFF, 0));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(s->pixels) + y * s->pitch)[x] = rgb ^ (x * 7 + y * 3);
    SDL_SaveBMP(s.get(), path.c_str());
}

// A game of endless pages, each the typical page, written for `width` (320 or 640).
fs::path makeGame(int width)
{
    const fs::path dir = fs::temp_directory_path() / ("tovrane-bench-rollback-" + std::to_string(width));
    fs::create_directories(dir);
    const int s = width / 320;
    writeBmp(dir / "bg.bmp", width, width * 3 / 4, 0x336699);
    writeBmp(dir / "c1.bmp", 100 * s, 200 * s, 0xCC8844);
    writeBmp(dir / "c2.bmp", 100 * s, 200 * s, 0x44CC88);
    for (int i = 1; i <= 5; ++i)
        writeBmp(dir / ("s" + std::to_string(i) + ".bmp"), 32 * s, 32 * s, 0x111111u * static_cast<uint32_t>(i));
    std::ofstream script(dir / "0.txt", std::ios::binary);
    script << (width == 320 ? ";mode320\n" : "") << "*define\ngame\n*start\n"
           << "setwindow 8," << 180 * s << ",20,2," << 12 * s << "," << 12 * s << ",0,2,0,1,1,\"#444444\",0,"
           << 170 * s << "," << width - 1 << "," << width * 3 / 4 - 1 << "\n"
           << "*page\nbg \"bg.bmp\",1\nld l,\":c;c1.bmp\",1\nld r,\":c;c2.bmp\",1\n";
    for (int i = 1; i <= 5; ++i)
        script << "lsp " << i << ",\":c;s" << i << ".bmp\"," << 40 * i * s << "," << 20 * s << "\n";
    script << "add %1,1\n\x82\xA0\x82\xA2\x82\xA4\\\ngoto *page\n";
    return dir;
}

struct RunningGame {
    std::unique_ptr<TovraneLabel> engine = std::make_unique<TovraneLabel>();
    bool ready = false;

    explicit RunningGame(int width)
    {
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        const fs::path dir = makeGame(width);
        engine->setArchivePath(dir.string());
        engine->setFontFile(FONT);
        if (width == 640)
            engine->enableNativeResolution();
        ready = engine->init() == 0;
        engine->advancePhase(0);
    }
    ~RunningGame() { tickTimer().cancel(); }

    int page() const { return engine->script_h.variable_data[1].num; }
    bool waiting() const
    {
        return engine->clickstr_state == 2 && !engine->in_system_call && (engine->wait_flags & EV_INPUT) == EV_INPUT;
    }
    // Handles events until page `n` waits for its click.
    void runToPage(int n)
    {
        while (!(page() == n && waiting())) {
            SDL_Event event;
            if (pollEngineEvent(event) == 1)
                engine->handleEvent(event);
            else
                SDL_Delay(0);
        }
    }
    void press(SDLKey key)
    {
        for (Uint8 type : {SDL_KEYDOWN, SDL_KEYUP}) {
            SDL_Event event{};
            event.type = type;
            event.key.type = type;
            event.key.keysym.sym = key;
            engine->handleEvent(event);
        }
    }
    void click()
    {
        SDL_Event event{};
        event.type = SDL_MOUSEBUTTONUP;
        event.button.type = SDL_MOUSEBUTTONUP;
        event.button.button = SDL_BUTTON_LEFT;
        engine->handleEvent(event);
    }
};

RunningGame& game(int width)
{
    // One engine per process: SDL's video is set up once.
    static std::unique_ptr<RunningGame> current;
    static int current_width = 0;
    if (current_width != width) {
        current.reset();
        current = std::make_unique<RunningGame>(width);
        current_width = width;
        current->runToPage(1);
        current->click();
        current->runToPage(2);
    }
    return *current;
}

void BM_RecordPageState(benchmark::State& state)
{
    RunningGame& g = game(static_cast<int>(state.range(0)));
    if (!g.ready) {
        state.SkipWithError("the engine did not start");
        return;
    }
    TovraneLabel& e = *g.engine;
    for (auto _ : state) {
        e.saveSaveFile(-1);
        e.recordRollbackState();
    }
    state.counters["state_bytes"] = e.save_data_len;
    state.counters["thumbnail_bytes"] = static_cast<double>(e.save_point_thumbnail.rgb.size());
    state.counters["history_pages"] = static_cast<double>(e.rollback_history.pages());
    state.counters["history_bytes"] = static_cast<double>(e.rollback_history.bytes());
}
BENCHMARK(BM_RecordPageState)->Arg(320)->Arg(640)->Unit(benchmark::kMicrosecond);

void BM_RecordCopyOnly(benchmark::State& state)
{
    RunningGame& g = game(static_cast<int>(state.range(0)));
    TovraneLabel& e = *g.engine;
    e.saveSaveFile(-1);
    for (auto _ : state)
        e.recordRollbackState();
    state.counters["state_bytes"] = e.save_data_len;
}
BENCHMARK(BM_RecordCopyOnly)->Arg(320)->Arg(640)->Unit(benchmark::kMicrosecond);

// From page n + 1's wait, Backspace until page n is shown and waits; the click on is not timed.
void BM_RollbackStep(benchmark::State& state)
{
    RunningGame& g = game(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        const int n = g.page();
        g.click();
        g.runToPage(n + 1);
        state.ResumeTiming();
        g.press(SDLK_BACKSPACE);
        g.runToPage(n);
    }
}
BENCHMARK(BM_RollbackStep)->Arg(320)->Arg(640)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
