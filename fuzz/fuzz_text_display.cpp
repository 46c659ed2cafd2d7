// Fuzz target: arbitrary bytes shown as one text token by the text display, unit by unit with every
// wait ended at once, then the recorded page redrawn; fatal script errors unwind back here. The
// first byte picks skipping, one-byte text and the click-character list.
#include <cstdint>
#include <string>

#include "fuzz_text_support.h"

using fuzzing::check;
using fuzzing::FatalScriptError;

namespace {

TovraneLabel& engine()
{
    static TovraneLabel* const label = fuzzing::newTextEngine([](TovraneLabel& e) {
        e.ruby_enabled = true;
        e.ruby_font_size = {-1, -1};
        e.effect_dst_surface.reset(fuzzing::screenSurface());
    });
    return *label;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    return fuzzing::initializeWithScreen();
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
