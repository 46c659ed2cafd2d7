// The boxes of the display overlay: laid out in picture pixels, written at the display's scale.
#include "graphics/ScreenOverlay.h"

#include <algorithm>
#include <cstring>

#include "graphics/DirtyRect.h"

namespace {

// Picture pixels: the box's height, its margin from the picture's edge and the text's inset.
constexpr int BOX_HEIGHT = 14;
constexpr int BOX_MARGIN = 2;
constexpr int TEXT_INSET = 3;
constexpr Uint8 BOX_GREY = 0x20;  // near-black box, white text: far above 7:1
constexpr int PAGE_TOP = 6;
constexpr int PAGE_INSET = 8;
constexpr Uint8 HIGHLIGHT_GREY = 0xE0;  // the chosen line: near-black text on light grey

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
    // The mark and the notice keep their share of a larger picture, as pages do.
    const int z = box.zoom = std::max(1, picture.h / 240);
    if (!utf8.empty()) {
        const int w = std::min((textWidth(utf8, view.scale * z) + 2 * TEXT_INSET) * z,
                               std::max(picture.w - 2 * BOX_MARGIN * z, 1));
        const int x = slot == MARK ? picture.w - BOX_MARGIN * z - w : BOX_MARGIN * z;
        box.area = {static_cast<Sint16>(std::max(x, 0)), static_cast<Sint16>(BOX_MARGIN * z), static_cast<Uint16>(w),
                    static_cast<Uint16>(std::min(BOX_HEIGHT * z, picture.h))};
    }
    return DirtyRect::calcBoundingBox(old_area, box.area);
}

SDL_Rect ScreenOverlay::replace(Box& box, const std::string& text, const SaveThumbnail& picture, const SDL_Rect& area)
{
    const bool empty = area.w == 0 || area.h == 0 || (text.empty() && picture.rgb.empty());
    const SDL_Rect new_area = empty ? SDL_Rect{} : area;
    if (box.text == text && box.picture.rgb == picture.rgb && box.area.x == new_area.x && box.area.y == new_area.y &&
        box.area.w == new_area.w && box.area.h == new_area.h)
        return {};
    const SDL_Rect old_area = box.area;
    box.text = text;
    box.picture = picture;
    box.area = new_area;
    box.zoom = 1;
    box.image.reset();
    box.image_scale = 0;
    return DirtyRect::calcBoundingBox(old_area, box.area);
}

SDL_Rect ScreenOverlay::setTextAt(Slot slot, const std::string& utf8, const SDL_Rect& area)
{
    return replace(boxes_[slot], utf8, {}, area);
}

SDL_Rect ScreenOverlay::setPicture(Slot slot, const SaveThumbnail& picture, const SDL_Rect& area)
{
    const bool whole = picture.width > 0 && picture.height > 0 &&
                       picture.rgb.size() == static_cast<size_t>(picture.width) * static_cast<size_t>(picture.height) * 3;
    return replace(boxes_[slot], {}, whole ? picture : SaveThumbnail{}, area);
}

