// Layer blending speed: a full-screen 320 × 240 layer with per-pixel alpha put onto a 16-bit
// surface by blendOnSurface, against SDL's own blit of the same image as a per-pixel-alpha
// 32-bit surface onto the same target, in the same run. Also shrinking a 640 × 480 image to the
// screen, and composing a scene for the whole screen against one small dirty rectangle.
#include <benchmark/benchmark.h>

#include <SDL.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "FrameProbe.h"
#include "engine/TovraneLabel.h"
#include "graphics/AnimationInfo.h"
#include "graphics/resize_image.h"

namespace {

constexpr int W = 320, H = 240;

// Alpha of a sprite-like picture: transparent surroundings, an opaque body and soft edges;
// or, with `all_partial`, a gradient where no pixel is fully transparent or opaque.
uint8_t alphaAt(int x, int y, bool all_partial)
{
    if (all_partial)
        return static_cast<uint8_t>(1 + (x + y) % 254);
    const int dx = x - W / 2, dy = y - H / 2;
    const int d = dx * dx + dy * dy;
    if (d < 90 * 90)
        return 255;
    if (d < 100 * 100)
        return static_cast<uint8_t>(255 * (100 * 100 - d) / (100 * 100 - 90 * 90));
    return 0;
}

SurfacePtr sourceImage(bool all_partial)
{
    SurfacePtr image(SDL_CreateRGBSurface(SDL_SWSURFACE | SDL_SRCALPHA, W, H, 32, 0x00FF0000, 0x0000FF00,
                                          0x000000FF, 0xFF000000));
    for (int y = 0; y < H; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(image->pixels) + y * image->pitch);
        for (int x = 0; x < W; ++x)
            row[x] = (uint32_t{alphaAt(x, y, all_partial)} << 24) | ((x * 255 / W) << 16) | ((y * 255 / H) << 8) | 0x40;
    }
    return image;
}

SurfacePtr target()
{
    SurfacePtr surface = AnimationInfo::allocSurface(W, H);
    SDL_FillRect(surface.get(), nullptr, 0x4208);
    return surface;
}

void BM_BlendOnSurface(benchmark::State& state)
{
    const bool all_partial = state.range(0) != 0;
    SurfacePtr source = sourceImage(all_partial);
    AnimationInfo layer;
    layer.transparency_mode = TM_OPAQUE;
    layer.cell_count = 1;
    layer.setupImage(source.get(), nullptr);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            layer.alpha_plane[static_cast<size_t>(y) * W + x] = alphaAt(x, y, all_partial);
    SurfacePtr dst = target();
    for (auto _ : state) {
        layer.blendOnSurface(dst.get(), 0, 0, nullptr, 256);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * W * H);
}

void BM_SDLBlitSurface(benchmark::State& state)
{
    SurfacePtr source = sourceImage(state.range(0) != 0);
    SDL_SetAlpha(source.get(), SDL_SRCALPHA, SDL_ALPHA_OPAQUE);
    SurfacePtr dst = target();
    for (auto _ : state) {
        SDL_Rect where{0, 0, W, H};
        SDL_BlitSurface(source.get(), nullptr, dst.get(), &where);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * W * H);
}

// Argument 0: a sprite with transparent surroundings; 1: every pixel partly transparent.
void BM_ResizeImage(benchmark::State& state)
{
    const int sw = 640, sh = 480, dw = 320, dh = 240;
    std::vector<unsigned char> src(static_cast<size_t>(sw) * sh * 4), dst(static_cast<size_t>(dw) * dh * 4);
    for (size_t i = 0; i < src.size(); ++i)
        src[i] = static_cast<unsigned char>(i * 7);
    std::vector<unsigned char> work(resizeWorkBytes(sw, sh));
    for (auto _ : state) {
        resizeImage(dst.data(), dw, dh, dw * 4, src.data(), sw, sh, sw * 4, 4, work.data(), sw * 4, false);
        benchmark::DoNotOptimize(dst.data());
    }
}

