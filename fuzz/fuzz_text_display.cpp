// Fuzz target: arbitrary bytes shown as one text token by the text display, unit by unit with every
// wait ended at once, then the recorded page redrawn; fatal script errors unwind back here. The
// first byte picks skipping, one-byte text and the click-character list.
#include <SDL_ttf.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "engine/TovraneLabel.h"

namespace {

struct FatalScriptError {};

void unwind(int) { throw FatalScriptError{}; }

void check(bool condition)
{
    if (!condition) __builtin_trap();
}

const char* const font_path = "/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf";

TovraneLabel& engine()
{
    static TovraneLabel* const label = [] {
        auto* e = new TovraneLabel;  // lives for the whole run, like the program's engine
        e->resolved_font_file = font_path;
        e->resetSentenceFont();
        e->ruby_enabled = true;
        e->ruby_font_size = {-1, -1};
        e->accumulation_surface.reset(SDL_CreateRGBSurface(SDL_SWSURFACE, 320, 240, 16, 0xF800, 0x07E0, 0x001F, 0));
        e->effect_dst_surface.reset(SDL_CreateRGBSurface(SDL_SWSURFACE, 320, 240, 16, 0xF800, 0x07E0, 0x001F, 0));
        e->text_window_layer.cell_count = 1;
        e->text_window_layer.allocImage(320, 240);
        e->allocTextPages();
        return e;
    }();
    return *label;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    script_exit_hook = unwind;
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    SDL_Init(SDL_INIT_VIDEO);
    TTF_Init();
    if (!freopen("/dev/null", "w", stdout)) return 0;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0 || size > 4096)
        return 0;
    TovraneLabel& e = engine();
    const uint8_t flags = data[0];
    e.skip_mode = flags & 1;
    e.script_h.setClickstr(flags & 2 ? "\x81\x42" : "");
    e.clickstr_line = flags >> 4 & 3;
    e.script_h.string_buffer.assign(reinterpret_cast<const char*>(data + 1), size - 1);
    e.script_h.string_buffer.resize(std::char_traits<char>::length(e.script_h.string_buffer.c_str()));
    e.script_h.end_status = flags & 4 ? END_1BYTE_CHAR : END_NONE;
    e.string_buffer_offset = 0;
    e.wait_flags = EV_IDLE;
    e.clickstr_state = 0;
    e.ruby_state = 0;
    e.sentence_font.char_wait = 0;
    e.sentence_font.clear();
    e.clearCurrentTextBuffer();

    const int token_size = static_cast<int>(e.script_h.string_buffer.size());
    try {
        for (int step = 0; step < 4 * token_size + 16; ++step) {
            const int result = e.processText();
            check(e.string_buffer_offset >= 0 && e.string_buffer_offset <= token_size + 1);
            check(e.current_text_page->length <= e.current_text_page->capacity());
            if (result == RESULT_CONTINUE)
                break;
            // Every wait ends at once: the next call resumes as after a click or a time-out.
        }
    } catch (const FatalScriptError&) {
    }
    e.wait_flags = EV_IDLE;
    e.restoreTextBuffer();
    return 0;
}
