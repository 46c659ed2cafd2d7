// Selection menus: the choices as text buttons in the text window, the jump, call or number that
// a click on one of them makes, and the custom selection that hands the choices to the script.
#include "engine/TovraneLabel.h"

#include "script/ScriptChars.h"

namespace {

enum { SELECT_GOTO = 0, SELECT_GOSUB = 1, SELECT_NUM = 2, SELECT_CSEL = 3 };

int selectionKind(const ScriptHandler& script_h)
{
    if (script_h.isName("selgosub"))
        return SELECT_GOSUB;
    if (script_h.isName("selnum"))
        return SELECT_NUM;
    if (script_h.isName("csel"))
        return SELECT_CSEL;
    return SELECT_GOTO;
}

}  // namespace

void TovraneLabel::playSelectVoice(const std::string& file_name)
{
    if (!file_name.empty())
        playWave(file_name.c_str(), false, WAVE_CHANNEL);
}

// The arguments may run over several lines: a comma at the end of one line or at the start of the
// next joins them, and blank lines between them are passed over.
void TovraneLabel::readChoices(bool numbers_only)
{
    select_links.clear();
    bool expecting = true;
    for (;;) {
        const char* next = script_h.getNext();
        if (*next == '\0') {
            select_return_position = next;
            return;
        }
        if (*next != '\n') {
            if (!expecting) {
                select_return_position = next;
                return;
            }
            SelectLink choice;
            choice.text = script_h.readStr();
            expecting = (script_h.getEndStatus() & END_COMMA) != 0;
            if (!numbers_only) {
                if (!expecting)
                    errorAndExit("select: comma is needed here.");
                choice.label = readLabelName();
                expecting = (script_h.getEndStatus() & END_COMMA) != 0;
            }
            select_links.push_back(std::move(choice));
            continue;
        }
        const char* line = skipBlanks(next + 1);
        if (expecting && *line == ',')
            errorAndExit("select: double comma.");
        const bool leading_comma = *line == ',';
        if (leading_comma)
            line = skipBlanks(line + 1);
        script_h.setCurrent(line);
        if (*line == '\n') {
            expecting = expecting || leading_comma;
            continue;
        }
        if (!expecting && !leading_comma) {
            select_return_position = line;
            return;
        }
        expecting = true;
    }
}

int TovraneLabel::selectCommand()
{
    const int kind = selectionKind(script_h);
    if (int result = enterTextDisplayMode(true); result != 0)
        return result;
    if (kind == SELECT_NUM) {
        script_h.readVariable();
        script_h.pushVariable();
    }
    if (wait_flags & EV_BUTTON)
        return finishSelection(kind);

    if (kind == SELECT_CSEL)
        saveon_flag = false;
    const FontInfo::Pair pen = sentence_font.xy;
    shortcut_cursor_index = -1;
    playSelectVoice(selectvoice_file_name[0]);
    readChoices(kind == SELECT_NUM);
    if (kind == SELECT_CSEL) {
        setCurrentLabel("customsel");
        return RESULT_CONTINUE;
    }

    // An empty choice gets no button but keeps its number.
    int number = 0;
    for (const SelectLink& choice : select_links) {
        ++number;
        if (choice.text.empty())
            continue;
        std::unique_ptr<ButtonLink> button = getSelectableSentence(choice.text, &sentence_font, false);
        button->no = number;
        linkButton(std::move(button));
    }
    skip_mode = false;
    automode = false;
    sentence_font.xy = pen;
    flush(refreshMode());
    flushEvent();
    wait_flags = EV_BUTTON | EV_TIMER | EV_TEXT;
    advancePhase(0);
    refreshMouseOverButtonVoiced("");
    return RESULT_REREAD | RESULT_WAIT;
}

// The second execution: a click on a choice ends the selection, anything else keeps it open.
int TovraneLabel::finishSelection(int kind)
{
    // A button left over from before the selection can report a number that no choice has.
    if (button_result < 1 || button_result > static_cast<int>(select_links.size()))
        return RESULT_REREAD | RESULT_WAIT;
    playSelectVoice(selectvoice_file_name[2]);
    wait_flags = EV_IDLE;
    deleteButtonLink();

    const SelectLink& choice = select_links[static_cast<size_t>(button_result - 1)];
    if (kind == SELECT_NUM) {
        script_h.setInt(script_h.pushed_variable, button_result - 1);
        jumpToAddress(select_return_position);
    } else if (kind == SELECT_GOSUB) {
        gosubReal(choice.label.value_or("").c_str(), select_return_position);
    } else {
        setCurrentLabel(choice.label.value_or("").c_str());
    }
    deleteSelectLink();
    newPage(true);
    return RESULT_CONTINUE;
}

int TovraneLabel::getcselnumCommand()
{
    script_h.readVariable();
    script_h.setInt(script_h.current_variable, static_cast<int>(select_links.size()));
    return RESULT_CONTINUE;
}

int TovraneLabel::getcselstrCommand()
{
    script_h.readVariable();
    if (!(script_h.current_variable.type & VAR_STR))
        errorAndExit("getcselstr: no string variable");
    script_h.pushVariable();
    const int index = script_h.readInt();
    if (index < 0 || index >= static_cast<int>(select_links.size()))
        errorAndExit("getcselstr: no select link");
    setStringVariable(script_h.pushed_variable, select_links[static_cast<size_t>(index)].text);
    return RESULT_CONTINUE;
}

int TovraneLabel::cselgotoCommand()
{
    const int index = script_h.readInt();
    if (index < 0 || index >= static_cast<int>(select_links.size()))
        errorAndExit("cselgoto: no select link");
    // The choices of a selnum carry no label to go to.
    const std::optional<std::string>& label = select_links[static_cast<size_t>(index)].label;
    if (!label)
        errorAndExit("cselgoto: the choice has no label");
    setCurrentLabel(label->c_str());
    deleteSelectLink();
    newPage(true);
    return RESULT_CONTINUE;
}

int TovraneLabel::cselbtnCommand()
{
    const int index = script_h.readInt();
    const int no = script_h.readInt();
    const int x = script_h.readInt();
    const int y = script_h.readInt();
    if (index < 0 || index >= static_cast<int>(select_links.size()))
        return RESULT_CONTINUE;
    const std::string& text = select_links[static_cast<size_t>(index)].text;
    if (text.empty())
        return RESULT_CONTINUE;

    FontInfo font = sentence_font;
    font.setRubyOnFlag(false);
    font.top_left = {x, y};
    font.setLineArea(static_cast<int>(text.size() / 2 + 1));
    font.clear();
    std::unique_ptr<ButtonLink> button = getSelectableSentence(text, &font, false);
    button->sprite_no = index;
    button->no = no;
    linkButton(std::move(button));
    // Drawing may have opened the font for the copy.
    sentence_font.font_handle = font.font_handle;
    return RESULT_CONTINUE;
}
