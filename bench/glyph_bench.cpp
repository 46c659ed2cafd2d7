// Cost of drawing glyphs into the composed picture and the text layer, as text display does: 1,000
// glyphs with a warm cache, and one page drawn for the first time and again.
#include <benchmark/benchmark.h>

#include <SDL_ttf.h>

#include <string>
#include <vector>

#include "FrameProbe.h"
#include "engine/TovraneLabel.h"
#include "text/Encoding.h"
#include "text/sjis2utf16.h"

namespace {

const char* fontPath()
{
    switch (buildEncoding().kind) {
    case EncodingKind::ShiftJis:
        return "/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf";
    case EncodingKind::Korean:
        return "/usr/share/fonts/truetype/nanum/NanumGothic.ttf";
    case EncodingKind::OneByte:
        break;
    }
    return "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
}

void BM_DrawThousandGlyphsWarm(benchmark::State& state)
{
    TTF_Init();
    initSJIS2UTF16();
    TovraneLabel label;
    label.resolved_font_file = fontPath();
    label.accumulation_surface = AnimationInfo::allocSurface(320, 240);
    AnimationInfo text_layer;
    text_layer.cell_count = 1;
    text_layer.allocImage(320, 240);
    text_layer.fill(0, 0, 0, 0);
    FontInfo info;
    info.font_size = {13, 13};
    info.pitch = {13, 14};
    info.top_left = {4, 4};
    info.grid = {23, 16};

    // Twenty distinct characters: all stay in the cache.
    const std::string letters = "ABCDEFGHIJKLMNOPQRST";
    auto drawThousand = [&] {
        info.clear();
        for (int i = 0; i < 1000; ++i) {
            if (info.getRemainingLine() <= 0)
                info.clear();
            const char text[3] = {letters[i % letters.size()], 0, 0};
            label.drawChar(text, info, false, false, label.accumulation_surface.get(), &text_layer);
        }
        label.dirty_rect.clear();
    };
    drawThousand();  // warm the cache and open the font
    for (auto _ : state) {
        drawThousand();
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * 1000);
}

// One page of three lines, 48 distinct characters. Argument 0: drawn for the first time (every
// glyph rendered); 1: drawn again right after, as when a page is redrawn.
void BM_GlyphPage(benchmark::State& state)
{
    TTF_Init();
    initSJIS2UTF16();
    TovraneLabel label;
    label.resolved_font_file = fontPath();
    label.accumulation_surface = AnimationInfo::allocSurface(320, 240);
    AnimationInfo text_layer;
    text_layer.cell_count = 1;
    text_layer.allocImage(320, 240);
    text_layer.fill(0, 0, 0, 0);
    FontInfo info;
    info.font_size = {16, 16};
    info.pitch = {16, 18};
    info.top_left = {8, 8};
    info.grid = {16, 3};

    // Hiragana in the Japanese build, letters in the others.
    const std::string letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuv";
    std::vector<std::string> page;
    for (int i = 0; i < 48; ++i) {
        if (buildEncoding().kind == EncodingKind::ShiftJis)
            page.push_back(std::string{'\x82', static_cast<char>(0x9F + i)});
        else
            page.push_back(std::string(1, letters[i]));
    }
    auto drawPage = [&] {
        info.clear();
        for (const std::string& character : page) {
            if (info.getRemainingLine() <= 0)
                info.newLine();
            label.drawChar(character.c_str(), info, false, false, label.accumulation_surface.get(), &text_layer);
        }
        label.dirty_rect.clear();
    };
    const bool again = state.range(0) != 0;
    drawPage();  // opens the font
    for (auto _ : state) {
        if (!again) {
            state.PauseTiming();
            label.glyph_cache = GlyphCache();
            state.ResumeTiming();
        }
        frameProbe().run(drawPage);
        benchmark::ClobberMemory();
    }
}

BENCHMARK(BM_GlyphPage)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DrawThousandGlyphsWarm)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
