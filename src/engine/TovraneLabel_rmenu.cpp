// System calls: entering and leaving them, the right-click menu, skip, automode, window erase,
// the yes/no dialog with the saving, loading, reset and end it confirms, and switching between
// window and full screen. The save and load menus live in TovraneLabel_savemenu.cpp, the lookback
// in TovraneLabel_lookback.cpp, the input rules that request calls in TovraneLabel_input.cpp.
#include "engine/TovraneLabel.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/SaveExtras.h"
#include "text/Encoding.h"

namespace {

// The sounds of menuselectvoice, in its order (the fifth file is never played).
enum { MENU_VOICE_OPEN = 0, MENU_VOICE_CANCEL = 1, MENU_VOICE_CLICK = 3, MENU_VOICE_YES = 5, MENU_VOICE_NO = 6 };

constexpr int YESNO_RESET = 0x10;
constexpr int YESNO_END = 0x20;

// The dialog's message buffer: longer texts are cut, never overflowing it.
constexpr size_t YESNO_MESSAGE_SIZE = 64;

const ColorRGB WHITE = {255, 255, 255};

// Cuts `text` to fewer than `size` bytes, at a character boundary of this program's encoding.
std::string cutToBuffer(const std::string& text, size_t size)
{
    const Encoding& encoding = buildEncoding();
    size_t end = 0;
    while (end < text.size()) {
        const size_t step = encoding.isLeadByte(static_cast<unsigned char>(text[end])) ? 2 : 1;
        if (end + step > size - 1 || end + step > text.size())
            break;
        end += step;
    }
    return text.substr(0, end);
}

}  // namespace

void TovraneLabel::playMenuVoice(int index)
{
    const std::string& file = menuselectvoice_file_name[static_cast<size_t>(index)];
    if (!file.empty())
        playWave(file.c_str(), false, WAVE_CHANNEL);
}

void TovraneLabel::deleteMenuButtons()
{
    root_button_link.removeAll();
    current_over_link = nullptr;
}

void TovraneLabel::drawMenuText(const std::string& text)
{
    drawString(text, WHITE, menu_font, false, accumulation_surface.get(), nullptr, &text_window_layer);
}

void TovraneLabel::centreMenuFont(int columns, int rows)
{
    const int width = screen_width * screen_ratio2 / screen_ratio1;
    const int height = screen_height * screen_ratio2 / screen_ratio1;
    menu_font.grid = {columns, rows};
    menu_font.top_left = {(width - menu_font.pitch[0] * columns) / 2, (height - menu_font.pitch[1] * rows) / 2};
    menu_font.setXY(0, 0);
}

void TovraneLabel::executeSystemCall()
{
    dirty_rect.fill(screen_width, screen_height);
    if (!in_system_call)
        enterSystemCall();
    switch (system_call_request) {
    case SYSTEM_CALL_SKIP: executeSystemSkip(); break;
    case SYSTEM_CALL_SAVE: executeSystemSave(); break;
    case SYSTEM_CALL_LOAD: executeSystemLoad(); break;
    case SYSTEM_CALL_LOOKBACK: executeSystemLookback(); break;
    case SYSTEM_CALL_WINDOW_ERASE: executeWindowErase(); break;
    case SYSTEM_CALL_MENU: executeSystemMenu(); break;
    case SYSTEM_CALL_YESNO: executeSystemYesNo(); break;
    case SYSTEM_CALL_AUTOMODE: executeSystemAutomode(); break;
    case SYSTEM_CALL_RESET: executeSystemReset(); break;
    case SYSTEM_CALL_END: executeSystemEnd(); break;
    case SYSTEM_CALL_ROLLBACK: executeSystemRollback(); break;
    case SYSTEM_CALL_QUICK_SAVE: executeSystemQuickSave(); break;
    case SYSTEM_CALL_QUICK_LOAD: executeSystemQuickLoad(); break;
    default: leaveSystemCall(true); break;
    }
}

void TovraneLabel::enterSystemCall()
{
    SystemCallSavedState& saved = system_call_saved_state;
    saved.select_links = std::move(select_links);
    select_links.clear();
    system_call_saved_wait_flags = wait_flags;
    wait_flags = EV_IDLE;
    saved.click_cursor_shown = click_cursor_shown;
    click_cursor_shown = false;
    saved.buttons = std::move(root_button_link.next);
    // The game's exbtn_d belongs to its buttons: it must neither act on the menu's nor be lost
    // when the menu deletes them.
    saved.exbtn_d_control = std::move(exbtn_d_button_link.exbtn_ctl);
    exbtn_d_button_link.exbtn_ctl.reset();
    current_over_link = nullptr;
    current_over_button = 0;
    saved.pointer_x = mouse_over_x;
    saved.pointer_y = mouse_over_y;
    in_system_call = true;
    display_mode = 1;
    yesno_caller = 0;
    useHighContrastMenus(player_settings.high_contrast_menus);
}

