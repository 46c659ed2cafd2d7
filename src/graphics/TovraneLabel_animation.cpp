// Animation timing: which layers step on a tick, the time until the next step, stopping the cursor.
#include "engine/TovraneLabel.h"

// The layers that take part, in visiting order: characters, sprites 999 down to 0, then the cursor
// of the current click state.
template <typename Visit>
void TovraneLabel::forEachAnimatedLayer(Visit visit)
{
    // An invisible layer is passed over even while its animation is on, so its cell and its
    // remaining time stand still until it is shown again.
    auto take_part = [&](AnimationInfo& layer, bool is_cursor) {
        if (layer.shown && layer.animating)
            visit(layer, is_cursor);
    };
    for (AnimationInfo& layer : character_layers)
        take_part(layer, false);
    for (int i = SPRITE_LAYER_COUNT - 1; i >= 0; --i)
        take_part(sprite_layers[i], false);
    if (AnimationInfo* cursor = currentCursorLayer())
        take_part(*cursor, true);
}

AnimationInfo* TovraneLabel::currentCursorLayer()
{
    // While a textgosub label is set there is no click cursor to step, whatever the click state.
    if (!textgosub_label.empty())
        return nullptr;
    if (clickstr_state == 1)
        return &cursor_layers[0];
    if (clickstr_state == 2)
        return &cursor_layers[1];
    return nullptr;
}

// Folds one layer into the running minimum, where -1 means no layer has been counted yet. The
// duration is read before the layer's own proceedAnimation() runs, so it belongs to the cell being
// left.
int TovraneLabel::estimateNextDuration(AnimationInfo& layer, int minimum, bool is_cursor)
{
    if (layer.cell_time_left != 0) {
        if (minimum == -1 || layer.cell_time_left < minimum)
            minimum = layer.cell_time_left;
        return minimum;
    }
    int leaving = layer.cell_durations.empty() ? 0 : layer.cell_durations[layer.cell_index];
    if (minimum == -1 || leaving < minimum)
        minimum = leaving;
    if (layer.proceedAnimation())
        redrawAnimatedLayer(layer, is_cursor);
    return minimum;
}

int TovraneLabel::proceedAnimation()
{
    int minimum = -1;
    forEachAnimatedLayer([&](AnimationInfo& layer, bool is_cursor) {
        minimum = estimateNextDuration(layer, minimum, is_cursor);
    });
    return minimum == -1 ? 0 : minimum;
}

void TovraneLabel::resetRemainingTime(int ms)
{
    // A layer steps only when its time is exactly 0. With 100 and 250 left, ms = 100 gives 0 and
    // 150, and the next proceedAnimation() steps the first layer alone.
    forEachAnimatedLayer([&](AnimationInfo& layer, bool) { layer.cell_time_left -= ms; });
}

void TovraneLabel::stopAnimation(int click_state)
{
    if (!(wait_flags & EV_TIMER))
        return;
    wait_flags &= ~EV_TIMER;
    remaining_time = -1;
    // Click states 1 and 2 select cursor_layers[0] and [1]; other values have no cursor to erase.
    if (!textgosub_label.empty() || (click_state != 1 && click_state != 2))
        return;
    AnimationInfo& cursor = cursor_layers[click_state - 1];
    if (cursor.image)
        eraseCursor(cursor);
}
