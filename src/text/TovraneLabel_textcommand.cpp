// The text-window commands: the window's layout and background, showing and hiding it, placing
// and breaking text by command, and reading back the recorded pages. The display itself is
// TovraneLabel_textdisplay's.
#include <algorithm>
#include <cstdint>
#include <iterator>
#include <string>

#include "engine/TovraneLabel.h"

namespace {

// More cells than any screen holds; the page ring is sized from the grid, so an absurd one
// must not overflow its capacity or exhaust memory.
constexpr int MAX_GRID_CELLS = 1024;
// Positions, glyph sizes and spacings far beyond any screen, small enough that the layout's
// arithmetic (cell × pitch over a whole grid) stays within an int.
constexpr int MAX_LAYOUT = 10000;

int readLayout(ScriptHandler& script_h)
{
    return std::clamp(script_h.readInt(), -MAX_LAYOUT, MAX_LAYOUT);
}

bool readFlag(ScriptHandler& script_h)
{
    return script_h.readInt() != 0;
}

Sint16 toPosition(long long value)
{
    return static_cast<Sint16>(std::clamp<long long>(value, INT16_MIN, INT16_MAX));
}

Uint16 toExtent(long long value)
{
    return static_cast<Uint16>(std::clamp<long long>(value, 0, UINT16_MAX));
}

}  // namespace

TextBuffer* TovraneLabel::pageBefore(int back) const
{
    TextBuffer* page = current_text_page;
    for (int i = 0; i < back && page; ++i)
        page = page == oldest_text_page ? nullptr : page->previous;
    return page;
}

int TovraneLabel::setwindowCommand()
{
    FontInfo& f = sentence_font;
    f.font_handle = nullptr;  // opened again at the new size by the next drawing
    f.top_left[0] = readLayout(script_h);
    f.top_left[1] = readLayout(script_h);
    f.grid[0] = std::clamp(script_h.readInt(), 0, MAX_GRID_CELLS);
    f.grid[1] = std::clamp(script_h.readInt(), 0, MAX_GRID_CELLS);
    f.font_size[0] = readLayout(script_h);
    f.font_size[1] = readLayout(script_h);
    f.pitch[0] = f.font_size[0] + readLayout(script_h);
    f.pitch[1] = f.font_size[1] + readLayout(script_h);
    f.char_wait = script_h.readInt();
    f.style_flag = readFlag(script_h);
    f.shadow_on = readFlag(script_h);
    const std::string window = script_h.readStr();

    SDL_Rect& area = sentence_window_layer.area_rect;
    dirty_rect.add(area);
    if (window[0] == '#') {
        f.window_tinted = true;
        f.window_color = readColor(window.c_str());
        const int x1 = scaleToScreen(script_h.readInt());
        const int y1 = scaleToScreen(script_h.readInt());
        const int x2 = scaleToScreen(script_h.readInt());
        const int y2 = scaleToScreen(script_h.readInt());
        area.x = toPosition(x1);
        area.y = toPosition(y1);
        // Corners given the wrong way round make an empty window, not one 65535 pixels wide.
        area.w = toExtent(static_cast<long long>(x2) - x1 + 1);
        area.h = toExtent(static_cast<long long>(y2) - y1 + 1);
    } else {
        f.window_tinted = false;
        const int x = scaleToScreen(script_h.readInt());
        const int y = scaleToScreen(script_h.readInt());
        sentence_window_layer.setImageName(window);
        parseTaggedString(&sentence_window_layer);
        setupAnimationInfo(&sentence_window_layer);
        area.x = toPosition(x);
        area.y = toPosition(y);
        f.window_color = {0xFF, 0xFF, 0xFF};
    }
    dirty_rect.add(area);

    // The history is forgotten: every page of the ring is emptied, the current one last. Before
    // the game starts there is no ring yet; it is sized from this layout when it is made.
    if (current_text_page) {
        TextBuffer* page = current_text_page->next;
        for (size_t i = 1; i < text_pages.size(); ++i, page = page->next)
            page->length = 0;
        clearCurrentTextBuffer();
        oldest_text_page = current_text_page;
    } else {
        f.clear();
        text_window_layer.fill(0, 0, 0, 0);
    }
    indent_count = 0;
    window_shown = 0;
    display_mode = 0;
    pretext_state = 0;
    return RESULT_CONTINUE;
}

