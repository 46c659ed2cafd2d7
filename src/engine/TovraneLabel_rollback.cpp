// Rollback to earlier pages, quick save and quick load: the keys that ask for them, the states
// kept as pages begin, and the system calls that restore a state as a load would. Slot files and
// the save point itself are TovraneLabel_file.cpp's.
#include "engine/TovraneLabel.h"

#include <cstdio>

#include "engine/SaveSideFiles.h"
#include "platform/SaveExtras.h"

namespace {

const char* const QUICK_SAVE_NAME = "quick.dat";

bool isEnterKeyForRollback(SDLKey key)
{
    return key == SDLK_RETURN || key == SDLK_KP_ENTER;
}

}  // namespace

void TovraneLabel::recordRollbackState()
{
    if (!rollbackOn())
        return;
    rollback_history.record(save_data_buf.data(), static_cast<size_t>(save_data_len));
}

void TovraneLabel::showPlayerNotice(const std::string& text)
{
    printf("%s\n", text.c_str());
    showNotice(text);
}

// Where the right-click menu could open: a text wait that allows it, or a button wait, of the
// game proper, with no effect running and no system screen up.
bool TovraneLabel::playerSaveKeysAct() const
{
    if (current_mode != NORMAL_MODE || in_system_call || system_call_request != 0 || (wait_flags & EV_EFFECT))
        return false;
    return (rmode_flag && (wait_flags & EV_TEXT)) || (wait_flags & EV_BUTTON);
}

void TovraneLabel::requestPlayerCall(int request)
{
    system_call_request = request;
    button_result = button_result_pending = 0;
    stopAnimation(clickstr_state);
    advancePhase(0);
}

// How many recorded states lie between the newest and the page `pages` before the current one:
// the current page has recorded its own only once its first text was shown.
size_t TovraneLabel::rollbackDepth(size_t pages) const
{
    return save_point_pending ? pages - 1 : pages;
}

bool TovraneLabel::rollbackOn() const
{
    return rollback_flag && keepsRollback();
}

bool TovraneLabel::playerSaveKey(SDLKey key, bool released)
{
    if (isEnterKeyForRollback(key) && system_call_request == SYSTEM_CALL_LOOKBACK)
        return lookbackRollbackKey(released);
    if (!playerSaveKeysAct())
        return false;
    int request = 0;
    if ((key == SDLK_F5 || key == SDLK_F9) && keepsSaveExtras() && !getfunction_flag)
        request = key == SDLK_F5 ? SYSTEM_CALL_QUICK_SAVE : SYSTEM_CALL_QUICK_LOAD;
    else if (rollbackOn() && ((key == SDLK_BACKSPACE && edit_mode_state == 0) ||
                              (key == SDLK_PAGEUP && !getpageup_flag && !getpage_flag)))
        request = SYSTEM_CALL_ROLLBACK;
    if (request == 0)
        return false;
    // The press is taken too, so that it does nothing else; the release acts.
    if (released) {
        rollback_pages = rollbackDepth(1);
        requestPlayerCall(request);
    }
    return true;
}

// In the lookback, Return goes back to the page it shows.
bool TovraneLabel::lookbackRollbackKey(bool released)
{
    if (!(wait_flags & EV_BUTTON) || !rollbackOn() || !lookback_page || current_text_page == lookback_page)
        return false;
    if (released) {
        size_t pages = 0;
        for (const TextBuffer* page = current_text_page; page && page != lookback_page; page = page->next)
            ++pages;
        rollback_pages = rollbackDepth(pages);
        wait_flags = EV_IDLE;
        deleteMenuButtons();
        hideLookbackSprites();
        system_call_request = SYSTEM_CALL_ROLLBACK;
        advancePhase(0);
    }
    return true;
}

int TovraneLabel::restoreSaveState(const std::vector<uint8_t>& state)
{
    loadBytes(state);
    if (saveFileVersion(*this) != SAVE_VERSION)
        return -1;
    file_io_buf_ptr = SAVE_HEADER_LENGTH;
    return loadSaveFile2(SAVE_VERSION);
}

void TovraneLabel::executeSystemRollback()
{
    std::optional<std::vector<uint8_t>> state = rollback_history.stepBack(rollback_pages);
    if (!state || restoreSaveState(*state) != 0) {
        if (state)
            printf("The earlier page could not be restored\n");
        leaveSystemCall(true);
        return;
    }
    current_font = &sentence_font;
    leaveSystemCall(false);
    resumeAfterLoad();
}

void TovraneLabel::executeSystemQuickSave()
{
    if (writeSavePoint(QUICK_SAVE_NAME) == 0)
        showPlayerNotice("Saved");
    leaveSystemCall(true);
}

void TovraneLabel::executeSystemQuickLoad()
{
    if (!saveFileExists(QUICK_SAVE_NAME)) {
        showPlayerNotice("No quick save");
        leaveSystemCall(true);
        return;
    }
    current_font = &sentence_font;
    if (loadSaveFileNamed(QUICK_SAVE_NAME) != 0) {
        leaveSystemCall(true);
        return;
    }
    leaveSystemCall(false);
    resumeAfterLoad();
}
