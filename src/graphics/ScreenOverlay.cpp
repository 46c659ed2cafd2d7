// The boxes of the display overlay: laid out in picture pixels, written at the display's scale.
#include "graphics/ScreenOverlay.h"

#include <algorithm>

namespace {

// Picture pixels: the box's height, its margin from the picture's edge and the text's inset.
constexpr int BOX_HEIGHT = 14;
constexpr int BOX_MARGIN = 2;
constexpr int TEXT_INSET = 3;
constexpr Uint8 BOX_GREY = 0x20;  // near-black box, white text: far above 7:1

SDL_Rect unite(const SDL_Rect& a, const SDL_Rect& b)
{
    if (a.w == 0 || a.h == 0)
        return b;
    if (b.w == 0 || b.h == 0)
        return a;
    const int x = std::min(a.x, b.x), y = std::min(a.y, b.y);
    const int right = std::max(a.x + a.w, b.x + b.w), bottom = std::max(a.y + a.h, b.y + b.h);
    return {static_cast<Sint16>(x), static_cast<Sint16>(y), static_cast<Uint16>(right - x),
            static_cast<Uint16>(bottom - y)};
}

bool intersect(const SDL_Rect& a, const SDL_Rect& b, SDL_Rect& out)
{
    const int x = std::max(a.x, b.x), y = std::max(a.y, b.y);
    const int right = std::min(a.x + a.w, b.x + b.w), bottom = std::min(a.y + a.h, b.y + b.h);
    if (right <= x || bottom <= y)
        return false;
    out = {static_cast<Sint16>(x), static_cast<Sint16>(y), static_cast<Uint16>(right - x),
           static_cast<Uint16>(bottom - y)};
    return true;
}

}  // namespace

// The text's width in picture pixels; without a font, a width that fits most fonts.
int ScreenOverlay::textWidth(const std::string& utf8, int scale)
{
    int w = 0, h = 0;
    if (TTF_Font* font = fontFor(scale); font && TTF_SizeUTF8(font, utf8.c_str(), &w, &h) == 0)
        return (w + scale - 1) / scale;
    int characters = 0;
    for (unsigned char c : utf8)
        characters += (c & 0xC0) != 0x80;
    return characters * 7;
}

SDL_Rect ScreenOverlay::setText(Slot slot, const std::string& utf8, const Viewport& view)
{
    const Size picture = view.picture;
    Box& box = boxes_[slot];
    if (box.text == utf8)
        return {};
    const SDL_Rect old_area = box.area;
    box.text = utf8;
    box.image.reset();
    box.image_scale = 0;
    box.area = {};
    if (!utf8.empty()) {
        const int w = std::min(textWidth(utf8, view.scale) + 2 * TEXT_INSET, std::max(picture.w - 2 * BOX_MARGIN, 1));
        const int x = slot == MARK ? picture.w - BOX_MARGIN - w : BOX_MARGIN;
        box.area = {static_cast<Sint16>(std::max(x, 0)), static_cast<Sint16>(BOX_MARGIN), static_cast<Uint16>(w),
                    static_cast<Uint16>(std::min(BOX_HEIGHT, picture.h))};
    }
    return unite(old_area, box.area);
}

TTF_Font* ScreenOverlay::fontFor(int scale)
{
    if (font_ && font_scale_ == scale)
        return font_.get();
    font_.reset();
    font_scale_ = scale;
    if (!font_file_.empty() && TTF_WasInit())
        font_.reset(TTF_OpenFont(font_file_.c_str(), (BOX_HEIGHT - 3) * scale));
    return font_.get();
}

void ScreenOverlay::render(Box& box, SDL_Surface* window, const Viewport& view)
{
    const int k = view.scale;
    SurfacePtr image(SDL_CreateRGBSurface(SDL_SWSURFACE, box.area.w * k, box.area.h * k, window->format->BitsPerPixel,
                                          window->format->Rmask, window->format->Gmask, window->format->Bmask, 0));
    if (!image)
        return;
    SDL_FillRect(image.get(), nullptr, SDL_MapRGB(image->format, BOX_GREY, BOX_GREY, BOX_GREY));
    if (TTF_Font* font = fontFor(k)) {
        const SDL_Color white{0xFF, 0xFF, 0xFF, 0}, grey{BOX_GREY, BOX_GREY, BOX_GREY, 0};
        if (SurfacePtr text{TTF_RenderUTF8_Shaded(font, box.text.c_str(), white, grey)}) {
            SDL_Rect at{static_cast<Sint16>(TEXT_INSET * k),
                        static_cast<Sint16>(std::max(0, (image->h - text->h) / 2)), 0, 0};
            SDL_BlitSurface(text.get(), nullptr, image.get(), &at);
        }
    }
    box.image = std::move(image);
    box.image_scale = k;
}

void ScreenOverlay::drawOnto(SDL_Surface* window, const SDL_Rect& window_area, const Viewport& view)
{
    for (Box& box : boxes_) {
        if (box.text.empty())
            continue;
        const SDL_Rect on_window = view.toWindow(box.area);
        SDL_Rect part;
        if (!intersect(on_window, window_area, part))
            continue;
        if (!box.image || box.image_scale != view.scale || box.image->format->BitsPerPixel != window->format->BitsPerPixel)
            render(box, window, view);
        if (!box.image)
            continue;
        SDL_Rect from{static_cast<Sint16>(part.x - on_window.x), static_cast<Sint16>(part.y - on_window.y), part.w,
                      part.h};
        SDL_BlitSurface(box.image.get(), &from, window, &part);
    }
}
