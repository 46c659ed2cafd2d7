// The image layer record: lifecycle, cell stepping, conversion of decoded 32-bit images into
// RGB565 + alpha, and the three blenders (plain, scaled and rotated, glyph into the layer).
#include "graphics/AnimationInfo.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>
#include <optional>

#include "graphics/Clip.h"
#include "graphics/PixelBlend.h"

namespace {

// Masking with this drops the top byte, so colour-key comparisons ignore whatever a 32-bit pixel
// carries there.
constexpr uint32_t COLOR_BITS = 0x00FFFFFF;

// Puts the components in the same order as a masked source pixel, so that the two can be compared
// directly: {255, 0, 128} becomes 0xFF0080.
uint32_t packedKey(const ColorRGB& c)
{
    return (uint32_t{c[0]} << 16) | (uint32_t{c[1]} << 8) | c[2];
}

// Only the lowest byte of the mask counts, inverted: black (0) gives 255, opaque, and white (255)
// gives 0, transparent.
uint8_t alphaFromMask(uint32_t mask_pixel)
{
    return static_cast<uint8_t>(255 - (mask_pixel & 0xFF));
}

// Rejecting empty surfaces matters beyond the copying loops: setupImage takes mask coordinates
// modulo the mask's width and height, which must not be zero.
bool is32Bit(const SDL_Surface* s)
{
    return s && s->pixels && s->format->BytesPerPixel == 4 && s->w > 0 && s->h > 0;
}

bool is16Bit(const SDL_Surface* s)
{
    return s && s->format->BytesPerPixel == 2;
}

}  // namespace

void AnimationInfo::reset()
{
    remove();
    opacity = 256;
    area_rect.x = area_rect.y = 0;
    shown = false;
    absolute_position = true;
    glyph_width = glyph_height = glyph_pitch = -1;
}

void AnimationInfo::remove()
{
    deleteImageName();
    deleteSurface();
    removeTag();
}

// Only the description of the image and its animation state go; the pixels are left to
// deleteSurface. A cell_step of 1 makes the next animation start forwards even if the last one was
// running back.
void AnimationInfo::removeTag()
{
    cell_durations.clear();
    cell_colors.clear();
    source_name.reset();
    mask_name.reset();
    cell_count = 0;
    cell_index = 0;
    cell_step = 1;
    cell_time_left = 0;
    animating = false;
    single_line = true;
    fill_color = {0, 0, 0};
}

void AnimationInfo::deleteSurface()
{
    // The runs were made from the pixels and alpha plane that are about to go, so they are dropped
    // with them.
    imageChanged();
    image.reset();
    alpha_plane.clear();
    // clear() alone keeps the capacity, and a full-screen plane holds one byte for each pixel.
    alpha_plane.shrink_to_fit();
}

// Whatever writes to the pixels or to the alpha plane must call this, or blendRows goes on drawing
// the runs of the old content. Zeroing the counter makes the layer earn new runs from the start.
void AnimationInfo::imageChanged()
{
    layer_runs.reset();
    pixels_drawn_unchanged = 0;
}

void AnimationInfo::setCell(int n)
{
    if (n < 0)
        cell_index = 0;
    else if (n >= cell_count)
        cell_index = cell_count - 1;
    else
        cell_index = n;
}

// Steps to the next cell and tells whether the picture changed. Kind 0 wraps to the first cell,
// kind 1 stops on the last, kind 3 does not step, and other kinds run back and forth: three cells
// show 0, 1, 2, 1, 0, 1.
bool AnimationInfo::proceedAnimation()
{
    bool changed = false;
    if (loop_kind != 3 && cell_count > 1) {
        cell_index += cell_step;
        changed = true;
    }
    if (cell_index < 0) {
        cell_index = 1;
        cell_step = 1;
    } else if (cell_index >= cell_count) {
        if (loop_kind == 0) {
            cell_index = 0;
        } else if (loop_kind == 1) {
            cell_index = cell_count - 1;
            // The step ran past the last cell and was taken back, so the same cell stays and
            // nothing needs redrawing.
            changed = false;
        } else {
            // The end cell has just been shown, so the way back starts one before it: with three
            // cells, index 3 becomes 1.
            cell_index = cell_count - 2;
            cell_step = -1;
        }
    }
    // The list of durations may be shorter than the number of cells; a cell without an entry
    // leaves cell_time_left as it was.
    if (cell_index >= 0 && cell_index < static_cast<int>(cell_durations.size()))
        cell_time_left = cell_durations[cell_index];
    return changed;
}