int TovraneLabel::setwindow2Command()
{
    const std::string window = script_h.readStr();
    if (window[0] == '#') {
        sentence_font.window_tinted = true;
        sentence_font.window_color = readColor(window.c_str());
    } else {
        sentence_font.window_tinted = false;
        SDL_Rect& area = sentence_window_layer.area_rect;
        const Sint16 x = area.x, y = area.y;
        sentence_window_layer.setImageName(window);
        parseTaggedString(&sentence_window_layer);
        setupAnimationInfo(&sentence_window_layer);
        area.x = x;
        area.y = y;
    }
    dirty_rect.fill(screen_width, screen_height);
    flush(refreshMode());
    return RESULT_CONTINUE;
}

int TovraneLabel::textspeedCommand()
{
    sentence_font.char_wait = script_h.readInt();
    return RESULT_CONTINUE;
}

int TovraneLabel::locateCommand()
{
    // A cell outside the area is taken to its nearest edge, so text never lands off the window;
    // -1 keeps that coordinate.
    auto cell = [](int value, int cells) { return value == -1 ? -1 : std::clamp(value, 0, std::max(cells - 1, 0)); };
    const int x = script_h.readInt();
    const int y = script_h.readInt();
    sentence_font.setXY(cell(x, sentence_font.grid[0]), cell(y, sentence_font.grid[1]));
    return RESULT_CONTINUE;
}

int TovraneLabel::brCommand()
{
    if (const int result = enterTextDisplayMode(true))
        return result;
    sentence_font.newLine();
    recordText('\n');
    return RESULT_CONTINUE;
}

int TovraneLabel::puttextCommand()
{
    if (const int result = enterTextDisplayMode(false))
        return result;
    script_h.readStr();
    script_h.addStringBuffer('\n');
    if ((script_h.getEndStatus() & END_1BYTE_CHAR) && string_buffer_offset == 0)
        string_buffer_offset = 1;  // past the backquote that marks one-byte text

    const int result = processText();
    std::string& text = script_h.string_buffer;
    const bool finished = string_buffer_offset == static_cast<int>(text.size()) - 1;
    if (finished && !sentence_font.isLineEmpty() && !line_continues)
        breakLine(sentence_font, true);
    // A line end inside the text (a string variable can hold one) ends it as the appended one
    // does; left under the offset, the dispatcher would count it as a script line and start over.
    if (finished || result == RESULT_CONTINUE || tokenCharAtOffset() == '\n') {
        string_buffer_offset = 0;
        // The dispatcher would take the line end left in the buffer for the end of the script line.
        text.clear();
        return RESULT_CONTINUE;
    }
    // The same text goes on at string_buffer_offset when the command is read again.
    return (result & ~RESULT_NO_READ) | RESULT_REREAD;
}

int TovraneLabel::textshowCommand()
{
    text_refresh_mode = REFRESH_SCENE | REFRESH_WINDOW | REFRESH_TEXT;
    dirty_rect.fill(screen_width, screen_height);
    flush(refreshMode());
    return RESULT_CONTINUE;
}

int TovraneLabel::texthideCommand()
{
    text_refresh_mode = REFRESH_SCENE | REFRESH_WINDOW;
    dirty_rect.fill(screen_width, screen_height);
    flush(refreshMode());
    return RESULT_CONTINUE;
}

int TovraneLabel::textonCommand()
{
    text_on_flag = true;
    if (window_shown == 0) {
        dirty_rect.fill(screen_width, screen_height);
        display_mode = 1;
        window_shown = 1;
        flush(refreshMode());
    }
    return RESULT_CONTINUE;
}

