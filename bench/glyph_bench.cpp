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

// An engine with a screen and a clear text layer, and a text area of glyphs of `size` pixels.
struct TextScreen {
    TovraneLabel label;
    AnimationInfo text_layer;
    FontInfo info;

    TextScreen(int size, FontInfo::Pair pitch, FontInfo::Pair grid)
    {
        TTF_Init();
        initSJIS2UTF16();
        label.resolved_font_file = fontPath();
        label.accumulation_surface = AnimationInfo::allocSurface(320, 240);
        text_layer.cell_count = 1;
        text_layer.allocImage(320, 240);
        text_layer.fill(0, 0, 0, 0);
        info.font_size = {size, size};
        info.pitch = pitch;
        info.top_left = {4, 4};
        info.grid = grid;
    }
    void draw(const char* text) { label.drawChar(text, info, false, false, label.accumulation_surface.get(), &text_layer); }
};

void BM_DrawThousandGlyphsWarm(benchmark::State& state)
{
    TextScreen screen(13, {13, 14}, {23, 16});
    FontInfo& info = screen.info;
    TovraneLabel& label = screen.label;

    // Twenty distinct characters: all stay in the cache.
    const std::string letters = "ABCDEFGHIJKLMNOPQRST";
    auto drawThousand = [&] {
        info.clear();
        for (int i = 0; i < 1000; ++i) {
            if (info.getRemainingLine() <= 0)
                info.clear();
            const char text[3] = {letters[i % letters.size()], 0, 0};
            screen.draw(text);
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
    TextScreen screen(16, {16, 18}, {16, 3});
    FontInfo& info = screen.info;
    TovraneLabel& label = screen.label;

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
            screen.draw(character.c_str());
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
