// Screen composition: the layer order of a refresh, presenting dirty areas, the choice of the
// refresh mode, the colour filters, the transition blend and the text window's background.
#include "engine/TovraneLabel.h"

#include <algorithm>
#include <array>

#include "graphics/Clip.h"

namespace {

// `rect` (whole surface when none) cut to the surface; false when nothing is left.
bool rectOnSurface(const SDL_Surface* surface, const SDL_Rect* rect, IntRect& out)
{
    // With no rect this returns true even for an empty surface; the area is then 0 wide or high
    // and the callers' loops run zero times.
    out = IntRect::ofSurface(surface);
    int cut_x, cut_y;
    return !rect || clipRect(out, IntRect::of(*rect), cut_x, cut_y);
}

// Rewrites each 16-bit pixel of the area in place with change(pixel). It does nothing for a null
// surface, another pixel size or an area wholly outside, so the filters and the window tint built
// on it need no checks of their own.
template <typename Change>
void changePixels(SDL_Surface* surface, const SDL_Rect* rect, Change change)
{
    IntRect area;
    if (!surface || surface->format->BytesPerPixel != 2 || !rectOnSurface(surface, rect, area))
        return;
    SurfaceLock lock(surface);
    if (!lock.ok())
        return;
    for (int y = area.y; y < area.y + area.h; ++y) {
        uint16_t* row = rowRGB565(surface, y) + area.x;
        for (int x = 0; x < area.w; ++x)
            row[x] = change(row[x]);
    }
}

bool overlaps(const SDL_Rect& area, const SDL_Rect* check)
{
    // doClipping takes its first rectangle by non-const pointer, so it gets a copy and the layer's
    // own area stays whole. A null `check` counts as no overlap.
    SDL_Rect copy = area;
    return check && AnimationInfo::doClipping(&copy, check) == 0;
}

// Blue channel (0..31) of a mask pixel, for 16- and 32-bit masks.
unsigned maskLevel(uint16_t pixel)
{
    return pixel & 0x1F;
}

unsigned maskLevel(uint32_t pixel)
{
    return (pixel & 0xFF) >> 3;
}

// One row of levels, the mask repeating across it.
template <typename Pixel>
void readLevelRow(const Pixel* mask_row, int mask_w, uint8_t* levels, int w)
{
    // The column wraps by counting instead of a division per pixel: a mask 3 wide fills 8 pixels
    // from columns 0 1 2 0 1 2 0 1. mask_w must be at least 1.
    for (int x = 0, column = 0; x < w; ++x) {
        levels[x] = static_cast<uint8_t>(maskLevel(mask_row[column]));
        if (++column == mask_w)
            column = 0;
    }
}

// The level of `mask` at every pixel of a w × h screen, tiled; `into.mask` stays none on failure.
void readMaskLevels(SDL_Surface* mask, int w, int h, TovraneLabel::EffectPlanes& into)
{
    // The size test also keeps y % mask->h below from dividing by zero.
    if (!mask || mask->w <= 0 || mask->h <= 0 || (mask->format->BytesPerPixel != 2 && mask->format->BytesPerPixel != 4))
        return;
    SurfaceLock lock(mask);
    if (!lock.ok())
        return;
    // The stored size is the screen's, not the mask's; alphaBlend compares it with its output
    // surface before it reuses the levels.
    into.w = w;
    into.h = h;
    into.levels.resize(static_cast<size_t>(w) * h);
    for (int y = 0; y < h; ++y) {
        const uint8_t* mask_row = row8(mask, y % mask->h);
        uint8_t* levels = &into.levels[static_cast<size_t>(y) * w];
        if (mask->format->BytesPerPixel == 2)
            readLevelRow(reinterpret_cast<const uint16_t*>(mask_row), mask->w, levels, w);
        else
            readLevelRow(reinterpret_cast<const uint32_t*>(mask_row), mask->w, levels, w);
    }
    // Set last, because a non-null mask tells alphaBlend that the levels are complete.
    into.mask = mask;
}

SDL_Rect toSDLRect(const IntRect& r)
{
    return SDL_Rect{static_cast<Sint16>(r.x), static_cast<Sint16>(r.y), static_cast<Uint16>(r.w),
                    static_cast<Uint16>(r.h)};
}

}  // namespace