int TovraneLabel::textoffCommand()
{
    text_on_flag = false;
    if (window_shown == 1) {
        dirty_rect.fill(screen_width, screen_height);
        display_mode = 0;
        window_shown = 0;
        flush(refreshMode());
    }
    return RESULT_CONTINUE;
}

int TovraneLabel::textclearCommand()
{
    newPage(false);
    return RESULT_CONTINUE;
}

int TovraneLabel::tateyokoCommand()
{
    // The layout and the drawing agree only on 0 and 1: any other number is horizontal.
    sentence_font.setTateyokoMode(script_h.readInt() == 1 ? 1 : 0);
    return RESULT_CONTINUE;
}

int TovraneLabel::erasetextwindowCommand()
{
    erase_text_window_mode = script_h.readInt();
    dirty_rect.add(sentence_window_layer.area_rect);
    return RESULT_CONTINUE;
}

int TovraneLabel::indentCommand()
{
    // At least one character must fit after the indent, or every wrapped character would sit
    // on a line of its own.
    const int per_line = sentence_font.getTateyokoMode() == 1 ? sentence_font.grid[1] : sentence_font.grid[0];
    indent_count = std::clamp(script_h.readInt(), 0, std::max(per_line - 1, 0));
    return RESULT_CONTINUE;
}

int TovraneLabel::talCommand()
{
    if (const int result = leaveTextDisplayMode())
        return result;
    const char position = script_h.readLabel()[0];
    int no = -1;
    switch (position) {
    case 'l': no = 0; break;
    case 'c': no = 1; break;
    case 'r': no = 2; break;
    default: break;
    }
    const int opacity = no >= 0 ? limitOpacity(script_h.readInt()) : 0;

    const EffectArguments arguments = readEffectArguments();
    if (wait_flags & EV_EFFECT)
        return doEffect(arguments.id, EFFECT_SCENE_COMPOSE);
    if (no >= 0) {
        AnimationInfo& character = character_layers[static_cast<size_t>(no)];
        character.opacity = opacity;
        markLayerDirty(character);
    }
    return setEffect(arguments.number);
}

int TovraneLabel::texecCommand()
{
    if (textgosub_wait_state == 2) {
        newPage(true);
        clickstr_state = 0;
    } else if (textgosub_wait_state == 5) {
        if (!sentence_font.isLineEmpty() && !line_continues) {
            pretext_state = 0;
            indent_count = 0;
            recordText('\n');
            sentence_font.newLine();
        }
    }
    return RESULT_CONTINUE;
}

int TovraneLabel::gettextCommand()
{
    script_h.readVariable();
    if (!(script_h.current_variable.type & VAR_STR))
        errorAndExit("gettext: no string variable.");
    std::string text;
    if (current_text_page) {
        const TextBuffer& page = *current_text_page;
        text.reserve(static_cast<size_t>(page.length));
        std::copy_if(page.buffer.begin(), page.buffer.begin() + page.length, std::back_inserter(text),
                     [](char c) { return c != '\n'; });
    }
    setStringVariable(script_h.current_variable, text);
    return RESULT_CONTINUE;
}

int TovraneLabel::gettabCommand()
{
    gettab_flag = true;
    return RESULT_CONTINUE;
}

int TovraneLabel::checkpageCommand()
{
    script_h.readVariable();
    if (!(script_h.current_variable.type & (VAR_INT | VAR_ARRAY)))
        errorAndExit("checkpage: no variable.");
    script_h.pushVariable();
    const int back = script_h.readInt();
    script_h.setInt(script_h.pushed_variable, back <= 0 || pageBefore(back) ? 1 : 0);
    return RESULT_CONTINUE;
}

int TovraneLabel::getlogCommand()
{
    script_h.readVariable();
    if (!(script_h.current_variable.type & VAR_STR))
        errorAndExit("getlog: no string variable.");
    script_h.pushVariable();
    const TextBuffer* page = pageBefore(script_h.readInt());
    std::string text;
    if (page)
        text.assign(page->buffer.data(), static_cast<size_t>(page->length));
    setStringVariable(script_h.pushed_variable, text);
    return RESULT_CONTINUE;
}
