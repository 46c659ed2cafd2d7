// The save and load menus: one line per slot with its date, and what choosing a slot does. The
// confirmation, and the writing or loading it leads to, belong to the yes/no dialog (TovraneLabel_rmenu.cpp).
#include "engine/TovraneLabel.h"

#include <algorithm>

#include "engine/SaveSideFiles.h"
#include "graphics/Surface.h"
#include "platform/SaveExtras.h"
#include "text/Encoding.h"

namespace {

// Cells a slot line takes beyond the save name: number, blank and date.
constexpr int SLOT_LINE_CELLS = 15;
// Pixels kept free around the thumbnail and between it and the list.
constexpr int EXTRAS_MARGIN = 4;
const ColorRGB FIRST_LINE_COLOR = {255, 255, 255};

SDL_Rect rectOf(int x, int y, int w, int h)
{
    return {static_cast<Sint16>(x), static_cast<Sint16>(y), static_cast<Uint16>(std::max(w, 0)),
            static_cast<Uint16>(std::max(h, 0))};
}

// Draws the thumbnail, shrunk to fit `box` when it is larger, opaque into the layer at the box's
// top left; returns the rectangle it took.
SDL_Rect drawThumbnail(AnimationInfo& layer, const SaveThumbnail& thumbnail, const SDL_Rect& box)
{
    if (thumbnail.width <= 0 || thumbnail.height <= 0 || box.w == 0 || box.h == 0 || !layer.image)
        return rectOf(box.x, box.y, 0, 0);
    const double scale = std::min({1.0, static_cast<double>(box.w) / thumbnail.width,
                                   static_cast<double>(box.h) / thumbnail.height});
    const int w = std::max(1, static_cast<int>(thumbnail.width * scale));
    const int h = std::max(1, static_cast<int>(thumbnail.height * scale));
    SDL_Surface* image = layer.image.get();
    const int layer_w = image->w;
    SurfaceLock lock(image);
    for (int y = 0; y < h && box.y + y < image->h; ++y) {
        uint16_t* row = rowRGB565(image, box.y + y);
        const int source_y = y * thumbnail.height / h;
        for (int x = 0; x < w && box.x + x < layer_w; ++x) {
            const int source_x = x * thumbnail.width / w;
            const uint8_t* p = &thumbnail.rgb[(static_cast<size_t>(source_y) * thumbnail.width + source_x) * 3];
            row[box.x + x] = static_cast<uint16_t>((p[0] >> 3) << 11 | (p[1] >> 2) << 5 | p[2] >> 3);
            layer.alpha_plane[static_cast<size_t>(box.y + y) * layer_w + box.x + x] = 0xFF;
        }
    }
    layer.imageChanged();
    return rectOf(box.x, box.y, w, h);
}

// Makes the layer's rectangle transparent again.
void clearLayerRect(AnimationInfo& layer, const SDL_Rect& rect)
{
    if (!layer.image || rect.w == 0 || rect.h == 0)
        return;
    SDL_Surface* image = layer.image.get();
    for (int y = rect.y; y < rect.y + rect.h && y < image->h; ++y)
        std::fill_n(layer.alpha_plane.begin() + static_cast<long>(y) * image->w + rect.x,
                    std::min<int>(rect.w, image->w - rect.x), 0);
    layer.imageChanged();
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
    slot_extras_rects = {};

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
    refreshMouseOverButton();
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

void TovraneLabel::showSlotExtras(int number)
{
    if (!keepsSaveExtras() || (system_call_request != SYSTEM_CALL_SAVE && system_call_request != SYSTEM_CALL_LOAD))
        return;
    for (SDL_Rect& rect : slot_extras_rects) {
        clearLayerRect(text_window_layer, rect);
        dirty_rect.add(rect);
        rect = {0, 0, 0, 0};
    }
    if (number < 1 || number > num_save_file)
        return;
    const SaveExtras extras = readSaveExtras(persistentFilePath(saveFileName(number)));
    const std::array<SDL_Rect, 4> areas = slotExtrasAreas();
    const int cell_width = std::max(1, toScreen(menu_font.pitch[0]));
    const int line_height = std::max(1, toScreen(menu_font.pitch[1]));

    // The line goes where the most characters fit on a line, the picture where it is shown largest;
    // when both want the same place the line goes under the picture.
    size_t line_at = 0;
    for (size_t i = 1; i < areas.size(); ++i)
        if (areas[i].h >= line_height && areas[i].w / cell_width > areas[line_at].w / cell_width)
            line_at = i;
    const bool has_line = !extras.first_line.empty() && areas[line_at].h >= line_height &&
                          areas[line_at].w >= cell_width;
    auto pictureBox = [&](size_t i) {
        SDL_Rect box = areas[i];
        if (has_line && i == line_at)
            box.h = static_cast<Uint16>(std::max(0, box.h - line_height - EXTRAS_MARGIN));
        return box;
    };
    auto scaleIn = [&](const SDL_Rect& box) {
        const SaveThumbnail& t = extras.thumbnail;
        return t.width > 0 && t.height > 0 ? std::min(static_cast<double>(box.w) / t.width, static_cast<double>(box.h) / t.height) : 0.0;
    };
    size_t picture_at = 0;
    for (size_t i = 1; i < areas.size(); ++i)
        if (scaleIn(pictureBox(i)) > scaleIn(pictureBox(picture_at)))
            picture_at = i;
    const SDL_Rect picture = drawThumbnail(text_window_layer, extras.thumbnail, pictureBox(picture_at));
    slot_extras_rects[0] = picture;

    if (has_line) {
        SDL_Rect box = areas[line_at];
        if (line_at == picture_at && picture.h > 0)
            box = rectOf(box.x, picture.y + picture.h + EXTRAS_MARGIN, box.w, box.y + box.h - picture.y - picture.h - EXTRAS_MARGIN);
        const int columns = box.w / cell_width, rows = box.h / line_height;
        if (columns > 0 && rows > 0) {
            // Two bytes a cell: what would run past the place is left out.
            const std::string line = cutFirstLine(extras.first_line, static_cast<size_t>(2 * columns * rows));
            FontInfo line_font = menu_font;
            line_font.top_left = {toScript(box.x), toScript(box.y)};
            line_font.grid = {columns, rows};
            line_font.setXY(0, 0);
            drawString(line, FIRST_LINE_COLOR, line_font, false, accumulation_surface.get(), nullptr,
                       &text_window_layer);
            slot_extras_rects[1] = rectOf(box.x, box.y, box.w, rows * line_height);
        }
    }
    for (const SDL_Rect& rect : slot_extras_rects)
        dirty_rect.add(rect);
}
