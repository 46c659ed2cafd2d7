// Keyboard and mouse: what each key and button does to the current wait, skip, automode and the trap.
#include "engine/TovraneLabel.h"

#include <cstdio>

#include "platform/Platform.h"

namespace {

bool isEnterKey(SDLKey key)
{
    return key == SDLK_RETURN || key == SDLK_KP_ENTER;
}

// These keys stand in for the left mouse button: they fire the click trap in keyPressEvent and
// advance a text wait there.
bool isClickKey(SDLKey key)
{
    return isEnterKey(key) || key == SDLK_SPACE;
}

}  // namespace

// A text wait can always open the lookback, a button wait only with usewheel_flag. The last test
// keeps it allowed once the lookback is open, because its own wait is EV_BUTTON and usewheel_flag
// may be off.
bool TovraneLabel::lookbackAllowed() const
{
    return (wait_flags & EV_TEXT) || ((wait_flags & EV_BUTTON) && usewheel_flag) || system_call_request == SYSTEM_CALL_LOOKBACK;
}

// Only a text wait turns into a system call. A button wait just receives -2, which
// executeSystemLookback, when it is the one waiting, reads as one page back.
void TovraneLabel::requestLookback()
{
    button_result = button_result_pending = -2;
    if (wait_flags & EV_TEXT)
        system_call_request = SYSTEM_CALL_LOOKBACK;
}

bool TovraneLabel::textWindowHidden() const
{
    return in_system_call && system_call_request == SYSTEM_CALL_WINDOW_ERASE && (wait_flags & EV_BUTTON);
}

// h and the middle button: while the text waits, the window goes as with the menu's window-erase
// item; while it is gone, they bring it back. False where they mean nothing.
bool TovraneLabel::toggleTextWindowHiding()
{
    if (textWindowHidden()) {
        button_result = button_result_pending = 0;
    } else if ((wait_flags & EV_TEXT) && (wait_flags & EV_INPUT) == EV_INPUT) {
        button_result = button_result_pending = -1;
        system_call_request = SYSTEM_CALL_WINDOW_ERASE;
    } else {
        return false;
    }
    stopAnimation(clickstr_state);
    advancePhase(0);  // end the wait
    return true;
}

// Does nothing outside a text wait, so a button wait sees only the -1 its caller stored. With no
// menu items defined, the request hides the text window instead.
void TovraneLabel::requestSystemMenu()
{
    if (wait_flags & EV_TEXT)
        system_call_request = rmenu_links.empty() ? SYSTEM_CALL_WINDOW_ERASE : SYSTEM_CALL_MENU;
}

// The values the get-key flags let a waiting command see.
int TovraneLabel::getKeyValue(SDLKey key) const
{
    struct GetKey {
        SDLKey key;
        bool TovraneLabel::*flag;
        int value;
    };
    // Each row pairs a key with the flag that enables it, held as a member pointer so that one
    // loop can test them all. A key whose flag is off falls through to 0.
    static const GetKey table[] = {
        {SDLK_PAGEUP, &TovraneLabel::getpageup_flag, -12}, {SDLK_PAGEDOWN, &TovraneLabel::getpage_flag, -13},
        {SDLK_RETURN, &TovraneLabel::getenter_flag, -19},  {SDLK_KP_ENTER, &TovraneLabel::getenter_flag, -19},
        {SDLK_TAB, &TovraneLabel::gettab_flag, -20},       {SDLK_UP, &TovraneLabel::getcursor_flag, -40},
        {SDLK_RIGHT, &TovraneLabel::getcursor_flag, -41},  {SDLK_DOWN, &TovraneLabel::getcursor_flag, -42},
        {SDLK_LEFT, &TovraneLabel::getcursor_flag, -43},   {SDLK_INSERT, &TovraneLabel::getinsert_flag, -50},
        {SDLK_z, &TovraneLabel::getzxc_flag, -51},         {SDLK_x, &TovraneLabel::getzxc_flag, -52},
        {SDLK_c, &TovraneLabel::getzxc_flag, -53},
    };
    for (const GetKey& row : table)
        if (row.key == key && this->*row.flag)
            return row.value;
    // Function keys count down from -21: F1 gives -21, F2 gives -22 and F12 gives -32, so these
    // values stay clear of the table's.
    if (getfunction_flag && key >= SDLK_F1 && key <= SDLK_F12)
        return -21 - (key - SDLK_F1);
    return 0;
}

