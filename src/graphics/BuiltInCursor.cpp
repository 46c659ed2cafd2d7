// The built-in click-wait cursor, drawn into an ARGB picture and set up as a two-cell image.
#include "graphics/BuiltInCursor.h"

#include <algorithm>

namespace {

constexpr uint32_t KEY = 0xFFFF00FF;      // the top-left pixel's colour: transparent
constexpr uint32_t FACE = 0xFFFFFFFF;     // light face with a dark rim, seen on any background
constexpr uint32_t OUTLINE = 0xFF202020;
constexpr int BLINK_MS = 500;

// Whether (x, y) lies in the downward triangle of a square of side s (with `inset` pixels less).
bool inTriangle(int x, int y, int s, int inset)
{
    const int top = s / 4 + inset, bottom = s - s / 6 - inset;
    if (y < top || y > bottom || bottom <= top)
        return false;
    const int half = (s / 2 - 1 - inset) * (bottom - y) / (bottom - top);
    return x >= s / 2 - half && x <= s / 2 + half - ((s & 1) == 0);
}

}  // namespace

void makeBuiltInCursor(AnimationInfo& cursor, int size)
{
    const int s = std::max(size, 6);
    SurfacePtr picture(SDL_CreateRGBSurface(SDL_SWSURFACE, 2 * s, s, 32, 0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000));
    if (!picture)
        return;
    for (int y = 0; y < s; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(picture->pixels) + y * picture->pitch);
        for (int x = 0; x < 2 * s; ++x)
            row[x] = x < s && inTriangle(x, y, s, 0) ? (inTriangle(x, y, s, 1) ? FACE : OUTLINE) : KEY;
    }
    cursor.transparency_mode = TM_TOP_LEFT;
    cursor.cell_count = 2;
    cursor.cell_durations = {BLINK_MS, BLINK_MS};
    cursor.loop_kind = 0;
    cursor.animating = true;
    cursor.cell_index = 0;
    cursor.setupImage(picture.get(), nullptr);
}
