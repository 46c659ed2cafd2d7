// One image layer: the tagged name and its parsed tag, position, visibility, and the RGB565
// pixels of all cells with a separate alpha plane, plus the blenders that put it on a surface.
// Tag parsing and image loading live with the engine; this record only holds and draws.
#pragma once

#include <SDL.h>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "graphics/Clip.h"
#include "graphics/GlyphRuns.h"
#include "graphics/LayerRuns.h"
#include "graphics/PixelBlend.h"
#include "graphics/Surface.h"
#include "graphics/TransparencyMode.h"


// A composition lets layers make runs for at most this share of the screen's pixels.
constexpr int RUN_MAKING_SHARE_OF_SCREEN = 8;

// Layer opacity runs from 0 (invisible) to 256 (opaque).
inline int limitOpacity(int opacity)
{
    return opacity < 0 ? 0 : (opacity > 256 ? 256 : opacity);
}

class AnimationInfo {
public:
    int transparency_mode = TM_TOP_LEFT;
    ColorRGB key_color{};
    int tag_value = 0;
    ColorRGB fill_color{};
    SDL_Rect area_rect{0, 0, 0, 0};  // x, y position; w one cell's width; h height
    int cell_count = 0;
    int cell_index = 0;
    int cell_step = 1;
    std::vector<int> cell_durations;    // ms per cell
    std::vector<ColorRGB> cell_colors;  // text colour per cell of a string record
    int loop_kind = 0;                  // 0 loop, 1 stop on last, 2 back and forth, 3 none
    bool animating = false;
    bool single_line = true;
    std::optional<std::string> source_name;
    std::optional<std::string> mask_name;
    bool shown = false;
    bool absolute_position = true;
    int opacity = 256;  // 0..256
    std::optional<std::string> image_name;
    // Code that writes `image` pixels or `alpha_plane` itself calls imageChanged() afterwards.
    SurfacePtr image;                  // RGB565, all cells side by side
    std::vector<uint8_t> alpha_plane;  // image->w × image->h, 0 transparent .. 255 opaque
    int glyph_width = -1, glyph_height = -1;
    int glyph_pitch = -1;
    int cell_time_left = 0;  // ms
    int number_value = 0;
    int bar_max = 0;
    int bar_full_width = 0;

    AnimationInfo() = default;
    ~AnimationInfo() = default;
    AnimationInfo(const AnimationInfo&) = delete;
    AnimationInfo& operator=(const AnimationInfo&) = delete;

    void reset();
    void remove();
    void removeTag();
    void deleteImageName() { image_name.reset(); }
    void setImageName(const std::string& name) { image_name = name; }
    void deleteSurface();
    // Forgets what was worked out from the pixels and alpha plane for drawing them again.
    void imageChanged();

    void setCell(int n);
    bool proceedAnimation();

    // Cuts dst to clip; 0 when they overlap, -1 when not (dst unchanged). `clipped` (optional)
    // gets the offset of what was cut on the left and top and the final size.
    static int doClipping(SDL_Rect* dst, const SDL_Rect* clip, SDL_Rect* clipped = nullptr);
    static SurfacePtr allocSurface(int w, int h) { return allocRGB565Surface(w, h); }

    void allocImage(int w, int h);
    void fill(uint8_t r, uint8_t g, uint8_t b, uint8_t a);
    void copySurface(SDL_Surface* src, const SDL_Rect* rect);
    // `surface` and `mask` are 32-bit ARGB images.
    void setupImage(SDL_Surface* surface, SDL_Surface* mask);

    void blendOnSurface(SDL_Surface* dst, int x, int y, const SDL_Rect* clip, int alpha);
    // As blendOnSurface onto a black target, so what `dst` held before does not matter.
    void drawOverBlack(SDL_Surface* dst, int x, int y, const SDL_Rect* clip, int alpha);
    // What blendOnSurface at (x, y) would cover before clipping (empty without an image).
    IntRect placedArea(int x, int y) const;
    void blendOnSurface2(SDL_Surface* dst, int cx, int cy, int alpha, int scale_x, int scale_y,
                         int rotation);
    void blendBySurface(SDL_Surface* glyph, int x, int y, const ColorRGB& color, const SDL_Rect* clip,
                        bool rotate);
    // How many pixels of layer runs all layers together may make from now on (until the next
    // call): a composition sets this once, so that the frame after a scene change does not pay
    // for the runs of every new layer at once.
    static void allowRunMaking(long long pixels);
    // How many rows of the image the layer has made runs for so far.
    int runRowsMade() const { return layer_runs ? layer_runs->rowsMade() : 0; }
    // Paints the strokes into the current cell, cut at its left edge and at the image's right
    // edge and to `clip`, and in the same pass onto the 16-bit surface `also_onto` when given.
    void blendGlyphStrokes(std::span<const GlyphStroke> strokes, const SDL_Rect* clip, SDL_Surface* also_onto);

private:
    void blendRows(SDL_Surface* dst, int x, int y, const SDL_Rect* clip, int alpha, bool over_black);
    const LayerRuns* runsForRedraw(int drawn_pixels);
    int cells() const { return cell_count > 0 ? cell_count : 1; }
    // Column of the current cell's left edge in `image`.
    int cellColumn() const;
    // Makes `image` and `alpha_plane` exactly w × h (reused when already so); false without an image.
    bool ensureImage(int w, int h);
    void setAreaFromImage(int w, int h);

    std::unique_ptr<LayerRuns> layer_runs;  // made a part a draw once the layer has drawn enough unchanged
    long long pixels_drawn_unchanged = 0;    // at full opacity, since the last change
};
