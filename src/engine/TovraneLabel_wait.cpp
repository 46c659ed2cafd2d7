// The commands that wait for time or a click, read the game timer, arm the click trap, switch
// the automatic modes and the extra keys, and report the state of the input.
#include "engine/TovraneLabel.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "script/Saturate.h"

int TovraneLabel::waitCommand()
{
    startTimer(script_h.readInt());
    return RESULT_WAIT;
}

int TovraneLabel::waittimerCommand()
{
    int ms = script_h.readInt();
    startTimer(saturatedSum(ms, static_cast<int>(internal_timer_start - SDL_GetTicks())));
    return RESULT_WAIT;
}

int TovraneLabel::resettimerCommand()
{
    internal_timer_start = SDL_GetTicks();
    return RESULT_CONTINUE;
}

int TovraneLabel::gettimerCommand()
{
    script_h.readVariable();
    script_h.setInt(script_h.current_variable, static_cast<int>(SDL_GetTicks() - internal_timer_start));
    return RESULT_CONTINUE;
}

int TovraneLabel::delayCommand()
{
    int ms = script_h.readInt();
    if ((wait_flags & EV_INPUT) == EV_INPUT) {
        wait_flags = EV_IDLE;
        return RESULT_CONTINUE;
    }
    wait_flags = EV_INPUT;
    skip_key_latched = false;
    startTimer(ms);
    return RESULT_REREAD | RESULT_WAIT;
}

int TovraneLabel::clickCommand()
{
    if ((wait_flags & EV_INPUT) == EV_INPUT) {
        wait_flags = EV_IDLE;
        return RESULT_CONTINUE;
    }
    skip_key_latched = false;
    skip_mode = false;
    wait_flags = EV_INPUT;
    return RESULT_REREAD | RESULT_WAIT;
}

// ---- The trap, the automatic modes, the extra keys and the input-state queries.

namespace {

// Reads an integer variable and stores `value` in it.
void storeInt(ScriptHandler& script_h, int value)
{
    script_h.readVariable();
    script_h.setInt(script_h.current_variable, value);
}

// Reads two integer variables and stores `first` and `second` in them.
void storeIntPair(ScriptHandler& script_h, int first, int second)
{
    script_h.readVariable();
    script_h.pushVariable();
    script_h.readVariable();
    script_h.setInt(script_h.pushed_variable, first);
    script_h.setInt(script_h.current_variable, second);
}

}  // namespace

int TovraneLabel::trapCommand()
{
    const int mode = script_h.isName("lr_trap") ? 3 : 1;
    const std::string label = script_h.readLabel();
    if (label == "off") {
        trap_mode = 0;
        return RESULT_CONTINUE;
    }
    if (label[0] != '*' || label.size() == 1) {
        printf("trapCommand: [%s] is not supported\n", label.c_str());
        // Without a label the trap would have nowhere to go: it stays disarmed.
        trap_mode = 0;
        trap_label.reset();
        return RESULT_CONTINUE;
    }
    trap_mode = mode;
    trap_label = label.substr(1);
    return RESULT_CONTINUE;
}

int TovraneLabel::skipoffCommand()
{
    skip_mode = false;
    return RESULT_CONTINUE;
}

int TovraneLabel::automodeTimeCommand()
{
    automode_time = script_h.readInt();
    return RESULT_CONTINUE;
}

int TovraneLabel::autoclickCommand()
{
    // A negative time would arm no timer yet still keep the keys from ending click waits, which
    // leaves a joystick player stuck: it means off.
    autoclick_time = std::max(script_h.readInt(), 0);
    return RESULT_CONTINUE;
}

int TovraneLabel::getzxcCommand()
{
    getzxc_flag = true;
    return RESULT_CONTINUE;
}

int TovraneLabel::getpageupCommand()
{
    getpageup_flag = true;
    return RESULT_CONTINUE;
}

int TovraneLabel::getpageCommand()
{
    getpageup_flag = getpage_flag = true;
    return RESULT_CONTINUE;
}

int TovraneLabel::getinsertCommand()
{
    getinsert_flag = true;
    return RESULT_CONTINUE;
}

int TovraneLabel::getfunctionCommand()
{
    getfunction_flag = true;
    return RESULT_CONTINUE;
}

// With the forced button short-cuts Return and the cursor keys keep choosing buttons.
int TovraneLabel::getenterCommand()
{
    if (!force_button_shortcut_flag)
        getenter_flag = true;
    return RESULT_CONTINUE;
}

int TovraneLabel::getcursorCommand()
{
    if (!force_button_shortcut_flag)
        getcursor_flag = true;
    return RESULT_CONTINUE;
}

int TovraneLabel::isskipCommand()
{
    storeInt(script_h, automode ? 2 : skip_mode ? 1 : 0);
    return RESULT_CONTINUE;
}

int TovraneLabel::ispageCommand()
{
    storeInt(script_h, textgosub_wait_state == 2 ? 1 : 0);
    return RESULT_CONTINUE;
}

int TovraneLabel::isfullCommand()
{
    storeInt(script_h, fullscreen_mode ? 1 : 0);
    return RESULT_CONTINUE;
}

int TovraneLabel::isdownCommand()
{
    storeInt(script_h, button_result_down ? 1 : 0);
    return RESULT_CONTINUE;
}

int TovraneLabel::getmouseposCommand()
{
    storeIntPair(script_h, mouse_x * screen_ratio2 / screen_ratio1, mouse_y * screen_ratio2 / screen_ratio1);
    return RESULT_CONTINUE;
}

int TovraneLabel::getcursorposCommand()
{
    storeIntPair(script_h, sentence_font.x() - sentence_font.ruby_offset[0],
                 sentence_font.y() - sentence_font.ruby_offset[1]);
    return RESULT_CONTINUE;
}

int TovraneLabel::movemousecursorCommand()
{
    const int x = script_h.readInt();
    const int y = script_h.readInt();
    display.warpPointer(x, y);
    return RESULT_CONTINUE;
}

int TovraneLabel::inputCommand()
{
    script_h.readStr();
    if (!(script_h.current_variable.type & VAR_STR))
        errorAndExit("input: no string variable.");
    script_h.pushVariable();
    script_h.readStr();  // the title of an input box this engine does not show
    const std::string text = script_h.readStr();
    setStringVariable(script_h.pushed_variable, text);
    printf("*** inputCommand(): $%d is set to the default value: %s\n", script_h.pushed_variable.var_no, text.c_str());
    // The box's sizes, and its optional position and extent.
    script_h.readInt();
    script_h.readInt();
    if (script_h.getEndStatus() & END_COMMA)
        for (int i = 0; i < 4; ++i)
            script_h.readInt();
    return RESULT_CONTINUE;
}
