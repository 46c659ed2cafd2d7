// The save and load menus: one line per slot with its date, and what choosing a slot does. The
// confirmation, and the writing or loading it leads to, belong to the yes/no dialog (TovraneLabel_rmenu.cpp).
#include "engine/TovraneLabel.h"

#include <algorithm>

#include "engine/SaveSideFiles.h"
#include "graphics/Surface.h"
#include "platform/SaveExtras.h"
#include "text/Encoding.h"
#include "text/Utf8Text.h"

namespace {

// Cells a slot line takes beyond the save name: number, blank and date.
constexpr int SLOT_LINE_CELLS = 15;
// Pixels kept free around the thumbnail and between it and the list.
constexpr int EXTRAS_MARGIN = 4;
// The height of the line's box over the display.
constexpr int LINE_BOX_HEIGHT = 14;

SDL_Rect rectOf(int x, int y, int w, int h)
{
    return {static_cast<Sint16>(x), static_cast<Sint16>(y), static_cast<Uint16>(std::max(w, 0)),
            static_cast<Uint16>(std::max(h, 0))};
}

// The largest rectangle of the picture's shape inside `box`, no larger than the picture, at the
// box's top left.
SDL_Rect fitPicture(const SaveThumbnail& picture, const SDL_Rect& box)
{
    if (picture.width <= 0 || picture.height <= 0 || box.w == 0 || box.h == 0)
        return rectOf(box.x, box.y, 0, 0);
    const double scale = std::min({1.0, static_cast<double>(box.w) / picture.width,
                                   static_cast<double>(box.h) / picture.height});
    return rectOf(box.x, box.y, std::max(1, static_cast<int>(picture.width * scale)),
                  std::max(1, static_cast<int>(picture.height * scale)));
}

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
    clearSlotExtras();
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

std::array<SDL_Rect, 4> TovraneLabel::slotExtrasAreas() const
{
    const int left = toScreen(menu_font.top_left[0]), top = toScreen(menu_font.top_left[1]);
    const int right = left + toScreen(menu_font.pitch[0] * menu_font.grid[0]);
    const int bottom = top + toScreen(menu_font.pitch[1] * menu_font.grid[1]);
    const int m = EXTRAS_MARGIN;
    return {
        rectOf(right + m, m, screen_width - right - 2 * m, screen_height - 2 * m),  // beside, right
        rectOf(m, bottom + m, screen_width - 2 * m, screen_height - bottom - 2 * m),  // below
        rectOf(m, m, screen_width - 2 * m, top - 2 * m),                            // above
        rectOf(m, m, left - 2 * m, screen_height - 2 * m),                          // beside, left
    };
}

void TovraneLabel::clearSlotExtras()
{
    presentOverlayArea(display.overlay.setPicture(ScreenOverlay::PREVIEW_PICTURE, {}, {}));
    presentOverlayArea(display.overlay.setTextAt(ScreenOverlay::PREVIEW_LINE, {}, {}));
}

void TovraneLabel::showSlotExtras(int number)
{
    if (!keepsSaveExtras() || (system_call_request != SYSTEM_CALL_SAVE && system_call_request != SYSTEM_CALL_LOAD) ||
        number < 1 || number > num_save_file) {
        clearSlotExtras();
        return;
    }
    const SaveExtras extras = readSaveExtras(persistentFilePath(saveFileName(number)));
    const std::array<SDL_Rect, 4> areas = slotExtrasAreas();

    // The line goes where it is widest, the picture where it is shown largest; when both want the
    // same place the line goes under the picture.
    size_t line_at = 0;
    for (size_t i = 1; i < areas.size(); ++i)
        if (areas[i].h >= LINE_BOX_HEIGHT && (areas[line_at].h < LINE_BOX_HEIGHT || areas[i].w > areas[line_at].w))
            line_at = i;
    const bool has_line = !extras.first_line.empty() && areas[line_at].h >= LINE_BOX_HEIGHT;
    auto pictureBox = [&](size_t i) {
        SDL_Rect box = areas[i];
        if (has_line && i == line_at)
            box.h = static_cast<Uint16>(std::max(0, box.h - LINE_BOX_HEIGHT - EXTRAS_MARGIN));
        return box;
    };
    size_t picture_at = 0;
    for (size_t i = 1; i < areas.size(); ++i) {
        const SDL_Rect here = fitPicture(extras.thumbnail, pictureBox(i));
        const SDL_Rect best = fitPicture(extras.thumbnail, pictureBox(picture_at));
        if (here.w * here.h > best.w * best.h)
            picture_at = i;
    }
    const SDL_Rect picture = fitPicture(extras.thumbnail, pictureBox(picture_at));
    presentOverlayArea(display.overlay.setPicture(ScreenOverlay::PREVIEW_PICTURE, extras.thumbnail, picture));

    SDL_Rect line{0, 0, 0, 0};
    if (has_line) {
        line = areas[line_at];
        if (line_at == picture_at && picture.h > 0)
            line.y = static_cast<Sint16>(picture.y + picture.h + EXTRAS_MARGIN);
        line.h = LINE_BOX_HEIGHT;
    }
    presentOverlayArea(display.overlay.setTextAt(ScreenOverlay::PREVIEW_LINE, toUtf8(extras.first_line), line));
}