// Rule 7 of a key: the keys that give a waiting command a value. True when the key was used.
bool TovraneLabel::resultKey(SDLKey key)
{
    // While autoclick_time is set, a wait without buttons takes no value from the keyboard; the
    // key then goes on to the later rules in keyPressEvent.
    if (!(wait_flags & (EV_BUTTON | EV_INPUT)) || (autoclick_time != 0 && !(wait_flags & EV_BUTTON)))
        return false;
    if (key == SDLK_ESCAPE) {
        if (useescspc_flag) {
            button_result = button_result_pending = -10;
        } else {
            button_result = -1;
            if (rmode_flag)
                requestSystemMenu();
            button_result_pending = -1;
        }
        stopAnimation(clickstr_state);
        advancePhase(0);  // end the wait
        return true;
    }
    int value = 0;
    // Space yields -11 only with useescspc_flag on and spclclk_flag off. In a button wait,
    // keyPressEvent has already handled the other combinations as a choice or an empty click.
    if (key == SDLK_SPACE && !spclclk_flag && useescspc_flag) {
        value = -11;
    } else if (key == SDLK_l && lookbackAllowed()) {
        // requestLookback stores the result itself, so this branch ends the wait on its own; value
        // is still 0 and would otherwise be taken for an unused key.
        requestLookback();
        stopAnimation(clickstr_state);
        advancePhase(0);  // end the wait
        return true;
    } else {
        value = getKeyValue(key);
    }
    if (value == 0)
        return false;
    button_result = button_result_pending = value;
    stopAnimation(clickstr_state);
    advancePhase(0);  // end the wait
    return true;
}

// Rule 9: skip, page mode, automode and text speed.
void TovraneLabel::textKey(SDLKey key)
{
    if (!(wait_flags & (EV_TEXTBTN | EV_INPUT)) || skip_key_latched)
        return;
    if ((key == SDLK_s || key == SDLK_LEFT) && !automode) {
        skip_mode = true;
        printf("toggle skip to true\n");
        skip_key_latched = true;
        stopAnimation(clickstr_state);
        advancePhase(0);  // end the wait
    } else if (key == SDLK_o || key == SDLK_RIGHT) {
        draw_one_page_mode = !draw_one_page_mode;
        printf("toggle draw one page flag to %s\n", draw_one_page_mode ? "true" : "false");
        if (draw_one_page_mode) {
            stopAnimation(clickstr_state);
            advancePhase(0);  // end the wait
        }
    } else if (key == SDLK_a && mode_ext_flag && !automode) {
        automode = true;
        skip_mode = false;
        printf("change to automode\n");
        skip_key_latched = true;
        stopAnimation(clickstr_state);
        advancePhase(0);  // end the wait
    } else if (key >= SDLK_1 && key <= SDLK_3) {
        text_speed_no = key - SDLK_1;
        sentence_font.char_wait = -1;
        showTextSpeedNotice();
    }
}

void TovraneLabel::keyPressEvent(SDL_KeyboardEvent* event)
{
    const SDLKey key = event->keysym.sym;
    const bool released = event->type == SDL_KEYUP;

    button_result = 0;
    if (automode) {
        automode = false;
        remaining_time = -1;
        return;
    }
    if (released) {
        if (edit_mode_state != 0) {
            variableEditMode(event);
            return;
        }
        if (edit_flag && key == SDLK_z)
            enterEditMode();
        if ((skip_mode && key == SDLK_s) || (key == SDLK_LEFT && !getcursor_flag))
            skip_mode = false;
    }
    if (released && key == SDLK_v) {
        toggleSelfVoicing();
        return;
    }
    if (playerSaveKey(key, released))
        return;
    if (key == SDLK_q && current_mode == NORMAL_MODE) {
        endCommand();
        return;
    }
    if (((trap_mode & 1) && isClickKey(key)) || ((trap_mode & 2) && key == SDLK_ESCAPE)) {
        trapHandler();
        return;
    }
    // While the text window is hidden any key brings it back, as a click does.
    if (released && (key == SDLK_h || textWindowHidden()) && toggleTextWindowHiding())
        return;
    if (wait_flags & EV_BUTTON) {
        if (!released && !isEnterKey(key))
            return;
        if ((key == SDLK_UP && !getcursor_flag) || key == SDLK_p || key == SDLK_k) {
            shiftCursorOnButton(+1);
            return;
        }
        if ((key == SDLK_DOWN && !getcursor_flag) || key == SDLK_n || key == SDLK_j) {
            shiftCursorOnButton(-1);
            return;
        }
        if ((isEnterKey(key) && !getenter_flag) || (key == SDLK_SPACE && (spclclk_flag || !useescspc_flag))) {
            if (isEnterKey(key) || spclclk_flag) {
                button_result = button_result_pending = current_over_button;
                button_result_down = !released;
            } else {
                button_result = button_result_pending = 0;
            }
            playClickVoice();
            stopAnimation(clickstr_state);
            advancePhase(0);  // end the wait
            return;
        }
    }
    if (!released)
        return;
    if (resultKey(key))
        return;
    if ((wait_flags & EV_INPUT) == EV_INPUT && !skip_key_latched && (autoclick_time == 0 || (wait_flags & EV_BUTTON)) &&
        isClickKey(key)) {
        skip_mode = false;
        skip_key_latched = true;
        playClickVoice();
        stopAnimation(clickstr_state);
        advancePhase(0);  // end the wait
    }
    textKey(key);
    if ((wait_flags & (EV_BUTTON | EV_INPUT)) && key == SDLK_f)
        toggleFullscreen();
    if (key == SDLK_l && lookbackAllowed())
        requestLookback();
}

