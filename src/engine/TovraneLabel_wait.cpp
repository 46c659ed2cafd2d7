// The commands that wait for time or a click, or read the game timer.
#include "engine/TovraneLabel.h"

int TovraneLabel::waitCommand()
{
    startTimer(script_h.readInt());
    return RESULT_WAIT;
}

int TovraneLabel::waittimerCommand()
{
    int ms = script_h.readInt();
    startTimer(ms + static_cast<int>(internal_timer_start - SDL_GetTicks()));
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