void TovraneLabel::leaveSystemCall(bool restore)
{
    skip_key_latched = false;
    current_font = &sentence_font;
    display_mode = window_shown;
    system_call_request = 0;
    in_system_call = false;
    yesno_caller = 0;
    useHighContrastMenus(false);

    SystemCallSavedState& saved = system_call_saved_state;
    deleteMenuButtons();
    clearSlotExtras();
    if (restore) {
        current_text_page = lookback_page;
        restoreTextBuffer();
        select_links = std::move(saved.select_links);
        click_cursor_shown = saved.click_cursor_shown;
        root_button_link.next = std::move(saved.buttons);
        exbtn_d_button_link.exbtn_ctl = std::move(saved.exbtn_d_control);
        wait_flags = system_call_saved_wait_flags;
        if (wait_flags & EV_BUTTON)
            display.warpPointer(saved.pointer_x, saved.pointer_y);
    }
    // A game that was reset or loaded has no use for what the old one set aside.
    saved = SystemCallSavedState{};

    dirty_rect.fill(screen_width, screen_height);
    flush(refreshMode());
    refreshMouseOverButton();
    advancePhase(0);
}

void TovraneLabel::executeSystemMenu()
{
    current_font = &menu_font;
    if (wait_flags & EV_BUTTON) {
        if (button_result == 0)
            return;  // a click between the items
        wait_flags = EV_IDLE;
        deleteMenuButtons();
        if (button_result == -1) {
            playMenuVoice(MENU_VOICE_CANCEL);
            leaveSystemCall(true);
            return;
        }
        playMenuVoice(MENU_VOICE_CLICK);
        if (button_result >= 1 && button_result <= static_cast<int>(rmenu_links.size()))
            system_call_request = rmenu_links[static_cast<size_t>(button_result - 1)].system_call_no;
        advancePhase(0);
        return;
    }

    playMenuVoice(MENU_VOICE_OPEN);
    system_call_request = SYSTEM_CALL_MENU;
    yesno_caller = SYSTEM_CALL_MENU;
    text_window_layer.fill(0, 0, 0, 0);
    flush(refreshMode());

    centreMenuFont(menu_link_width, menu_link_num);
    int number = 0;
    for (const RMenuLink& link : rmenu_links) {
        std::unique_ptr<ButtonLink> button = getSelectableSentence(link.label, &menu_font, false);
        button->no = ++number;
        linkButton(std::move(button));
        flush(refreshMode());
    }
    flushEvent();
    wait_flags = EV_BUTTON;
    refreshMouseOverButtonVoiced("");
}

void TovraneLabel::executeSystemSkip()
{
    skip_mode = true;
    // A text wait ends at once and skipping takes over; a button wait goes on.
    if (!(system_call_saved_wait_flags & EV_BUTTON))
        system_call_saved_wait_flags &= ~EV_TIMER;
    leaveSystemCall(true);
}

void TovraneLabel::executeSystemAutomode()
{
    skip_mode = false;
    automode = true;
    printf("systemcall_automode: change to automode\n");
    // As with the key: the interrupted text wait ends, and automode paces the waits that follow.
    // Kept, the wait would only end with a click, and that click would switch automode off.
    if (!(system_call_saved_wait_flags & EV_BUTTON))
        system_call_saved_wait_flags &= ~EV_TIMER;
    leaveSystemCall(true);
}

void TovraneLabel::executeWindowErase()
{
    if (wait_flags & EV_BUTTON) {
        wait_flags = EV_IDLE;
        leaveSystemCall(true);
        return;
    }
    display_mode = 0;
    flush(mode_saya_flag ? REFRESH_SAYA : REFRESH_SCENE);
    system_call_request = SYSTEM_CALL_WINDOW_ERASE;
    wait_flags = EV_BUTTON;
}

void TovraneLabel::executeSystemReset()
{
    if (yesno_caller == YESNO_RESET) {
        leaveSystemCall(true);
        return;
    }
    yesno_caller += YESNO_RESET;
    system_call_request = SYSTEM_CALL_YESNO;
    advancePhase(0);
}

void TovraneLabel::executeSystemEnd()
{
    if (yesno_caller == YESNO_END) {
        leaveSystemCall(true);
        return;
    }
    yesno_caller += YESNO_END;
    system_call_request = SYSTEM_CALL_YESNO;
    advancePhase(0);
}

