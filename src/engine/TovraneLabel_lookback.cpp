// The lookback: earlier pages of the text ring shown in the text window with up and down arrows,
// and the two commands that set its arrows and forget its history. The ring itself is kept by the
// text display (TovraneLabel_textdisplay.cpp).
#include "engine/TovraneLabel.h"

#include <utility>

namespace {

enum { LOOKBACK_UP = 0, LOOKBACK_DOWN = 1 };
enum { UP_ON = 0, UP_OFF = 1, DOWN_ON = 2, DOWN_OFF = 3 };

}  // namespace

AnimationInfo* TovraneLabel::lookbackSprite(int index)
{
    const int no = lookback_sp[static_cast<size_t>(index)];
    // A number no sprite has (none is -1) leaves the arrow to the lookback images.
    return no >= 0 && no < SPRITE_LAYER_COUNT ? &sprite_layers[static_cast<size_t>(no)] : nullptr;
}

void TovraneLabel::hideLookbackSprites()
{
    for (int index : {LOOKBACK_UP, LOOKBACK_DOWN}) {
        if (AnimationInfo* sprite = lookbackSprite(index)) {
            sprite->shown = false;
            dirty_rect.add(sprite->area_rect);
        }
    }
}

void TovraneLabel::setupLookbackButton()
{
    deleteMenuButtons();
    const SDL_Rect window = sentence_window_layer.area_rect;
    const Sint16 x = window.x, y = window.y;
    const int w = window.w, h = window.h;

    auto arrow = [&](int index, int no, Sint16 select_y, int on, int off, bool at_bottom) {
        auto button = std::make_unique<ButtonLink>();
        button->no = no;
        button->select_rect = {x, select_y, static_cast<Uint16>(w), static_cast<Uint16>(h / 3)};
        if (AnimationInfo* sprite = lookbackSprite(index)) {
            button->button_type = BTN_SPRITE;
            button->sprite_no = lookback_sp[static_cast<size_t>(index)];
            button->image_rect = sprite->area_rect;
            sprite->shown = true;
        } else {
            AnimationInfo& on_layer = lookback_button_layers[static_cast<size_t>(on)];
            AnimationInfo& off_layer = lookback_button_layers[static_cast<size_t>(off)];
            button->button_type = BTN_LOOKBACK;
            button->show_flag = 2;
            const int image_w = on_layer.area_rect.w, image_h = on_layer.area_rect.h;
            button->image_rect = {static_cast<Sint16>(x + w - image_w),
                                  static_cast<Sint16>(at_bottom ? y + h - image_h : y),
                                  static_cast<Uint16>(image_w), static_cast<Uint16>(image_h)};
            for (AnimationInfo* layer : {&on_layer, &off_layer}) {
                layer->area_rect.x = button->image_rect.x;
                layer->area_rect.y = button->image_rect.y;
            }
            button->anim = {&on_layer, &off_layer};
        }
        linkButton(std::move(button));
    };

    if (current_text_page->previous->length > 0 && current_text_page != oldest_text_page)
        arrow(LOOKBACK_UP, 1, y, UP_ON, UP_OFF, false);
    else if (AnimationInfo* sprite = lookbackSprite(LOOKBACK_UP))
        sprite->shown = false;

    if (current_text_page->next != lookback_page)
        arrow(LOOKBACK_DOWN, 2, static_cast<Sint16>(y + 2 * h / 3), DOWN_ON, DOWN_OFF, true);
    else if (AnimationInfo* sprite = lookbackSprite(LOOKBACK_DOWN))
        sprite->shown = false;
}

void TovraneLabel::showLookbackPage()
{
    setupLookbackButton();
    refreshMouseOverButton();
    std::swap(sentence_font.text_color, lookback_color);
    restoreTextBuffer();
    std::swap(sentence_font.text_color, lookback_color);
    dirty_rect.fill(screen_width, screen_height);
    flush(refreshMode());
    voiceLookbackPage();
}

void TovraneLabel::executeSystemLookback()
{
    current_font = &sentence_font;
    auto endLookback = [&] {
        wait_flags = EV_IDLE;
        deleteMenuButtons();
        hideLookbackSprites();
        leaveSystemCall(true);
    };
    // Before the game proper there is no ring to look back in.
    if (!current_text_page) {
        endLookback();
        return;
    }

    if (!(wait_flags & EV_BUTTON)) {
        current_text_page = current_text_page->previous;
        if (current_text_page->length == 0) {
            endLookback();
            return;
        }
        system_call_request = SYSTEM_CALL_LOOKBACK;
        wait_flags = EV_BUTTON;
        showLookbackPage();
        return;
    }

    const int r = button_result;
    if (r == 0 || (r == -2 && current_text_page == oldest_text_page))
        return;  // keep waiting
    if (r == 1 || r == -2) {
        // Never onto a page that holds nothing (a restored or flushed ring may have one).
        if (current_text_page->previous->length == 0)
            return;
        current_text_page = current_text_page->previous;
        showLookbackPage();
        return;
    }
    if (r == -1 || r < -3) {
        endLookback();
        return;
    }
    // Forward: past the newest kept page the lookback is over.
    if (current_text_page->next == lookback_page) {
        endLookback();
        return;
    }
    current_text_page = current_text_page->next;
    showLookbackPage();
}

int TovraneLabel::lookbackbuttonCommand()
{
    for (AnimationInfo& layer : lookback_button_layers) {
        const std::string name = script_h.readStr();
        layer.remove();
        layer.setImageName(name);
        parseTaggedString(&layer);
        setupAnimationInfo(&layer);
    }
    return RESULT_CONTINUE;
}

int TovraneLabel::lookbackflushCommand()
{
    // Before the game proper there is no ring yet.
    if (!current_text_page)
        return RESULT_CONTINUE;
    current_text_page = current_text_page->next;
    for (size_t i = 1; i < text_pages.size(); ++i) {
        current_text_page->length = 0;
        current_text_page = current_text_page->next;
    }
    clearCurrentTextBuffer();
    oldest_text_page = current_text_page;
    return RESULT_CONTINUE;
}