// Narrows dst in place and returns 0, or returns -1 and leaves dst alone when a rectangle is
// missing or nothing remains. On -1, clipped has its position zeroed but its size untouched, so
// callers must test the result first.
int AnimationInfo::doClipping(SDL_Rect* dst, const SDL_Rect* clip, SDL_Rect* clipped)
{
    if (clipped)
        clipped->x = clipped->y = 0;
    if (!dst || !clip)
        return -1;
    IntRect r = IntRect::of(*dst);
    int cut_x, cut_y;
    if (!clipRect(r, IntRect::of(*clip), cut_x, cut_y))
        return -1;
    *dst = SDL_Rect{static_cast<Sint16>(r.x), static_cast<Sint16>(r.y), static_cast<Uint16>(r.w),
                    static_cast<Uint16>(r.h)};
    if (clipped) {
        clipped->x = static_cast<Sint16>(cut_x);
        clipped->y = static_cast<Sint16>(cut_y);
        clipped->w = dst->w;
        clipped->h = dst->h;
    }
    return 0;
}

// The image must exist, since its width is read here. The clamp covers an index outside the sheet,
// such as the -1 that setCell(0) stores while cell_count is 0. In a sheet 300 wide with three
// cells, index 2 starts at column 200.
int AnimationInfo::cellColumn() const
{
    int index = std::clamp(cell_index, 0, cells() - 1);
    return index * image->w / cells();
}

// An image of the right size is kept together with its old pixels and alpha, so callers must
// overwrite what they need. On failure the layer is left without image or alpha plane.
bool AnimationInfo::ensureImage(int w, int h)
{
    if (image && image->w == w && image->h == h)
        return true;
    deleteSurface();
    image = allocSurface(w, h);
    if (!image)
        return false;
    // Turns off SDL's own surface alpha: transparency lives in alpha_plane, which the blenders
    // here read.
    SDL_SetAlpha(image.get(), 0, SDL_ALPHA_OPAQUE);
    // A new image starts fully transparent. The plane has exactly w bytes per row, without the
    // padding that a surface's pitch may include.
    alpha_plane.assign(static_cast<size_t>(w) * h, 0);
    return true;
}

// Takes the width of the whole sheet but sets the area to a single cell: 300 with three cells
// gives 100. Without an image the area becomes empty, which is why allocImage can ignore a failed
// allocation.
void AnimationInfo::setAreaFromImage(int w, int h)
{
    absolute_position = true;
    area_rect.w = static_cast<Uint16>(image ? w / cells() : 0);
    area_rect.h = static_cast<Uint16>(image ? h : 0);
}

void AnimationInfo::allocImage(int w, int h)
{
    ensureImage(w, h);
    setAreaFromImage(w, h);
}

void AnimationInfo::fill(uint8_t r, uint8_t g, uint8_t b, uint8_t a)
{
    if (!image)
        return;
    imageChanged();
    SDL_FillRect(image.get(), nullptr, rgb565(r, g, b));
    std::fill(alpha_plane.begin(), alpha_plane.end(), a);
}

// The copied part lands at the image's top left corner, whatever its place in the source, and
// becomes opaque there; the rest of the image keeps its pixels and alpha.
void AnimationInfo::copySurface(SDL_Surface* src, const SDL_Rect* rect)
{
    if (!src || !image || !is16Bit(src))
        return;
    IntRect r = rect ? IntRect::of(*rect) : IntRect::ofSurface(src);
    if (r.x >= src->w || r.y >= src->h)
        return;
    // A rectangle reaching left of or above the source copies only the part inside it.
    int cut_x, cut_y;
    if (!clipRect(r, IntRect::ofSurface(src), cut_x, cut_y))
        return;
    // Clipping has only fitted the rectangle to the source; this fits it to the image, so that the
    // row copies stay inside both.
    r.w = std::min(r.w, image->w);
    r.h = std::min(r.h, image->h);

    SurfaceLock src_lock(src), image_lock(image.get());
    if (!src_lock.ok() || !image_lock.ok())
        return;
    imageChanged();
    for (int j = 0; j < r.h; ++j) {
        std::memcpy(rowRGB565(image.get(), j), rowRGB565(src, r.y + j) + r.x, static_cast<size_t>(r.w) * 2);
        std::memset(&alpha_plane[static_cast<size_t>(j) * image->w], 255, static_cast<size_t>(r.w));
    }
}