void TovraneLabel::executeSystemYesNo()
{
    current_font = &menu_font;
    if (wait_flags & EV_BUTTON) {
        if (button_result == 0)
            return;
        wait_flags = EV_IDLE;
        deleteMenuButtons();
        if (button_result != 1) {
            playMenuVoice(MENU_VOICE_NO);
            // Back to the screen that asked, or out of the system call.
            system_call_request = yesno_caller & 0x0F;
            advancePhase(0);
            return;
        }
        playMenuVoice(MENU_VOICE_YES);
        if (yesno_caller == SYSTEM_CALL_SAVE) {
            saveSaveFile(yesno_slot);
            leaveSystemCall(true);
        } else if (yesno_caller == SYSTEM_CALL_LOAD) {
            loadSlotFromMenu();
        } else if (yesno_caller & YESNO_RESET) {
            resetCommand();
            readToken();
            wait_flags = EV_IDLE;
            leaveSystemCall(false);
        } else if (yesno_caller & YESNO_END) {
            endCommand();
        } else {
            leaveSystemCall(true);
        }
        return;
    }

    const SystemTexts& texts = buildEncoding().system_texts;
    text_window_layer.fill(0, 0, 0, 0);
    const std::string message = cutToBuffer(yesNoMessage(), YESNO_MESSAGE_SIZE);
    const int length = static_cast<int>(message.size());

    centreMenuFont(length / 2, 3);
    drawMenuText(message);
    flush(refreshMode());

    // A message too short for the usual spacing puts yes at the left edge.
    menu_font.setXY(std::max(length / 5 - 2, 0), 2);
    std::unique_ptr<ButtonLink> yes = getSelectableSentence(texts.yes, &menu_font, false);
    yes->no = 1;
    linkButton(std::move(yes));
    menu_font.setXY(length / 2 - length / 5, 2);
    std::unique_ptr<ButtonLink> no = getSelectableSentence(texts.no, &menu_font, false);
    no->no = 2;
    linkButton(std::move(no));
    flush(refreshMode());
    wait_flags = EV_BUTTON;
    refreshMouseOverButtonVoiced(message);
}

std::string TovraneLabel::yesNoMessage()
{
    const SystemTexts& texts = buildEncoding().system_texts;
    if (yesno_caller == SYSTEM_CALL_SAVE || yesno_caller == SYSTEM_CALL_LOAD) {
        SaveFileInfo info;
        searchSaveFile(info, yesno_slot);
        if (yesno_caller == SYSTEM_CALL_SAVE && info.exists && namesOverwrittenSlot())
            return overwriteQuestion(info);
        const char* format = yesno_caller == SYSTEM_CALL_SAVE ? texts.save_confirm : texts.load_confirm;
        return formatSystemText(format, save_item_name, info.number_text);
    }
    return (yesno_caller & YESNO_RESET) ? texts.reset_confirm : texts.end_confirm;
}

std::string TovraneLabel::overwriteQuestion(const SaveFileInfo& info) const
{
    // Without the slot lines' padding, so that the question fits the dialog: "1/3 21:05".
    auto number = [&](int value, bool two_digits) {
        std::string text;
        if (two_digits && value < 10)
            script_h.getStringFromInteger(text, 0, 1);
        script_h.getStringFromInteger(text, value, -1);
        return text;
    };
    return formatSystemText(buildEncoding().system_texts.overwrite_confirm, save_item_name, info.number_text,
                            number(info.month, false), number(info.day, false), number(info.hour, false),
                            number(info.minute, true));
}

void TovraneLabel::loadSlotFromMenu()
{
    current_font = &sentence_font;
    if (loadSaveFile(yesno_slot) != 0) {
        // The file was refused and the game is as it was: back to the slots.
        system_call_request = SYSTEM_CALL_LOAD;
        advancePhase(0);
        return;
    }
    // The game that was set aside is gone; the loaded one goes on from its save point.
    leaveSystemCall(false);
    resumeAfterLoad();
}

void TovraneLabel::setFullscreen(bool on)
{
    if (fullscreen_mode == on || !screen_surface)
        return;
    bool redraw = false;
    if (!display.setFullscreen(on, redraw))
        on = fullscreen_mode;
    screen_surface = display.picture();
    if (redraw)
        flushDirect(SDL_Rect{0, 0, static_cast<Uint16>(screen_width), static_cast<Uint16>(screen_height)}, refreshMode());
    fullscreen_mode = on;
}

void TovraneLabel::toggleFullscreen()
{
    setFullscreen(!fullscreen_mode);
}

int TovraneLabel::systemcallCommand()
{
    system_call_request = getSystemCallNo(script_h.readLabel());
    enterSystemCall();
    advancePhase(0);
    return RESULT_WAIT;
}

int TovraneLabel::rmodeCommand()
{
    rmode_flag = script_h.readInt() == 1;
    return RESULT_CONTINUE;
}

int TovraneLabel::menuFullCommand()
{
    setFullscreen(true);
    return RESULT_CONTINUE;
}

int TovraneLabel::menuWindowCommand()
{
    setFullscreen(false);
    return RESULT_CONTINUE;
}

int TovraneLabel::menuAutomodeCommand()
{
    skip_mode = false;
    automode = true;
    printf("menu_automode: change to automode\n");
    return RESULT_CONTINUE;
}

int TovraneLabel::resetCommand()
{
    resetSub();
    rollback_history.clear();
    // Before the game proper there is no page to clear.
    if (current_text_page)
        clearCurrentTextBuffer();
    setCurrentLabel("start");
    return RESULT_CONTINUE;
}
