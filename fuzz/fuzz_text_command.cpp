// Fuzz target: arbitrary bytes as the arguments of one text-window command (the first byte picks
// it), run as the dispatcher would until it stops asking to be read again, on an engine that keeps
// its page ring between inputs; fatal script errors unwind back here.
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_text_support.h"

using fuzzing::check;
using fuzzing::FatalScriptError;

namespace {

struct Command {
    const char* name;
    TovraneLabel::CommandHandler handler;
};

// The commands that need no screen: the rest only refresh it after the same argument readers.
const Command commands[] = {
    {"setwindow", &TovraneLabel::setwindowCommand},     {"locate", &TovraneLabel::locateCommand},
    {"indent", &TovraneLabel::indentCommand},           {"tateyoko", &TovraneLabel::tateyokoCommand},
    {"textspeed", &TovraneLabel::textspeedCommand},     {"puttext", &TovraneLabel::puttextCommand},
    {"br", &TovraneLabel::brCommand},                   {"textclear", &TovraneLabel::textclearCommand},
    {"gettext", &TovraneLabel::gettextCommand},         {"getlog", &TovraneLabel::getlogCommand},
    {"checkpage", &TovraneLabel::checkpageCommand},     {"texec", &TovraneLabel::texecCommand},
    {"erasetextwindow", &TovraneLabel::erasetextwindowCommand},
};
constexpr size_t COMMAND_COUNT = sizeof commands / sizeof commands[0];

TovraneLabel& engine()
{
    static TovraneLabel* const label = fuzzing::newTextEngine([](TovraneLabel& e) { e.current_mode = NORMAL_MODE; });
    return *label;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    return fuzzing::initializeWithScreen();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0 || size > 1024)
        return 0;
    TovraneLabel& e = engine();
    const Command& command = commands[data[0] % COMMAND_COUNT];
    // One script line: the arguments up to the first NUL or line end.
    std::string line(reinterpret_cast<const char*>(data + 1), size - 1);
    if (const size_t end = line.find_first_of(std::string_view("\0\n", 2)); end != std::string::npos)
        line.resize(end);
    line += '\n';
    e.textgosub_wait_state = data[0] >> 4 & 7;
    e.skip_mode = true;  // every wait in puttext passes at once
    e.wait_flags = EV_IDLE;
    e.clickstr_state = 0;
    e.ruby_state = 0;
    e.string_buffer_offset = 0;

    try {
        for (int run = 0; run < 4 * static_cast<int>(line.size()) + 16; ++run) {
            // The window stays up: showing it would run the window's transition on the screen.
            e.window_shown = 1;
            e.script_h.setCurrent(line.c_str());
            e.script_h.string_buffer = command.name;
            e.script_h.text_flag = false;
            const int result = (e.*command.handler)();
            check(e.current_text_page->length <= e.current_text_page->capacity());
            check(e.oldest_text_page && e.current_text_page);
            check(e.sentence_font.grid[0] >= 0 && e.sentence_font.grid[0] <= 1024);
            if (!(result & (RESULT_REREAD | RESULT_NO_READ)))
                break;
        }
    } catch (const FatalScriptError&) {
    }
    e.wait_flags = EV_IDLE;
    e.restoreTextBuffer();
    return 0;
}
