// Presenting the picture in the desktop window: a full 320 x 240 frame enlarged k times into the
// window (argument k), into a 32-bit surface of a 24-bit display's format with the conversion in
// the same pass, against one full-screen composition of a scene of a background and three standing
// characters, in the same run. The window is SDL's dummy one, so what is measured is the engine's
// own work, not the X server's (bench/effect-cpu-share measures a real window).
#include <benchmark/benchmark.h>

#include <SDL.h>

#include <cstdint>
#include <cstdlib>

#include "engine/TovraneLabel.h"
#include "graphics/AnimationInfo.h"
#include "platform/ScreenOutput.h"

namespace {

constexpr int W = 320, H = 240;

void initVideo()
{
    static const bool ready = [] {
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        return SDL_Init(SDL_INIT_VIDEO) == 0;
    }();
    (void)ready;
}

SurfacePtr sceneImage(bool with_alpha)
{
    SurfacePtr image(SDL_CreateRGBSurface(SDL_SWSURFACE, W, H, 32, 0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000));
    for (int y = 0; y < H; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(image->pixels) + y * image->pitch);
        for (int x = 0; x < W; ++x) {
            const uint32_t alpha = with_alpha && (x < 80 || x > 240) ? 0 : 0xFF;
            row[x] = alpha << 24 | static_cast<uint32_t>(x * 255 / W) << 16 | static_cast<uint32_t>(y * 255 / H) << 8 | 0x40;
        }
    }
    return image;
}

void BM_PresentFullFrame(benchmark::State& state)
{
    initVideo();
    const int scale = static_cast<int>(state.range(0));
    ScreenOutput output;
    if (!output.open(W, H, 16, scale, false)) {
        state.SkipWithError("no video mode");
        return;
    }
    SDL_FillRect(output.picture(), nullptr, 0x7BEF);
    for (auto _ : state) {
        output.updateAll();
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * W * H);
}

void BM_EnlargeInto32Bits(benchmark::State& state)
{
    const int scale = static_cast<int>(state.range(0));
    SurfacePtr picture = AnimationInfo::allocSurface(W, H);
    SDL_FillRect(picture.get(), nullptr, 0x7BEF);
    SurfacePtr window(SDL_CreateRGBSurface(SDL_SWSURFACE, W * scale, H * scale, 32, 0x00FF0000, 0x0000FF00, 0x000000FF, 0));
    const PixelConversion conversion(*window->format);
    for (auto _ : state) {
        scaleBlit(picture.get(), SDL_Rect{0, 0, W, H}, window.get(), 0, 0, scale, conversion);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * W * H);
}

void BM_ComposeFullScreen(benchmark::State& state)
{
    static TovraneLabel engine;
    static bool ready = false;
    if (!ready) {
        SurfacePtr background = sceneImage(false), character = sceneImage(true);
        engine.accumulation_surface = AnimationInfo::allocSurface(W, H);
        auto setup = [](AnimationInfo& layer, SDL_Surface* image, int mode) {
            layer.transparency_mode = mode;
            layer.cell_count = 1;
            layer.setupImage(image, nullptr);
            layer.shown = true;
        };
        setup(engine.bg_layer, background.get(), TM_OPAQUE);
        for (AnimationInfo& layer : engine.character_layers)
            setup(layer, character.get(), TM_TOP_LEFT);
        ready = true;
    }
    for (auto _ : state) {
        engine.refreshSurface(engine.accumulation_surface.get(), nullptr, REFRESH_SCENE);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * W * H);
}

}  // namespace

BENCHMARK(BM_PresentFullFrame)->Arg(1)->Arg(2)->Arg(3)->Arg(4);
BENCHMARK(BM_EnlargeInto32Bits)->Arg(1)->Arg(4)->Arg(6);
BENCHMARK(BM_ComposeFullScreen);

BENCHMARK_MAIN();
