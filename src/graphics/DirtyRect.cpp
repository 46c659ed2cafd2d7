// Dirty-area bookkeeping: each new rectangle joins the stored one whose union grows least,
// when that union is smaller than the two apart.
#include "graphics/DirtyRect.h"

#include <algorithm>

namespace {

// Widened before multiplying, so the product is not limited to int.
long long rectArea(const SDL_Rect& r)
{
    return static_cast<long long>(r.w) * r.h;
}

bool sameRect(const SDL_Rect& a, const SDL_Rect& b)
{
    return a.x == b.x && a.y == b.y && a.w == b.w && a.h == b.h;
}

// `r` cut at the left and top edges of the screen; false when nothing is left.
bool cutToScreen(SDL_Rect& r)
{
    if (r.w == 0 || r.h == 0)
        return false;
    if (r.x < 0) {
        if (r.w < -r.x)
            return false;
        r.w = static_cast<Uint16>(r.w + r.x);
        r.x = 0;
    }
    if (r.y < 0) {
        if (r.h < -r.y)
            return false;
        r.h = static_cast<Uint16>(r.h + r.y);
        r.y = 0;
    }
    return true;
}

}  // namespace

SDL_Rect DirtyRect::calcBoundingBox(const SDL_Rect& a, const SDL_Rect& b)
{
    // An empty rectangle adds nothing, whatever its x and y. After clear() the first rectangle
    // added therefore becomes the whole bounding box.
    if (a.w == 0 || a.h == 0)
        return b;
    if (b.w == 0 || b.h == 0)
        return a;
    const int x0 = std::min(a.x, b.x), y0 = std::min(a.y, b.y);
    const int x1 = std::max(a.x + a.w, b.x + b.w), y1 = std::max(a.y + a.h, b.y + b.h);
    return SDL_Rect{static_cast<Sint16>(x0), static_cast<Sint16>(y0), static_cast<Uint16>(x1 - x0),
                    static_cast<Uint16>(y1 - y0)};
}


void DirtyRect::add(SDL_Rect r)
{
    if (!cutToScreen(r))
        return;
    bounding_box = calcBoundingBox(r, bounding_box);

    int best = -1;
    long long best_area = 0;
    for (int i = 0; i < count; ++i) {
        const long long union_area = rectArea(calcBoundingBox(history[i], r));
        if (best < 0 || union_area < best_area) {
            best = i;
            best_area = union_area;
        }
    }
    if (best >= 0 && best_area < rectArea(r) + rectArea(history[best])) {
        area = static_cast<int>(area - rectArea(history[best]) + best_area);
        history[best] = calcBoundingBox(history[best], r);
        last_added = best;
        return;
    }
    last_added = count;
    history[count] = r;
    area = static_cast<int>(area + rectArea(r));
    ++count;
    if (count == capacity) {
        capacity = count + 10;
        history.resize(capacity);
    }
}

void DirtyRect::addToLine(SDL_Rect r, LineKey line)
{
    const bool same_line = line_key && *line_key == line && last_added < count &&
                           sameRect(history[static_cast<size_t>(last_added)], line_rect);
    if (!same_line) {
        add(r);
        line_key = line;
        line_rect = last_added < count ? history[static_cast<size_t>(last_added)] : SDL_Rect{};
        return;
    }
    if (!cutToScreen(r))
        return;
    SDL_Rect& grown = history[static_cast<size_t>(last_added)];
    const SDL_Rect joined = calcBoundingBox(grown, r);
    area = static_cast<int>(area - rectArea(grown) + rectArea(joined));
    grown = line_rect = joined;
    bounding_box = calcBoundingBox(r, bounding_box);
}

void DirtyRect::clear()
{
    // Old entries and the capacity stay; count 0 puts them out of use.
    bounding_box.w = bounding_box.h = 0;
    area = 0;
    count = 0;
}

void DirtyRect::fill(int w, int h)
{
    bounding_box = SDL_Rect{0, 0, static_cast<Uint16>(w), static_cast<Uint16>(h)};
    area = w * h;
}