void TovraneLabel::mouseMoveEvent(SDL_MouseMotionEvent* event)
{
    mouse_x = event->x;
    mouse_y = event->y;
    if (wait_flags & EV_BUTTON)
        mouseOverCheck(mouse_x, mouse_y);
}

void TovraneLabel::mousePressEvent(SDL_MouseButtonEvent* event)
{
    if (edit_mode_state != 0)
        return;
    if (automode) {
        automode = false;
        remaining_time = -1;
        return;
    }
    if ((event->button == SDL_BUTTON_RIGHT && (trap_mode & 2)) || (event->button == SDL_BUTTON_LEFT && (trap_mode & 1))) {
        trapHandler();
        return;
    }
    button_result_down = false;
    mouse_x = event->x;
    mouse_y = event->y;

    const bool pressed = event->type == SDL_MOUSEBUTTONDOWN;
    switch (event->button) {
    case SDL_BUTTON_RIGHT:
        if (pressed || !((rmode_flag && (wait_flags & EV_TEXT)) || (wait_flags & EV_BUTTON)))
            return;
        button_result = button_result_pending = -1;
        requestSystemMenu();
        break;
    case SDL_BUTTON_LEFT:
        button_result = button_result_pending = current_over_button;
        button_result_down = pressed;
        break;
    case SDL_BUTTON_MIDDLE:
        if (!pressed)
            toggleTextWindowHiding();
        return;
    case SDL_BUTTON_WHEELUP:
        if (!lookbackAllowed())
            return;
        requestLookback();
        break;
    case SDL_BUTTON_WHEELDOWN:
        if (enable_wheeldown_advance_flag && (wait_flags & EV_TEXT))
            button_result = button_result_pending = 0;
        else if ((usewheel_flag && (wait_flags & EV_BUTTON)) || system_call_request == SYSTEM_CALL_LOOKBACK)
            button_result = button_result_pending = (wait_flags & EV_TEXT) ? 0 : -3;
        else
            return;
        break;
    default:
        return;
    }
    skip_mode = false;
    if (!(wait_flags & (EV_BUTTON | EV_INPUT)))
        return;
    playClickVoice();
    stopAnimation(clickstr_state);
    advancePhase(0);  // end the wait
}

// Moves the pointer to the centre of a button instead of choosing one, so a later Enter acts on
// whatever current_over_button then holds. Index 0 is the first link of the list, and stepping
// below it stays there.
void TovraneLabel::shiftCursorOnButton(int delta)
{
    int index = std::max(shortcut_cursor_index + delta, 0);
    ButtonLink* button = root_button_link.next.get();
    if (!button)
        return;
    int position = 0;
    while (position < index && button->next) {
        button = button->next.get();
        ++position;
    }
    // The list ended before the wanted index. Going up stays on the last button: with three
    // buttons, 2 + 1 asks for 3 and settles on 2. Going down from an index left by a longer list,
    // say 5 - 1 = 4, restarts at 0.
    if (position < index)
        index = delta > 0 ? position : 0;
    // After that restart the loop has left button at the end of the list, so it must be fetched
    // again from the head.
    if (index == 0)
        button = root_button_link.next.get();
    shortcut_cursor_index = index;
    const SDL_Rect& rect = button->select_rect;
    display.warpPointer(rect.x + rect.w / 2, rect.y + rect.h / 2);
}

namespace {

const char* const EDIT_MODE_PREFIX = "[EDIT MODE]  ";

int digitOf(SDLKey key)
{
    if (key >= SDLK_0 && key <= SDLK_9)
        return key - SDLK_0;
    if (key >= SDLK_KP0 && key <= SDLK_KP9)
        return key - SDLK_KP0;
    return -1;
}

}  // namespace

// edit_mode_state is 0 when off, 1 while choosing what to edit, 2 for typing a variable's number,
// 3 for its new value, and 4 to 6 for the music, voice and sound effect volumes.
void TovraneLabel::enterEditMode()
{
    edit_mode_state = 1;
    edit_value = 0;
    edit_sign = 1;
    showEditCaption();
}