// A background, three characters and ten sprites, composed inside a square of the given side.
void BM_RefreshSurface(benchmark::State& state)
{
    static TovraneLabel engine;
    static bool ready = false;
    SurfacePtr source = sourceImage(false);
    if (!ready) {
        engine.accumulation_surface = AnimationInfo::allocSurface(W, H);
        auto setup = [&](AnimationInfo& layer, int mode) {
            layer.transparency_mode = mode;
            layer.cell_count = 1;
            layer.setupImage(source.get(), nullptr);
            layer.shown = true;
        };
        setup(engine.bg_layer, TM_OPAQUE);
        for (AnimationInfo& character : engine.character_layers)
            setup(character, TM_TOP_LEFT);
        for (int i = 0; i < 10; ++i)
            setup(engine.sprite_layers[i * 100], TM_TOP_LEFT);
        ready = true;
    }
    const int side = static_cast<int>(state.range(0));
    const SDL_Rect clip{100, 80, static_cast<Uint16>(std::min(side, W)), static_cast<Uint16>(std::min(side, H))};
    const SDL_Rect* rect = side >= W ? nullptr : &clip;
    for (auto _ : state)
        engine.refreshSurface(engine.accumulation_surface.get(), rect, REFRESH_SCENE);
}

// A 32-bit picture of w × h whose colours vary with the position.
SurfacePtr picture(int w, int h, uint32_t seed)
{
    SurfacePtr image(SDL_CreateRGBSurface(SDL_SWSURFACE, w, h, 32, 0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000));
    for (int y = 0; y < h; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(image->pixels) + y * image->pitch);
        for (int x = 0; x < w; ++x)
            row[x] = 0xFF000000 | ((x * 7 + seed) & 0xFF) << 16 | ((y * 5 + seed) & 0xFF) << 8 | ((x ^ y) & 0xFF);
    }
    return image;
}

// A mask picture (blue = 255 − alpha) from an alpha function of the position.
template <typename Alpha>
SurfacePtr maskPicture(int w, int h, Alpha alpha)
{
    SurfacePtr mask = picture(w, h, 0);
    for (int y = 0; y < h; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(mask->pixels) + y * mask->pitch);
        for (int x = 0; x < w; ++x)
            row[x] = 0xFF000000 | (255u - alpha(x, y));
    }
    return mask;
}

// A standing figure: an opaque ellipse with an 8-pixel soft rim in a transparent box.
uint8_t figureAlpha(int x, int y, int w, int h)
{
    const double dx = (x - w / 2.0) / (w / 2.0), dy = (y - h / 2.0) / (h / 2.0);
    const double d = dx * dx + dy * dy;
    return d < 0.85 ? 255 : (d < 1.0 ? static_cast<uint8_t>(255 * (1.0 - d) / 0.15) : 0);
}

// A whole scene as a game shows it: an opaque background, three characters with soft edges,
// twenty colour-keyed 32 × 32 sprites and, on top, a full-screen vignette whose clear centre
// darkens gradually towards the edges.
TovraneLabel& sceneEngine()
{
    static TovraneLabel engine;
    static bool ready = false;
    if (ready)
        return engine;
    engine.accumulation_surface = AnimationInfo::allocSurface(W, H);
    auto setup = [](AnimationInfo& layer, int mode, SDL_Surface* image, SDL_Surface* mask, int x, int y) {
        layer.transparency_mode = mode;
        layer.cell_count = 1;
        layer.setupImage(image, mask);
        layer.area_rect.x = static_cast<Sint16>(x);
        layer.area_rect.y = static_cast<Sint16>(y);
        layer.shown = true;
    };
    SurfacePtr background = picture(W, H, 3);
    setup(engine.bg_layer, TM_OPAQUE, background.get(), nullptr, 0, 0);
    SurfacePtr figure = picture(140, 220, 9);
    SurfacePtr figure_mask = maskPicture(140, 220, [](int x, int y) { return figureAlpha(x, y, 140, 220); });
    for (int i = 0; i < 3; ++i)
        setup(engine.character_layers[i], TM_MASK_FILE, figure.get(), figure_mask.get(), 10 + i * 100, 20);
    SurfacePtr sprite = picture(32, 32, 5);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x)
            if ((x - 16) * (x - 16) + (y - 16) * (y - 16) > 14 * 14)
                reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(sprite->pixels) + y * sprite->pitch)[x] = 0xFF00FF00;
    reinterpret_cast<uint32_t*>(sprite->pixels)[0] = 0xFF00FF00;
    for (int i = 0; i < 20; ++i)
        setup(engine.sprite_layers[100 + i], TM_TOP_LEFT, sprite.get(), nullptr, (i % 10) * 32, 40 + (i / 10) * 120);
    SurfacePtr shade = picture(W, H, 0);
    SurfacePtr vignette = maskPicture(W, H, [](int x, int y) {
        const int dx = x - W / 2, dy = y - H / 2, d = dx * dx + dy * dy;
        return d < 110 * 110 ? 0 : std::min(255, (d - 110 * 110) / 40);
    });
    setup(engine.sprite_layers[0], TM_MASK_FILE, shade.get(), vignette.get(), 0, 0);
    ready = true;
    return engine;
}

