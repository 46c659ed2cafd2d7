// Buttons: finding the button under the pointer.
#include "engine/TovraneLabel.h"

namespace {

bool contains(const SDL_Rect& rect, int x, int y)
{
    return x >= rect.x && x < rect.x + rect.w && y >= rect.y && y < rect.y + rect.h;
}

}  // namespace

void TovraneLabel::mouseOverCheck(int x, int y)
{
    mouse_over_x = x;
    mouse_over_y = y;
    int position = 0;
    ButtonLink* hit = nullptr;
    for (ButtonLink* button = root_button_link.next.get(); button; button = button->next.get(), ++position) {
        if (contains(button->select_rect, x, y)) {
            hit = button;
            break;
        }
    }
    int number = hit ? hit->no : 0;
    if (number == current_over_button)
        return;
    // Highlighting the buttons' images comes with the button commands.
    current_over_link = hit;
    if (hit)
        shortcut_cursor_index = position;
    current_over_button = number;
}