void AnimationInfo::setupImage(SDL_Surface* surface, SDL_Surface* mask)
{
    if (!is32Bit(surface))
        return;
    const int cell_width = surface->w / cells();
    // With a side mask the left half of each cell is picture and the right half its mask, so the
    // image is half as wide: a 400-pixel sheet of two cells makes an image of 200.
    const int w = transparency_mode == TM_SIDE_MASK ? cells() * (cell_width / 2) : surface->w;
    const int h = surface->h;
    ensureImage(w, h);
    setAreaFromImage(w, h);
    if (!image)
        return;
    // Needed although ensureImage drops the runs of a replaced image: one of the same size is
    // kept, runs included.
    imageChanged();

    int mode = transparency_mode;
    // A missing or unusable mask file makes the image opaque instead of leaving it unloaded.
    if (mode == TM_MASK_FILE && !is32Bit(mask))
        mode = TM_OPAQUE;

    SurfaceLock source_lock(surface), image_lock(image.get());
    std::optional<SurfaceLock> mask_lock;
    if (mode == TM_MASK_FILE)
        mask_lock.emplace(mask);
    if (!source_lock.ok() || !image_lock.ok() || (mask_lock && !mask_lock->ok()))
        return;

    // The corner keys come from the first row of the whole sheet, so one key serves all its cells.
    uint32_t key = 0;
    if (mode == TM_TOP_LEFT)
        key = row32(surface, 0)[0] & COLOR_BITS;
    else if (mode == TM_TOP_RIGHT)
        key = row32(surface, 0)[surface->w - 1] & COLOR_BITS;
    else if (mode == TM_KEY_COLOR)
        key = packedKey(key_color);

    const int half = cell_width / 2;
    for (int y = 0; y < h; ++y) {
        const uint32_t* src = row32(surface, y);
        uint16_t* out = rowRGB565(image.get(), y);
        uint8_t* alpha = &alpha_plane[static_cast<size_t>(y) * w];
        switch (mode) {
        case TM_SIDE_MASK:
            for (int c = 0; c < cells(); ++c) {
                for (int k = 0; k < half; ++k) {
                    // With cells 200 wide, half is 100: for c = 1 and k = 0, column 100 takes its
                    // colour from source column 200 and its alpha from column 300.
                    const int at = c * half + k;
                    out[at] = rgb565FromARGB(src[c * cell_width + k]);
                    alpha[at] = alphaFromMask(src[c * cell_width + k + half]);
                }
            }
            break;
        case TM_TOP_LEFT:
        case TM_TOP_RIGHT:
        case TM_KEY_COLOR:
            for (int x = 0; x < w; ++x) {
                out[x] = rgb565FromARGB(src[x]);
                alpha[x] = (src[x] & COLOR_BITS) == key ? 0 : 255;
            }
            break;
        case TM_MASK_FILE: {
            const uint32_t* mask_row = row32(mask, y % mask->h);
            for (int x = 0; x < w; ++x) {
                // The mask repeats across and down, and starts afresh at each cell. With cells 100
                // wide and a mask 40 wide, x = 250 gives k = 50 and mask column 10. The test
                // avoids a modulo by zero when there are more cells than pixels.
                const int k = cell_width > 0 ? x % cell_width : x;
                out[x] = rgb565FromARGB(src[x]);
                alpha[x] = alphaFromMask(mask_row[k % mask->w]);
            }
            break;
        }
        default:
            for (int x = 0; x < w; ++x) {
                out[x] = rgb565FromARGB(src[x]);
                alpha[x] = 255;
            }
            break;
        }
    }
}

// The width is cut to what is left of the sheet to the right of the current cell's column, so an
// area larger than the image cannot make a blender read past a row's end.
IntRect AnimationInfo::placedArea(int x, int y) const
{
    if (!image)
        return {x, y, 0, 0};
    return {x, y, std::min<int>(area_rect.w, image->w - cellColumn()), std::min<int>(area_rect.h, image->h)};
}

void AnimationInfo::blendOnSurface(SDL_Surface* dst, int x, int y, const SDL_Rect* clip, int alpha)
{
    blendRows(dst, x, y, clip, alpha, false);
}

// Shares placement, clipping and cell choice with blendOnSurface; only the row routines differ.
void AnimationInfo::drawOverBlack(SDL_Surface* dst, int x, int y, const SDL_Rect* clip, int alpha)
{
    blendRows(dst, x, y, clip, alpha, true);
}