void TovraneLabel::refreshSurface(SDL_Surface* surface, const SDL_Rect* clip, int mode)
{
    if (mode == 0 || !surface)
        return;
    SDL_Rect fill_rect = clip ? *clip : SDL_Rect{0, 0, static_cast<Uint16>(surface->w), static_cast<Uint16>(surface->h)};
    AnimationInfo::allowRunMaking(static_cast<long long>(surface->w) * surface->h / RUN_MAKING_SHARE_OF_SCREEN);
    // A background over the whole area is drawn as onto the cleared area, without clearing it.
    const bool background_covers = backgroundCovers(surface, fill_rect);
    if (!background_covers)
        SDL_FillRect(surface, &fill_rect, 0);

    auto draw = [&](AnimationInfo& layer) { drawTaggedSurface(surface, &layer, clip); };
    // Sprites from `from` down to `to`, lower numbers on top; out-of-range bounds are cut.
    auto drawSprites = [&](int from, int to) {
        if (all_sprites_hidden)
            return;
        for (int i = std::min(from, SPRITE_LAYER_COUNT - 1); i >= std::max(to, 0); --i) {
            AnimationInfo& sprite = sprite_layers[i];
            if (sprite.image && sprite.shown)
                draw(sprite);
        }
    };
    auto filters = [&]() {
        if (nega_mode == 1)
            makeNegaSurface(surface, clip);
        if (monocro_flag)
            makeMonochromeSurface(surface, clip);
        if (nega_mode == 2)
            makeNegaSurface(surface, clip);
    };
    auto windowLayers = [&]() {
        if (mode & REFRESH_WINDOW)
            shadowTextDisplay(surface, clip);
        if (mode & REFRESH_TEXT)
            text_window_layer.blendOnSurface(surface, 0, 0, clip, 256);
    };
    const bool saya = mode & REFRESH_SAYA;

    if (background_covers) {
        const SDL_Rect area = layerScreenArea(bg_layer);
        bg_layer.drawOverBlack(surface, area.x, area.y, clip, bg_layer.opacity);
    } else {
        draw(bg_layer);
    }
    drawSprites(SPRITE_LAYER_COUNT - 1, (humanz < 10 && saya ? 9 : humanz) + 1);
    for (int i = 2; i >= 0; --i) {
        const int index = character_order[i];
        if (index >= 0 && index < static_cast<int>(character_layers.size()) && character_layers[index].image)
            draw(character_layers[index]);
    }
    if (windowback_flag) {
        filters();
        windowLayers();
    }
    drawSprites(humanz, saya ? 10 : 0);
    if (!windowback_flag)
        filters();
    if (!saya) {
        for (auto& bar : bar_layers)
            if (bar)
                draw(*bar);
        for (auto& number : number_layers)
            if (number)
                draw(*number);
    }
    if (!windowback_flag)
        windowLayers();
    if ((mode & REFRESH_CURSOR) && textgosub_label.empty()) {
        if (clickstr_state == 1)
            draw(cursor_layers[0]);
        else if (clickstr_state == 2)
            draw(cursor_layers[1]);
    }
    for (ButtonLink* link = root_button_link.next.get(); link; link = link->next.get()) {
        if (link->show_flag > 0 && link->show_flag <= 2 && link->anim[link->show_flag - 1])
            draw(*link->anim[link->show_flag - 1]);
    }
}

// True when the placed background contains the whole on-surface part of `rect`. A rect 100 wide at
// x 600 of a 640-pixel surface needs only columns 600 to 639. When this is false, refreshSurface
// must clear the area first, or old pixels would show beside the background.
bool TovraneLabel::backgroundCovers(const SDL_Surface* surface, const SDL_Rect& rect) const
{
    IntRect needed = IntRect::ofSurface(surface);
    int cut_x, cut_y;
    if (!bg_layer.image || surface->format->BytesPerPixel != 2 || !clipRect(needed, IntRect::of(rect), cut_x, cut_y))
        return false;
    const SDL_Rect at = layerScreenArea(bg_layer);
    const IntRect placed = bg_layer.placedArea(at.x, at.y);
    return placed.x <= needed.x && placed.y <= needed.y && placed.x + placed.w >= needed.x + needed.w &&
           placed.y + placed.h >= needed.y + needed.h;
}

