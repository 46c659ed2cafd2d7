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
    // One character a cell from the top, on to the next line when one is full.
    void drawPage(const std::vector<std::string>& page)
    {
        info.clear();
        for (const std::string& character : page) {
            if (info.getRemainingLine() <= 0)
                info.newLine();
            draw(character.c_str());
        }
        label.dirty_rect.clear();
    }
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
    auto drawPage = [&] { screen.drawPage(page); };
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

// A page as a player reads it: three lines of twenty Japanese characters (in the other builds:
// letters) at `size` pixels with the shadow on, drawn at the game's own scale. Arguments: size,
// then 0 cold (every glyph rendered), 1 warm, 2 the yardstick: SDL_ttf renders the same three
// lines with TTF_RenderUTF8_Blended and blits them onto the same picture. SDL_ttf keeps only
// glyphs below U+0100, so it renders every Japanese glyph anew: 3 and 4 are the same two with
// one-byte letters, which it keeps.
void BM_TextPage(benchmark::State& state)
{
    const int size = static_cast<int>(state.range(0));
    const int kind = static_cast<int>(state.range(1));
    constexpr int LINES = 3, COLUMNS = 20;
    TextScreen screen(size, {size, size + 2}, {COLUMNS, LINES});
    TovraneLabel& label = screen.label;
    label.screen_ratio1 = label.screen_ratio2 = 1;

    const bool japanese = buildEncoding().kind == EncodingKind::ShiftJis && kind < 3;
    std::vector<std::string> page;  // one character a cell, in the build's encoding
    std::vector<std::string> lines(LINES);  // the same in UTF-8
    for (int i = 0; i < LINES * COLUMNS; ++i) {
        const int hiragana = 0x3041 + i;
        if (japanese)
            page.push_back(std::string{'\x82', static_cast<char>(0x9F + i)});
        else
            page.push_back(std::string(1, static_cast<char>('A' + i % 26)));
        lines[i / COLUMNS] += japanese ? std::string{static_cast<char>(0xE0 | hiragana >> 12),
                                                     static_cast<char>(0x80 | (hiragana >> 6 & 0x3F)),
                                                     static_cast<char>(0x80 | (hiragana & 0x3F))}
                                       : page.back();
    }
    auto drawPage = [&] { screen.drawPage(page); };
    drawPage();  // opens the font
    TTF_Font* font = TTF_OpenFont(fontPath(), size);
    auto renderLines = [&] {
        for (int line = 0; line < LINES; ++line) {
            SurfacePtr rendered(TTF_RenderUTF8_Blended(font, lines[line].c_str(), SDL_Color{255, 255, 255, 0}));
            SDL_Rect where{4, static_cast<Sint16>(4 + line * (size + 2)), 0, 0};
            SDL_BlitSurface(rendered.get(), nullptr, label.accumulation_surface.get(), &where);
        }
    };
    for (auto _ : state) {
        if (kind == 0) {
            state.PauseTiming();
            label.glyph_cache = GlyphCache();
            state.ResumeTiming();
        }
        if (kind == 2 || kind == 4)
            frameProbe().run(renderLines);
        else
            frameProbe().run(drawPage);
        benchmark::ClobberMemory();
    }
    TTF_CloseFont(font);
}

BENCHMARK(BM_GlyphPage)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TextPage)->ArgsProduct({{13, 16, 24}, {0, 1, 2, 3, 4}})->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DrawThousandGlyphsWarm)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