void ScreenOverlay::renderPicture(Box& box, SDL_Surface* image, int scale)
{
    const SaveThumbnail& p = box.picture;
    const int w = box.area.w * scale, h = box.area.h * scale;
    SurfaceLock lock(image);
    for (int y = 0; y < h; ++y) {
        const int source_y = y * p.height / h;
        for (int x = 0; x < w; ++x) {
            const uint8_t* rgb = &p.rgb[(static_cast<size_t>(source_y) * static_cast<size_t>(p.width) +
                                         static_cast<size_t>(x * p.width / w)) * 3];
            const Uint32 pixel = SDL_MapRGB(image->format, rgb[0], rgb[1], rgb[2]);
            std::memcpy(static_cast<uint8_t*>(image->pixels) + y * image->pitch + x * image->format->BytesPerPixel,
                        &pixel, image->format->BytesPerPixel);
        }
    }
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

SurfacePtr ScreenOverlay::panelSurface(SDL_Surface* window, const SDL_Rect& area, int scale)
{
    SurfacePtr image(SDL_CreateRGBSurface(SDL_SWSURFACE, area.w * scale, area.h * scale, window->format->BitsPerPixel,
                                          window->format->Rmask, window->format->Gmask, window->format->Bmask, 0));
    if (image)
        SDL_FillRect(image.get(), nullptr, SDL_MapRGB(image->format, BOX_GREY, BOX_GREY, BOX_GREY));
    return image;
}

namespace {

void writeText(SDL_Surface* image, TTF_Font* font, const std::string& text, int x, int y, int h, Uint8 fg, Uint8 bg)
{
    if (!font || text.empty())
        return;
    const SDL_Color front{fg, fg, fg, 0}, back{bg, bg, bg, 0};
    if (SurfacePtr rendered{TTF_RenderUTF8_Shaded(font, text.c_str(), front, back)}) {
        SDL_Rect at{static_cast<Sint16>(x), static_cast<Sint16>(y + std::max(0, (h - rendered->h) / 2)), 0, 0};
        SDL_BlitSurface(rendered.get(), nullptr, image, &at);
    }
}

}  // namespace

void ScreenOverlay::render(Box& box, SDL_Surface* window, const Viewport& view)
{
    const int k = view.scale;
    box.image = panelSurface(window, box.area, k);
    box.image_scale = k;
    if (box.image && !box.picture.rgb.empty())
        renderPicture(box, box.image.get(), k);
    else if (box.image)
        writeText(box.image.get(), fontFor(k * box.zoom), box.text, TEXT_INSET * k * box.zoom, 0, box.image->h, 0xFF,
                  BOX_GREY);
}

SDL_Rect ScreenOverlay::setPage(std::optional<Page> page, const Viewport& view)
{
    page_ = std::move(page);
    page_image_.reset();
    page_area_ = {0, 0, static_cast<Uint16>(view.picture.w), static_cast<Uint16>(view.picture.h)};
    // A page keeps its share of a larger picture: twice the lines' size for 640 x 480.
    page_zoom_ = std::max(1, view.picture.h / 240);
    return page_area_;
}

int ScreenOverlay::pageLineAt(int y) const
{
    if (!page_ || y < PAGE_TOP * page_zoom_)
        return -1;
    const int line = (y - PAGE_TOP * page_zoom_) / std::max(page_->line_height * page_zoom_, 1);
    return line < static_cast<int>(page_->lines.size()) ? line : -1;
}

void ScreenOverlay::renderPage(SDL_Surface* window, const Viewport& view)
{
    page_image_ = panelSurface(window, page_area_, view.scale);
    page_scale_ = view.scale;
    const int k = view.scale * page_zoom_;  // device pixels per unit of the page's layout
    if (!page_image_)
        return;
    // The page's own font size: its lines may be closer than the boxes' height.
    const int line_h = page_->line_height * k;
    std::unique_ptr<TTF_Font, FontCloser> font;
    if (!font_file_.empty() && TTF_WasInit())
        font.reset(TTF_OpenFont(font_file_.c_str(), std::max((page_->line_height - 3) * k, 6)));
    for (size_t i = 0; i < page_->lines.size(); ++i) {
        const int y = PAGE_TOP * k + static_cast<int>(i) * line_h;
        const bool chosen = static_cast<int>(i) == page_->highlighted;
        if (chosen) {
            SDL_Rect bar{static_cast<Sint16>((PAGE_INSET - 3) * k), static_cast<Sint16>(y),
                         static_cast<Uint16>(page_image_->w - 2 * (PAGE_INSET - 3) * k), static_cast<Uint16>(line_h)};
            SDL_FillRect(page_image_.get(), &bar, SDL_MapRGB(page_image_->format, HIGHLIGHT_GREY, HIGHLIGHT_GREY, HIGHLIGHT_GREY));
        }
        writeText(page_image_.get(), font.get(), page_->lines[i], PAGE_INSET * k, y, line_h,
                  chosen ? BOX_GREY : 0xFF, chosen ? HIGHLIGHT_GREY : BOX_GREY);
    }
}

void ScreenOverlay::blitPart(SDL_Surface* image, const SDL_Rect& on_window, SDL_Surface* window, const SDL_Rect& window_area)
{
    SDL_Rect part;
    if (!intersect(on_window, window_area, part))
        return;
    SDL_Rect from{static_cast<Sint16>(part.x - on_window.x), static_cast<Sint16>(part.y - on_window.y), part.w, part.h};
    SDL_BlitSurface(image, &from, window, &part);
}

void ScreenOverlay::drawOnto(SDL_Surface* window, const SDL_Rect& window_area, const Viewport& view)
{
    auto stale = [&](const SurfacePtr& image, int scale) {
        return !image || scale != view.scale || image->format->BitsPerPixel != window->format->BitsPerPixel;
    };
    if (page_) {
        if (stale(page_image_, page_scale_))
            renderPage(window, view);
        if (page_image_)
            blitPart(page_image_.get(), view.toWindow(page_area_), window, window_area);
    }
    for (Box& box : boxes_) {
        if (box.area.w == 0 || box.area.h == 0)
            continue;
        if (stale(box.image, box.image_scale))
            render(box, window, view);
        if (box.image)
            blitPart(box.image.get(), view.toWindow(box.area), window, window_area);
    }
}