// Enough whole-screen draws for every layer of the scene to have made all its runs, an eighth
// of the screen's pixels a draw.
constexpr int SCENE_SETTLING_DRAWS = 100;

std::vector<AnimationInfo*> sceneLayers(TovraneLabel& engine)
{
    std::vector<AnimationInfo*> layers{&engine.bg_layer, &engine.sprite_layers[0]};
    for (AnimationInfo& character : engine.character_layers)
        layers.push_back(&character);
    for (int i = 0; i < 20; ++i)
        layers.push_back(&engine.sprite_layers[100 + i]);
    return layers;
}

// A scene drawn again, as every frame of an animation or a menu over it draws it: every layer
// blends from its runs, which the first draws after the scene was set up made a part a frame.
void BM_SceneRefresh(benchmark::State& state)
{
    TovraneLabel& engine = sceneEngine();
    for (int warm_up = 0; warm_up < SCENE_SETTLING_DRAWS; ++warm_up)
        engine.refreshSurface(engine.accumulation_surface.get(), nullptr, REFRESH_SCENE);
    for (auto _ : state) {
        frameProbe().run([&] { engine.refreshSurface(engine.accumulation_surface.get(), nullptr, REFRESH_SCENE); });
        benchmark::ClobberMemory();
    }
}

// The first three draws after the scene's images were set up: plain blends, then the first rows of
// the runs made.
void BM_ScenePreparation(benchmark::State& state)
{
    TovraneLabel& engine = sceneEngine();
    for (auto _ : state) {
        state.PauseTiming();
        for (AnimationInfo* layer : sceneLayers(engine))
            layer->imageChanged();
        state.ResumeTiming();
        frameProbe().run([&] {
            for (int draw = 0; draw < 3; ++draw)
                engine.refreshSurface(engine.accumulation_surface.get(), nullptr, REFRESH_SCENE);
        });
        benchmark::ClobberMemory();
    }
}

// A scene change as a game makes one: the background and the three characters get new pictures,
// then an animated four-cell sprite plays for ten frames; every frame composes the whole screen.
// Each frame is counted on its own, so bench/frame-instructions reports the costliest.
void BM_SceneChange(benchmark::State& state)
{
    TovraneLabel& engine = sceneEngine();
    SurfacePtr backgrounds[2] = {picture(W, H, 11), picture(W, H, 12)};
    SurfacePtr figures[2] = {picture(140, 220, 21), picture(140, 220, 22)};
    SurfacePtr figure_mask = maskPicture(140, 220, [](int x, int y) { return figureAlpha(x, y, 140, 220); });
    SurfacePtr cells = picture(4 * 32, 32, 7);
    AnimationInfo& animated = engine.sprite_layers[150];
    animated.transparency_mode = TM_TOP_LEFT;
    animated.cell_count = 4;
    animated.setupImage(cells.get(), nullptr);
    animated.area_rect.x = 144;
    animated.area_rect.y = 100;
    animated.shown = true;
    for (int warm_up = 0; warm_up < SCENE_SETTLING_DRAWS; ++warm_up)
        engine.refreshSurface(engine.accumulation_surface.get(), nullptr, REFRESH_SCENE);
    int scene = 0;
    for (auto _ : state) {
        // Loading the pictures belongs to the commands that load them; the frame composes them.
        scene ^= 1;
        engine.bg_layer.setupImage(backgrounds[scene].get(), nullptr);
        for (AnimationInfo& character : engine.character_layers)
            character.setupImage(figures[scene].get(), figure_mask.get());
        frameProbe().runAlone([&] { engine.refreshSurface(engine.accumulation_surface.get(), nullptr, REFRESH_SCENE); });
        for (int frame = 0; frame < 10; ++frame) {
            frameProbe().runAlone([&] {
                animated.setCell((frame + 1) % 4);
                engine.refreshSurface(engine.accumulation_surface.get(), nullptr, REFRESH_SCENE);
            });
        }
        benchmark::ClobberMemory();
    }
    animated.remove();
}

BENCHMARK(BM_SceneRefresh);
BENCHMARK(BM_SceneChange)->Iterations(4);
BENCHMARK(BM_ScenePreparation);
BENCHMARK(BM_BlendOnSurface)->Arg(0)->Arg(1);
BENCHMARK(BM_ResizeImage);
BENCHMARK(BM_RefreshSurface)->Arg(32)->Arg(320);
BENCHMARK(BM_SDLBlitSurface)->Arg(0)->Arg(1);

}  // namespace

BENCHMARK_MAIN();