// Composing comes before presenting, or the screen would get the area's previous contents. The
// dirty list is neither read nor changed.
void TovraneLabel::flushDirect(const SDL_Rect& rect, int mode)
{
    refreshSurface(accumulation_surface.get(), &rect, mode);
    presentArea(rect);
}

// A direct flush shows just `rect`; otherwise `rect` joins the waiting areas and all of them are
// shown. Without clear_dirty the areas stay listed and are shown again by the next indirect flush.
// With it the list is emptied after a direct flush as well.
void TovraneLabel::flush(int mode, const SDL_Rect* rect, bool clear_dirty, bool direct)
{
    if (direct) {
        if (rect)
            flushDirect(*rect, mode);
    } else {
        if (rect)
            dirty_rect.add(*rect);
        const SDL_Rect box = dirty_rect.bounding_box;
        // One refresh of the bounding box replaces the separate ones once the recorded area is no
        // smaller than the box. For a box of 200 × 100, a recorded area of 20000 or more takes
        // this route, while 9000 refreshes each recorded rectangle by itself.
        if (dirty_rect.area <= 0) {
            // nothing waits to be shown
        } else if (dirty_rect.area >= box.w * box.h) {
            flushDirect(box, mode);
        } else {
            for (int i = 0; i < dirty_rect.count; ++i)
                flushDirect(dirty_rect.history[i], mode);
        }
    }
    if (clear_dirty)
        dirty_rect.clear();
}

int TovraneLabel::refreshMode()
{
    int mode = REFRESH_SCENE;
    if (display_mode == 1) {
        mode = text_refresh_mode;
    } else if (system_call_request != 0) {
        // Returns without touching last_refresh_mode, so once the system call ends the test below
        // still knows whether the window was up before it.
        return REFRESH_SCENE;
    } else if (erase_text_window_mode == 0 && (last_refresh_mode & REFRESH_WINDOW) && text_on_flag) {
        mode = text_refresh_mode;
    }
    if (system_call_request == 0)
        last_refresh_mode = mode;
    return mode;
}

// Only changes the sprite's state and records its area; the drawing waits for a flush. A negative
// cell keeps the current one. An unchanged sprite is still recorded when it overlaps check1 or
// check2. The surface argument is not used.
void TovraneLabel::refreshSprite(SDL_Surface*, int no, bool shown, int cell, const SDL_Rect* check1,
                                 const SDL_Rect* check2)
{
    if (no < 0 || no >= SPRITE_LAYER_COUNT)
        return;
    AnimationInfo& sprite = sprite_layers[no];
    if (!sprite.image_name)
        return;
    const bool same_cell = cell < 0 || cell == sprite.cell_index;
    if (sprite.shown == shown && same_cell && !overlaps(sprite.area_rect, check1) &&
        !overlaps(sprite.area_rect, check2))
        return;
    if (cell >= 0)
        sprite.setCell(cell);
    sprite.shown = shown;
    dirty_rect.add(sprite.area_rect);
}

void TovraneLabel::makeNegaSurface(SDL_Surface* surface, const SDL_Rect* rect)
{
    // Flipping all 16 bits inverts the three channels at once, so 0xF800 becomes 0x07FF, and a
    // second pass restores the pixel.
    changePixels(surface, rect, [](uint16_t p) { return static_cast<uint16_t>(p ^ 0xFFFF); });
}

void TovraneLabel::makeMonochromeSurface(SDL_Surface* surface, const SDL_Rect* rect)
{
    changePixels(surface, rect, [this](uint16_t p) {
        // The weights add up to 256, so the shift by 8 gives a weighted mean. White gives 248, 252
        // and 248 here and thus index 250, the largest that can occur.
        const unsigned red = (p >> 11) << 3, green = ((p >> 5) & 0x3F) << 2, blue = (p & 0x1F) << 3;
        const ColorRGB& c = monocro_table[(red * 77 + green * 151 + blue * 28) >> 8];
        return rgb565(c[0], c[1], c[2]);
    });
}

