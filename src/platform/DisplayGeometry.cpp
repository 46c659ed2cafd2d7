// Window scale, full-screen placement and the pointer mapping between window and picture.
#include "platform/DisplayGeometry.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>

void Viewport::toPicture(int& px, int& py) const
{
    // Floor division keeps positions left of or above the picture from rounding onto it.
    auto map = [this](int value, int origin, int extent) {
        const int offset = value - origin;
        // At scale 3 with the picture at 40, position 47 gives pixel 2, and 39 gives -1, which the
        // clamp turns into 0.
        const int pixel = offset >= 0 ? offset / scale : -1;
        // The inner max keeps the clamp's bounds in order for an empty picture.
        return std::clamp(pixel, 0, std::max(extent - 1, 0));
    };
    px = map(px, x, picture.w);
    py = map(py, y, picture.h);
}

void Viewport::toWindow(int& wx, int& wy) const
{
    // Gives the top-left window pixel of the enlarged picture pixel, which toPicture maps back to
    // the same position.
    wx = x + std::clamp(wx, 0, std::max(picture.w - 1, 0)) * scale;
    wy = y + std::clamp(wy, 0, std::max(picture.h - 1, 0)) * scale;
}

SDL_Rect Viewport::toWindow(const SDL_Rect& rect) const
{
    const int x0 = std::clamp(static_cast<int>(rect.x), 0, picture.w);
    const int y0 = std::clamp(static_cast<int>(rect.y), 0, picture.h);
    // Using x0 as the lower bound keeps the width from going negative; a rect wholly outside
    // becomes empty.
    const int x1 = std::clamp(rect.x + static_cast<int>(rect.w), x0, picture.w);
    const int y1 = std::clamp(rect.y + static_cast<int>(rect.h), y0, picture.h);
    return {static_cast<Sint16>(x + x0 * scale), static_cast<Sint16>(y + y0 * scale),
            static_cast<Uint16>((x1 - x0) * scale), static_cast<Uint16>((y1 - y0) * scale)};
}

int largestScaleWithin(Size picture, Size room, int max_scale)
{
    if (picture.w <= 0 || picture.h <= 0)
        return 1;
    const int k = std::min({room.w / picture.w, room.h / picture.h, max_scale});
    return std::max(k, 1);
}

int defaultWindowScale(Size picture, Size desktop)
{
    if (desktop.w <= 0 || desktop.h <= 0)
        return 1;
    return largestScaleWithin(picture, {desktop.w * 9 / 10, desktop.h * 9 / 10}, MAX_DEFAULT_WINDOW_SCALE);
}

Viewport windowViewport(Size picture, int scale)
{
    return {0, 0, scale, picture};
}

Viewport fittedViewport(Size picture, Size room)
{
    // No upper limit but the room itself.
    const int k = largestScaleWithin(picture, room, room.w + room.h);
    const Size scaled{picture.w * k, picture.h * k};
    return {std::max((room.w - scaled.w) / 2, 0), std::max((room.h - scaled.h) / 2, 0), k, picture};
}

int parseWindowScale(const char* text)
{
    // Refuses the leading spaces and signs that strtol would accept.
    if (!text || *text < '0' || *text > '9')
        return 0;
    char* end = nullptr;
    // strtol sets errno on overflow but does not clear it on success.
    errno = 0;
    const long value = strtol(text, &end, 10);
    if (errno != 0 || *end != '\0' || value < 1 || value > MAX_WINDOW_SCALE)
        return 0;
    return static_cast<int>(value);
}