// Null outside states 4 to 6, and the callers dereference the result unchecked, so they must be in
// one of those states.
int* TovraneLabel::editedVolume()
{
    switch (edit_mode_state) {
    case 4: return &music_volume;
    case 5: return &voice_volume;
    case 6: return &se_volume;
    default: return nullptr;
    }
}

void TovraneLabel::showEditCaption()
{
    std::string caption = EDIT_MODE_PREFIX;
    char text[256];
    if (edit_mode_state == 1) {
        caption += "MP3 vol (m)  SE vol (s)  Voice vol (v)  Numeric variable (n)";
    } else if (edit_mode_state == 2) {
        snprintf(text, sizeof text, "%s%s%d", EDIT_MODE_PREFIX, "Variable Index?  %", edit_value * edit_sign);
        caption = text;
    } else {
        char item[32];
        int current = 0;
        if (edit_mode_state == 3) {
            snprintf(item, sizeof item, "%%%d", edit_variable_no);
            current = script_h.variable_data[edit_variable_no].num;
        } else {
            // Indexed by state minus 4, so the order must match the cases of editedVolume.
            static const char* const names[] = {"MP3 Volume", "Voice Volume", "Sound effect Volume"};
            snprintf(item, sizeof item, "%s", names[edit_mode_state - 4]);
            current = *editedVolume();
        }
        // The sign is printed apart from the number because a minus is typed before any digit,
        // when edit_value is still 0 and could not carry it.
        snprintf(text, sizeof text, "%sCurrent %s=%d  New value? %s%d", EDIT_MODE_PREFIX, item, current,
                 edit_sign == 1 ? "" : "-", edit_value);
        caption = text;
    }
    setWindowCaption(caption, wm_icon);
}

void TovraneLabel::confirmEditValue()
{
    switch (edit_mode_state) {
    case 2:
        // A number outside the variables is refused; the player types another.
        if (edit_value >= VARIABLE_RANGE)
            return;
        // The typed number must be saved before edit_value is reused for the variable's present
        // value, split into size and sign: -25 becomes 25 and -1.
        edit_variable_no = edit_value;
        edit_value = std::abs(script_h.variable_data[edit_variable_no].num);
        edit_sign = script_h.variable_data[edit_variable_no].num < 0 ? -1 : 1;
        edit_mode_state = 3;
        return;
    case 3:
        script_h.setNumVariable(edit_variable_no, edit_value * edit_sign);
        break;
    case 4:
    case 5:
    case 6:
        *editedVolume() = edit_value;
        applyMasterVolume();
        break;
    default:
        break;
    }
    edit_mode_state = 1;
}

void TovraneLabel::variableEditMode(SDL_KeyboardEvent* event)
{
    const SDLKey key = event->keysym.sym;
    if (key == SDLK_m || key == SDLK_s || key == SDLK_v || key == SDLK_n) {
        if (edit_mode_state != 1)
            return;
        // The state has to be set first, since editedVolume on the next line chooses its volume by
        // it.
        edit_mode_state = key == SDLK_m ? 4 : key == SDLK_s ? 6 : key == SDLK_v ? 5 : 2;
        edit_value = edit_mode_state == 2 ? 0 : *editedVolume();
        // A sign left from the last variable would show a volume or an index as negative.
        edit_sign = 1;
    } else if (int digit = digitOf(key); digit >= 0) {
        // Saturate rather than overflow on a long run of digits.
        edit_value = edit_value > 99999999 ? edit_value : edit_value * 10 + digit;
    } else if (key == SDLK_BACKSPACE) {
        // Drops the last digit, 125 becoming 12; once the number is down to 0, a further Backspace
        // removes the minus.
        if (edit_value != 0)
            edit_value /= 10;
        else if (edit_sign == -1)
            edit_sign = 1;
    } else if (key == SDLK_MINUS || key == SDLK_KP_MINUS) {
        // Only a variable's value may be negative, and the minus is accepted only at 0, so an
        // existing number has to be erased first.
        if (edit_mode_state == 3 && edit_value == 0)
            edit_sign = -1;
    } else if (isEnterKey(key)) {
        confirmEditValue();
    } else if (key == SDLK_ESCAPE) {
        // Escape steps back one level: from an entry to the choice, discarding what was typed, and
        // from the choice out of edit mode. Leaving returns early so that showEditCaption does not
        // overwrite the restored title.
        if (edit_mode_state == 1) {
            edit_mode_state = 0;
            setWindowCaption("Tovrane", "Tovrane");
            SDL_Delay(100);
            setWindowCaption(wm_title, wm_icon);
            return;
        }
        edit_mode_state = 1;
    } else {
        return;
    }
    showEditCaption();
}