void TovraneLabel::prepareEffectBlend(SDL_Surface* mask)
{
    effect_planes.forget();
    SDL_Surface* out = accumulation_surface.get();
    SDL_Surface* from = effect_src_surface.get();
    SDL_Surface* to = effect_dst_surface.get();
    if (!out)
        return;
    if (mask)
        readMaskLevels(mask, out->w, out->h, effect_planes);
    if (!from || !to)
        return;
    SurfaceLock from_lock(from), to_lock(to);
    if (!from_lock.ok() || !to_lock.ok())
        return;
    const int w = std::min({out->w, from->w, to->w}), h = std::min({out->h, from->h, to->h});
    if (!mask) {
        prepareFadePairs(from, to, w, h);
        return;
    }
    const size_t count = static_cast<size_t>(w) * h;
    effect_planes.old_spread.resize(count);
    effect_planes.difference.resize(count);
    for (int y = 0; y < h; ++y) {
        const uint16_t* old_row = rowRGB565(from, y);
        const uint16_t* new_row = rowRGB565(to, y);
        for (int x = 0; x < w; ++x) {
            const uint32_t old_spread = spreadRGB565(old_row[x]);
            effect_planes.old_spread[static_cast<size_t>(y) * w + x] = old_spread;
            effect_planes.difference[static_cast<size_t>(y) * w + x] = spreadRGB565(new_row[x]) - old_spread;
        }
    }
    effect_planes.spread_w = w;
    effect_planes.spread_h = h;
}

// A plain cross-fade blends two pixels a word at one weight, from both pictures split into the
// fields of the pair blend once.
void TovraneLabel::prepareFadePairs(SDL_Surface* from, SDL_Surface* to, int w, int h)
{
    const size_t pairs_a_row = (static_cast<size_t>(w) + 1) / 2;
    effect_planes.fade_pairs.resize(pairs_a_row * h);
    for (int y = 0; y < h; ++y) {
        const uint16_t* old_row = rowRGB565(from, y);
        const uint16_t* new_row = rowRGB565(to, y);
        FadePair* pairs = &effect_planes.fade_pairs[pairs_a_row * y];
        for (int x = 0; x < w; x += 2) {
            const bool second = x + 1 < w;
            pairs[x / 2] = fadePair(old_row[x] | (second ? static_cast<uint32_t>(old_row[x + 1]) << 16 : 0),
                                    new_row[x] | (second ? static_cast<uint32_t>(new_row[x + 1]) << 16 : 0));
        }
    }
    effect_planes.pairs_w = w;
    effect_planes.pairs_h = h;
}