namespace {

// The weight of every alpha byte at one opacity. A scene draws most layers at the same opacity,
// so the table of the last one is kept.
const uint32_t* layerWeights(int opacity)
{
    // Each thread has its own table, so no lock is needed. The returned pointer is good until the
    // same thread asks for another opacity, which overwrites the table.
    thread_local std::optional<int> table_opacity;
    thread_local std::array<uint32_t, 256> weight_of;
    if (table_opacity != opacity) {
        for (int a = 0; a < 256; ++a)
            weight_of[a] = layerWeight(static_cast<uint8_t>(a), opacity);
        table_opacity = opacity;
    }
    return weight_of.data();
}

}  // namespace

namespace {

long long run_making_allowance = std::numeric_limits<long long>::max();

}  // namespace

void AnimationInfo::allowRunMaking(long long pixels)
{
    run_making_allowance = pixels;
}

// Making the runs costs about two plain draws of the whole image. A layer starts on them once it
// has drawn its pixels once unchanged; each later draw makes rows for an eighth of what it drew,
// within what the composition allows, so a scene change spreads the work over a few frames
// instead of stalling one. The text layer, changed glyph by glyph and redrawn in small pieces
// under the cursor, seldom starts.
const LayerRuns* AnimationInfo::runsForRedraw(int drawn_pixels)
{
    constexpr int SHARE_OF_DRAWN = 8;
    if (layer_runs && layer_runs->complete())
        return layer_runs.get();
    const long long image_pixels = static_cast<long long>(image->w) * image->h;
    if (pixels_drawn_unchanged < image_pixels) {
        pixels_drawn_unchanged += drawn_pixels;
        return nullptr;
    }
    const long long rows = std::min<long long>(std::max(1, drawn_pixels / SHARE_OF_DRAWN / image->w),
                                               run_making_allowance / image->w);
    if (rows <= 0)
        return layer_runs.get();
    if (!layer_runs)
        layer_runs = LayerRuns::start(image->w, image->h);
    if (layer_runs) {
        const int before = layer_runs->rowsMade();
        layer_runs->makeRows(rowRGB565(image.get(), 0), image->pitch / 2, alpha_plane.data(), static_cast<int>(rows));
        run_making_allowance -= static_cast<long long>(layer_runs->rowsMade() - before) * image->w;
    }
    return layer_runs.get();
}

void AnimationInfo::blendRows(SDL_Surface* dst, int x, int y, const SDL_Rect* clip, int alpha, bool over_black)
{
    if (!image || !is16Bit(dst))
        return;
    const int column = cellColumn();
    IntRect target = placedArea(x, y);
    int ox = 0, oy = 0;
    if (!clipTarget(target, clip, IntRect::ofSurface(dst), ox, oy))
        return;

    SurfaceLock dst_lock(dst), image_lock(image.get());
    if (!dst_lock.ok() || !image_lock.ok())
        return;
    const LayerRuns* runs = alpha == 256 ? runsForRedraw(target.w * target.h) : nullptr;
    const uint32_t* weight_of = layerWeights(alpha);
    const int from = column + ox;
    // The rows made so far come first; those blend from the runs, all in one call.
    const int made = runs ? std::clamp(runs->rowsMade() - oy, 0, target.h) : 0;
    if (made > 0 && !over_black)
        runs->blendRows(rowRGB565(dst, target.y) + target.x, dst->pitch / 2, rowRGB565(image.get(), oy),
                        image->pitch / 2, oy, made, from, target.w);
    for (int j = over_black ? 0 : made; j < target.h; ++j) {
        uint16_t* d = rowRGB565(dst, target.y + j) + target.x;
        const int row = oy + j;
        const uint16_t* source = rowRGB565(image.get(), row);
        if (j < made)
            runs->rowOverBlack(d, row, from, target.w);
        else
            (over_black ? layerRowOverBlack : blendLayerRow)(d, source + from,
                                                             &alpha_plane[static_cast<size_t>(row) * image->w + from],
                                                             target.w, weight_of);
    }
}

