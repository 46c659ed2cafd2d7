// Cost of the text display while skipping: one full window page of two-byte text shown unit by
// unit (no screen update per character), and the redraw of that page from the page ring.
#include <benchmark/benchmark.h>

#include <SDL_ttf.h>

#include <string>

#include "engine/TovraneLabel.h"
#include "text/sjis2utf16.h"

namespace {

constexpr const char* FONT = "/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf";

struct SkippingEngine {
    TovraneLabel label;
    std::string page_text;

    SkippingEngine()
    {
        TTF_Init();
        initSJIS2UTF16();
        label.resolved_font_file = FONT;
        label.resetSentenceFont();
        label.accumulation_surface = AnimationInfo::allocSurface(320, 240);
        label.text_window_layer.cell_count = 1;
        label.text_window_layer.allocImage(320, 240);
        label.allocTextPages();
        label.skip_mode = true;
        // 23 characters a line, 16 lines: every cell of the window once, twenty distinct glyphs.
        for (int i = 0; i < 23 * 16; ++i) {
            page_text += '\x82';
            page_text += static_cast<char>(0xA0 + 2 * (i % 20));
        }
        page_text += '\n';
    }

    // Shows the whole token; returns the units shown.
    int showPage()
    {
        label.script_h.string_buffer = page_text;
        label.script_h.end_status = END_NONE;
        label.string_buffer_offset = 0;
        label.wait_flags = EV_IDLE;
        label.clearCurrentTextBuffer();
        int units = 0;
        while (label.processText() != RESULT_CONTINUE)
            ++units;
        label.dirty_rect.clear();
        return units;
    }
};

void BM_SkipOneFullPage(benchmark::State& state)
{
    SkippingEngine engine;
    engine.showPage();  // warm the glyph cache and open the font
    int units = 0;
    for (auto _ : state) {
        units = engine.showPage();
        benchmark::ClobberMemory();
    }
    state.counters["characters"] = units;
    state.SetItemsProcessed(state.iterations() * units);
}
BENCHMARK(BM_SkipOneFullPage)->Unit(benchmark::kMicrosecond);

void BM_RestoreOneFullPage(benchmark::State& state)
{
    SkippingEngine engine;
    engine.showPage();
    for (auto _ : state) {
        engine.label.restoreTextBuffer();
        benchmark::ClobberMemory();
    }
    state.counters["bytes"] = engine.label.current_text_page->length;
}
BENCHMARK(BM_RestoreOneFullPage)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