void TovraneLabel::alphaBlend(SDL_Surface* mask, int kind, int value, const SDL_Rect* clip)
{
    SDL_Surface* out = accumulation_surface.get();
    SDL_Surface* from = effect_src_surface.get();
    SDL_Surface* to = effect_dst_surface.get();
    if (!out || !from || !to || (kind != 1 && kind != 3 && kind != 4))
        return;
    const bool masked = kind != 1;
    if (masked && (!mask || mask->w <= 0 || mask->h <= 0 ||
                   (mask->format->BytesPerPixel != 2 && mask->format->BytesPerPixel != 4)))
        return;
    const int full_w = std::min({out->w, from->w, to->w}), full_h = std::min({out->h, from->h, to->h});
    IntRect area{0, 0, full_w, full_h};
    int cut_x, cut_y;
    if (clip && !clipRect(area, IntRect::of(*clip), cut_x, cut_y))
        return;
    // An effect reads the levels of its mask once; a blend outside an effect reads them now.
    EffectPlanes read_now;
    const EffectPlanes* levels = &effect_planes;
    if (masked && (effect_planes.mask != mask || effect_planes.w != out->w || effect_planes.h != out->h)) {
        readMaskLevels(mask, out->w, out->h, read_now);
        if (!read_now.mask)
            return;
        levels = &read_now;
    }
    // So does it spread both pictures once; the plain rows serve a blend outside an effect.
    const bool spread = effect_planes.spread_w == full_w && effect_planes.spread_h == full_h;
    const bool paired = !masked && effect_planes.pairs_w == full_w && effect_planes.pairs_h == full_h;

    SurfaceLock out_lock(out), from_lock(from), to_lock(to);
    if (!out_lock.ok() || !from_lock.ok() || !to_lock.ok())
        return;
    const int v = value >> 3;
    // The weight of every mask level at this step: a threshold (3) or a ramp (4).
    std::array<uint8_t, 256> weight_of{};
    for (int m = 0; m < 256 && masked; ++m) {
        const int a = m >= v ? 0 : v - m;
        weight_of[m] = static_cast<uint8_t>(kind == 3 ? (a != 0 ? 31 : 0) : std::min(a, 31));
    }
    const uint32_t weight = static_cast<uint32_t>(v & 0x1F);
    for (int y = area.y; y < area.y + area.h; ++y) {
        uint16_t* d = rowRGB565(out, y) + area.x;
        const uint8_t* level_row = masked ? &levels->levels[static_cast<size_t>(y) * levels->w + area.x] : nullptr;
        if (paired) {
            const FadePair* row = &effect_planes.fade_pairs[(static_cast<size_t>(full_w) + 1) / 2 * y];
            blendFadeRow(d, row, area.x, area.w, weight);
        } else if (spread) {
            const size_t at = static_cast<size_t>(y) * full_w + area.x;
            const uint32_t* old_spread = &effect_planes.old_spread[at];
            const uint32_t* difference = &effect_planes.difference[at];
            if (masked)
                blendSpreadRowByLevels(d, old_spread, difference, level_row, area.w, weight_of.data());
            else
                blendSpreadRow(d, old_spread, difference, area.w, weight);
        } else {
            const uint16_t* old_row = rowRGB565(from, y) + area.x;
            const uint16_t* new_row = rowRGB565(to, y) + area.x;
            if (masked)
                blendRowByLevels(d, old_row, new_row, level_row, area.w, weight_of.data());
            else
                blendRowRGB565(d, old_row, new_row, area.w, weight);
        }
    }
}

// Either draws the window's image or darkens the picture already composed, so refreshSurface must
// have drawn the layers beneath it first.
void TovraneLabel::shadowTextDisplay(SDL_Surface* surface, const SDL_Rect* clip)
{
    if (!surface)
        return;
    FontInfo* f = current_font ? current_font : &sentence_font;
    if (!f->window_tinted) {
        if (sentence_window_layer.image)
            drawTaggedSurface(surface, &sentence_window_layer, clip);
        return;
    }
    // Only the part inside clip: the rest was composed, and tinted, by an earlier refresh.
    IntRect area = f == &sentence_font ? IntRect::of(sentence_window_layer.area_rect) : IntRect::ofSurface(surface);
    int cut_x, cut_y;
    if (clip && !clipRect(area, IntRect::of(*clip), cut_x, cut_y))
        return;
    const SDL_Rect window = toSDLRect(area);
    const unsigned red = f->window_color[0] >> 3, green = f->window_color[1] >> 2, blue = f->window_color[2] >> 3;
    changePixels(surface, &window, [=](uint16_t p) {
        // Each channel is scaled by the window colour and never gets brighter: with red 128 the
        // factor is 16, and a full 31 becomes 15. Since the result replaces its own input, a
        // second pass over the same pixels would darken them again.
        const unsigned r = (((p >> 11) & 0x1F) * red) >> 5;
        const unsigned g = (((p >> 5) & 0x3F) * green) >> 6;
        const unsigned b = ((p & 0x1F) * blue) >> 5;
        return static_cast<uint16_t>((r << 11) | (g << 5) | b);
    });
}

void TovraneLabel::refreshWholeScreen()
{
    display.updateAll();
}

void TovraneLabel::redrawAnimatedLayer(AnimationInfo& layer, bool is_cursor)
{
    (void)is_cursor;  // only cursors are ever relative, and the area says so itself
    // Goes straight to the screen and leaves the dirty list alone. The cursor bit must be added
    // here because refreshMode does not add it itself.
    flushDirect(layerScreenArea(layer), refreshMode() | (click_cursor_shown ? REFRESH_CURSOR : 0));
}

void TovraneLabel::eraseCursor(AnimationInfo& cursor)
{
    // The cursor disappears because its area is composed anew without adding REFRESH_CURSOR.
    flushDirect(layerScreenArea(cursor), refreshMode());
}
