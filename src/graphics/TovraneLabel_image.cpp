// Putting the composed picture on the screen.
#include "engine/TovraneLabel.h"

void TovraneLabel::refreshWholeScreen()
{
    if (screen_surface)
        SDL_UpdateRect(screen_surface, 0, 0, 0, 0);
}

void TovraneLabel::redrawAnimatedLayer(AnimationInfo& layer, bool is_cursor)
{
    // Until layers are composed onto the picture, a step shows the layer's area as it stands.
    SDL_Rect area = layer.area_rect;
    if (is_cursor && !layer.absolute_position) {
        area.x += static_cast<Sint16>(sentence_font.x() * screen_ratio1 / screen_ratio2);
        area.y += static_cast<Sint16>(sentence_font.y() * screen_ratio1 / screen_ratio2);
    }
    if (screen_surface && accumulation_surface)
        presentArea(area);
}

void TovraneLabel::eraseCursor(AnimationInfo& cursor)
{
    redrawAnimatedLayer(cursor, true);
}
