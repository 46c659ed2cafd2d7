// Benchmarks of transition frames on the 320 × 240 screen: one frame of each kind of effect over
// the whole screen and what a fade prepares at its first step (instructions counted by
// bench/frame-instructions), and a cross-fade limited to a small dirty square.
#include <benchmark/benchmark.h>

#include <SDL.h>

#include "FrameProbe.h"
#include "engine/TovraneLabel.h"

namespace {

constexpr int W = 320, H = 240;

TovraneLabel& effectEngine()
{
    static TovraneLabel engine;
    static bool ready = false;
    if (!ready) {
        engine.accumulation_surface = AnimationInfo::allocSurface(W, H);
        engine.effect_src_surface = AnimationInfo::allocSurface(W, H);
        engine.effect_dst_surface = AnimationInfo::allocSurface(W, H);
        SDL_FillRect(engine.effect_src_surface.get(), nullptr, 0x1234);
        SDL_FillRect(engine.effect_dst_surface.get(), nullptr, 0xF800);
        ready = true;
    }
    return engine;
}

// A 64 × 64 mask whose levels rise along the rows.
SurfacePtr rampMask()
{
    SurfacePtr mask = AnimationInfo::allocSurface(64, 64);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            rowRGB565(mask.get(), y)[x] = static_cast<uint16_t>((x + y) / 4);
    return mask;
}

// One frame at half time of the effect type given as the argument, over the whole screen.
void BM_EffectFrame(benchmark::State& state)
{
    TovraneLabel& engine = effectEngine();
    const int type = static_cast<int>(state.range(0));
    SurfacePtr mask = rampMask();
    const EffectLink effect{5, type, 1000, ""};
    engine.dirty_rect.clear();
    engine.dirty_rect.fill(W, H);
    // As the effect's first step does: only the mask fades read a mask.
    const bool masked = type == 15 || type == 18;
    engine.prepareEffectBlend(masked ? mask.get() : nullptr);
    for (auto _ : state) {
        frameProbe().run([&] { engine.drawEffectFrame(effect, type, 500, masked ? mask.get() : nullptr); });
        benchmark::ClobberMemory();
    }
}

// What a fade does once at its first step: the mask's levels and both pictures spread. Argument
// 0: the game's first fade; 1: a later one, whose buffers are there already.
void BM_EffectPreparation(benchmark::State& state)
{
    TovraneLabel& engine = effectEngine();
    SurfacePtr mask = rampMask();
    if (state.range(0) != 0) {
        engine.prepareEffectBlend(mask.get());
        engine.effect_planes.forget();
    }
    for (auto _ : state) {
        frameProbe().run([&] { engine.prepareEffectBlend(mask.get()); });
        benchmark::ClobberMemory();
    }
}

// A cross-fade frame over a dirty square of the given side.
void BM_CrossFadeDirtySquare(benchmark::State& state)
{
    TovraneLabel& engine = effectEngine();
    const int side = static_cast<int>(state.range(0));
    engine.dirty_rect.clear();
    engine.dirty_rect.add(SDL_Rect{100, 80, static_cast<Uint16>(side), static_cast<Uint16>(side)});
    const EffectLink effect{0, 10, 1000, ""};
    for (auto _ : state) {
        engine.drawEffectFrame(effect, 10, 500, nullptr);
        benchmark::ClobberMemory();
    }
}

// Shutters, curtain, cross-fade, scroll, mask fade, mosaic, mask cross-fade, vertical shake.
BENCHMARK(BM_EffectFrame)->Arg(2)->Arg(6)->Arg(10)->Arg(11)->Arg(15)->Arg(16)->Arg(18)->Arg(100);
BENCHMARK(BM_EffectPreparation)->Arg(0)->Arg(1);
BENCHMARK(BM_CrossFadeDirtySquare)->Arg(32)->Arg(240);

}  // namespace

BENCHMARK_MAIN();
