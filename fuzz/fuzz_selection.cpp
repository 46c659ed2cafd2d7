// Fuzz target: arbitrary bytes as the arguments of a selection (texts and labels over any number
// of lines) or as an exbtn control text run against sprites that exist; fatal script errors (the
// answer to a malformed choice list) unwind back here. The first byte picks what is read.
#include <cstdint>
#include <cstdio>
#include <string>

#include "engine/TovraneLabel.h"
#include "fuzz_support.h"

using fuzzing::check;
using fuzzing::FatalScriptError;

namespace {

TovraneLabel& engine()
{
    static TovraneLabel* const label = [] {
        auto* e = new TovraneLabel;  // lives for the whole run, like the program's engine
        for (int i = 0; i < 8; ++i)
            e->sprite_layers[i].setImageName("sprite.bmp");
        return e;
    }();
    return *label;
}

void readChoiceList(TovraneLabel& e, const uint8_t* data, size_t size, bool numbers_only)
{
    ScriptBytes bytes(data, data + size);
    e.script_h.installScript(std::move(bytes));
    const char* begin = e.script_h.script_buffer.data();
    const char* end = begin + e.script_h.script_buffer_length;
    e.select_return_position = nullptr;
    try {
        e.readChoices(numbers_only);
    } catch (const FatalScriptError&) {
        return;
    }
    check(e.select_return_position >= begin && e.select_return_position <= end);
    for (const SelectLink& choice : e.select_links)
        check(choice.label.has_value() != numbers_only);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    return fuzzing::initializeQuietly();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0 || size > 8192)
        return 0;
    TovraneLabel& e = engine();
    const uint8_t flags = data[0];
    if (flags & 1) {
        const std::string control(reinterpret_cast<const char*>(data + 1), size - 1);
        const SDL_Rect screen{0, 0, 320, 240};
        e.dirty_rect.clear();
        e.decodeExbtnControl(nullptr, control.c_str(), &screen, flags & 2 ? &screen : nullptr);
        check(e.dirty_rect.count <= e.dirty_rect.capacity);
        return 0;
    }
    readChoiceList(e, data + 1, size - 1, (flags & 2) != 0);
    return 0;
}
