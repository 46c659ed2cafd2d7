// The save and load menus: one line per slot with its date, and what choosing a slot does. The
// confirmation, and the writing or loading it leads to, belong to the yes/no dialog (TovraneLabel_rmenu.cpp).
#include "engine/TovraneLabel.h"

#include "text/Encoding.h"

namespace {

// Cells a slot line takes beyond the save name: number, blank and date.
constexpr int SLOT_LINE_CELLS = 15;

}  // namespace

std::string TovraneLabel::saveSlotLine(const SaveFileInfo& info) const
{
    const SystemTexts& texts = buildEncoding().system_texts;
    if (!info.exists)
        return formatSystemText(texts.slot_empty, save_item_name, info.number_text);
    return formatSystemText(texts.slot_saved, save_item_name, info.number_text, info.month_text, info.day_text,
                            info.hour_text, info.minute_text);
}

void TovraneLabel::showSaveSlots(int request, const std::string& title)
{
    current_font = &menu_font;
    system_call_request = request;
    text_window_layer.fill(0, 0, 0, 0);

    const int name_length = static_cast<int>(save_item_name.size());
    const int width = (name_length + 1) / 2 + SLOT_LINE_CELLS;
    centreMenuFont(width, num_save_file + 2);
    menu_font.setXY((width - static_cast<int>(title.size()) / 2) / 2, 0);
    drawMenuText(title);
    menu_font.newLine();
    menu_font.newLine();
    flush(refreshMode());

    for (int slot = 1; slot <= num_save_file; ++slot) {
        SaveFileInfo info;
        searchSaveFile(info, slot);
        menu_font.setXY((width - name_length / 2 - SLOT_LINE_CELLS) / 2, -1);
        std::unique_ptr<ButtonLink> button = getSelectableSentence(saveSlotLine(info), &menu_font, !info.exists);
        button->no = slot;
        linkButton(std::move(button));
        flush(refreshMode());
    }
    wait_flags = EV_BUTTON;
    refreshMouseOverButtonVoiced(title);
}

void TovraneLabel::confirmSlot(int caller, int slot)
{
    deleteMenuButtons();
    yesno_slot = slot;
    yesno_caller = caller;
    system_call_request = SYSTEM_CALL_YESNO;
    advancePhase(0);
}

int TovraneLabel::chosenSlot(int request, const std::string& title)
{
    if (!(wait_flags & EV_BUTTON)) {
        showSaveSlots(request, title);
        return 0;
    }
    current_font = &menu_font;
    if (button_result == 0)
        return 0;  // a click beside the slots
    wait_flags = EV_IDLE;
    if (button_result < 1) {
        leaveSystemCall(true);
        return 0;
    }
    return button_result;
}

void TovraneLabel::executeSystemSave()
{
    // Any slot can be saved to, an empty one too.
    if (const int slot = chosenSlot(SYSTEM_CALL_SAVE, save_menu_name))
        confirmSlot(SYSTEM_CALL_SAVE, slot);
}

void TovraneLabel::executeSystemLoad()
{
    const int slot = chosenSlot(SYSTEM_CALL_LOAD, load_menu_name);
    if (slot == 0)
        return;
    SaveFileInfo info;
    searchSaveFile(info, slot);
    if (!info.exists) {
        // An empty slot has nothing to load: the list stays as it is.
        wait_flags = EV_BUTTON;
        refreshMouseOverButton();
        return;
    }
    confirmSlot(SYSTEM_CALL_LOAD, slot);
}