void AnimationInfo::blendOnSurface2(SDL_Surface* dst, int cx, int cy, int alpha, int scale_x, int scale_y,
                                    int rotation)
{
    if (!image || !is16Bit(dst) || scale_x == 0 || scale_y == 0)
        return;
    long long c = 1000, s = 0;
    if (rotation != 0) {
        const double theta = -static_cast<double>(rotation) * std::numbers::pi / 180.0;
        c = static_cast<long long>(1000 * std::cos(theta));
        s = static_cast<long long>(1000 * std::sin(theta));
    }
    const int column = cellColumn();
    const long long w = std::min<int>(area_rect.w, image->w - column);
    const long long h = std::min<int>(area_rect.h, image->h);
    const long long sx = scale_x, sy = scale_y;

    const long long corner_u[4] = {-w / 2, -w / 2, w >> 1, w >> 1};
    const long long corner_v[4] = {-h / 2, h >> 1, h >> 1, -h / 2};
    long long corner_x[4], corner_y[4];
    long long xmin = dst->w - 1, xmax = 0, ymin = dst->h - 1, ymax = 0;
    for (int i = 0; i < 4; ++i) {
        corner_x[i] = (corner_u[i] * sx * c - corner_v[i] * sy * s) / 100000 + cx;
        corner_y[i] = (corner_u[i] * sx * s + corner_v[i] * sy * c) / 100000 + cy;
        xmin = std::min(xmin, corner_x[i]);
        xmax = std::max(xmax, corner_x[i]);
        ymin = std::min(ymin, corner_y[i]);
        ymax = std::max(ymax, corner_y[i]);
    }
    xmax = std::min<long long>(xmax, dst->w - 1);
    xmin = std::max<long long>(xmin, 0);
    ymax = std::min<long long>(ymax, dst->h - 1);
    ymin = std::max<long long>(ymin, 0);
    if (xmin > xmax || ymin > ymax)
        return;

    SurfaceLock dst_lock(dst), image_lock(image.get());
    if (!dst_lock.ok() || !image_lock.ok())
        return;
    const long long div_x = 10 * sx, div_y = 10 * sy;
    for (long long Y = ymin; Y <= ymax; ++Y) {
        long long start = xmin, end = xmax;
        if (rotation != 0) {
            for (int i = 0; i < 4; ++i) {
                const int n = (i + 1) % 4;
                const long long dy_edge = corner_y[n] - corner_y[i];
                if (dy_edge == 0)
                    continue;
                // Wide: the corners of an image scaled by an extreme factor lie far outside the screen.
                const long long X = corner_x[i] + static_cast<long long>(static_cast<__int128>(corner_x[n] - corner_x[i]) *
                                                                         (Y - corner_y[i]) / dy_edge);
                if (dy_edge > 0)
                    start = std::max(start, X);
                else
                    end = std::min(end, X);
            }
        }
        uint16_t* d = rowRGB565(dst, static_cast<int>(Y));
        const long long dy = Y - cy;
        for (long long X = start; X <= end; ++X) {
            const long long dx = X - cx;
            const long long u = dx * c / div_x + dy * s / div_x + (w >> 1);
            const long long v = dy * c / div_y - dx * s / div_y + (h >> 1);
            if (u < 0 || u >= w || v < 0 || v >= h)
                continue;
            const uint16_t src = rowRGB565(image.get(), static_cast<int>(v))[column + u];
            const uint8_t a = alpha_plane[static_cast<size_t>(v) * image->w + column + u];
            d[X] = blendRGB565(d[X], src, layerWeight(a, alpha));
        }
    }
}

void AnimationInfo::blendBySurface(SDL_Surface* glyph, int x, int y, const ColorRGB& color,
                                   const SDL_Rect* clip, bool rotate)
{
    if (!glyph || !image)
        return;
    SurfaceLock glyph_lock(glyph);
    if (!glyph_lock.ok())
        return;
    const GlyphRuns runs = GlyphRuns::of(glyph, rotate);
    const GlyphStroke stroke{&runs, x, y, color};
    blendGlyphStrokes({&stroke, 1}, clip, nullptr);
}

void AnimationInfo::blendGlyphStrokes(std::span<const GlyphStroke> strokes, const SDL_Rect* clip,
                                      SDL_Surface* also_onto)
{
    std::optional<SurfaceLock> image_lock, surface_lock;
    std::optional<GlyphCanvas> cell;
    if (image) {
        image_lock.emplace(image.get());
        if (image_lock->ok()) {
            const int column = cellColumn();
            // Cut at the current cell's left edge and at the image's right edge, so that a
            // later cell cannot run past the end of the image.
            cell = GlyphCanvas{rowRGB565(image.get(), 0) + column, image->pitch / 2, alpha_plane.data() + column,
                               image->w, IntRect{0, 0, image->w - column, image->h}};
        }
    }
    std::optional<GlyphCanvas> surface;
    if (also_onto) {
        surface_lock.emplace(also_onto);
        if (surface_lock->ok())
            surface = plainCanvas(also_onto);
    }
    if (paintGlyphStrokes(strokes, clip, cell ? &*cell : nullptr, surface ? &*surface : nullptr))
        imageChanged();
}
