// The image record: cell stepping, clipping, conversion of decoded images in every transparency
// mode, and the three blenders, checked pixel by pixel on small surfaces.
#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <limits>
#include <random>
#include <utility>
#include <vector>

#include "graphics/AnimationInfo.h"
#include "graphics/PixelBlend.h"
#include "graphics/SurfaceFixtures.h"

namespace {

// The 32-bit constants hold alpha in the top byte, then red, green and blue. The 565 constants are
// the same three colours as the 16-bit image stores them: five bits of red, six of green, five of
// blue, so full green is 63 << 5 = 0x07E0.
constexpr uint32_t RED = 0xFFFF0000, GREEN = 0xFF00FF00, BLUE = 0xFF0000FF, WHITE = 0xFFFFFFFF;
constexpr uint16_t RED565 = 0xF800, GREEN565 = 0x07E0, BLUE565 = 0x001F;

// The alpha plane has one byte per pixel and no spare bytes between rows, so row y starts at y *
// image->w, whatever the surface's pitch is. The row runs across all cells, not just the current
// one.
std::vector<uint8_t> alphaRow(const AnimationInfo& info, int y)
{
    const auto begin = info.alpha_plane.begin() + static_cast<long>(y) * info.image->w;
    return {begin, begin + info.image->w};
}

// Pixels are fetched one at a time by coordinates, because a surface row can be longer in memory
// than its visible pixels. A plain copy using the width as stride would drift on odd widths.
std::vector<uint16_t> pixelRow(const AnimationInfo& info, int y)
{
    std::vector<uint16_t> row;
    for (int x = 0; x < info.image->w; ++x)
        row.push_back(px16(info.image.get(), x, y));
    return row;
}

// A layer of `cells` cells from 32-bit pixel rows, converted as opaque.
void setupOpaque(AnimationInfo& info, const std::vector<std::vector<uint32_t>>& rows, int cells = 1)
{
    // The mode and the cell count have to be set before setupImage(), which reads both. The source
    // surface is released when this helper returns, while callers go on reading info.image, so the
    // layer must hold its own pixels.
    info.transparency_mode = TM_OPAQUE;
    info.cell_count = cells;
    SurfacePtr source = make32(rows);
    info.setupImage(source.get(), nullptr);
}

TEST(AnimationInfo, SetCellKeepsTheIndexInRange)
{
    // With three cells the valid indices are 0 to 2. A negative request lands on 0 and one past
    // the end on the last cell, so 3 and 100 both give 2 instead of wrapping round.
    const struct { int n, expected; } cases[] = {{-5, 0}, {0, 0}, {1, 1}, {2, 2}, {3, 2}, {100, 2}};
    for (const auto& c : cases) {
        AnimationInfo info;
        info.cell_count = 3;
        info.setCell(c.n);
        EXPECT_EQ(info.cell_index, c.expected) << c.n;
    }
}

TEST(AnimationInfo, ProceedAnimationFollowsTheLoopKind)
{
    // Kind 0 wraps from the last cell to the first, kind 1 stops at the last, kind 2 runs back and
    // forth without showing an end cell twice, and kind 3 stands still. The result tells whether
    // the index moved, so kind 1 with three cells gives true, true, then false. A single cell
    // cannot move even under kind 0.
    const struct {
        int loop_kind, cells;
        std::vector<int> indices;
        std::vector<bool> results;
    } cases[] = {
        {0, 3, {1, 2, 0, 1}, {true, true, true, true}},
        {1, 3, {1, 2, 2, 2}, {true, true, false, false}},
        {2, 3, {1, 2, 1, 0, 1, 2, 1}, {true, true, true, true, true, true, true}},  // never -1
        {2, 2, {1, 0, 1, 0}, {true, true, true, true}},
        {3, 3, {0, 0}, {false, false}},
        {0, 1, {0, 0}, {false, false}},
    };
    for (const auto& c : cases) {
        AnimationInfo info;
        info.loop_kind = c.loop_kind;
        info.cell_count = c.cells;
        // Cell i lasts 100 + i, so the time left identifies the cell it was loaded from. It is
        // expected after steps that return false as well: standing still still reloads the time of
        // the current cell.
        for (int i = 0; i < c.cells; ++i)
            info.cell_durations.push_back(100 + i);
        for (size_t step = 0; step < c.indices.size(); ++step) {
            const bool result = info.proceedAnimation();
            EXPECT_EQ(info.cell_index, c.indices[step]) << "loop " << c.loop_kind << " step " << step;
            EXPECT_EQ(result, c.results[step]) << "loop " << c.loop_kind << " step " << step;
            EXPECT_EQ(info.cell_time_left, 100 + info.cell_index);
        }
    }
}

TEST(AnimationInfo, ProceedAnimationWithoutDurationsLeavesTheTime)
{
    AnimationInfo info;
    info.cell_count = 2;
    // With no durations there is nothing to load for the new cell. The value 7 is a marker: the
    // index must advance to 1 while the time stays exactly as it was.
    info.cell_time_left = 7;
    EXPECT_TRUE(info.proceedAnimation());
    EXPECT_EQ(info.cell_index, 1);
    EXPECT_EQ(info.cell_time_left, 7);
}

TEST(AnimationInfo, DoClippingCutsToTheIntersection)
{
    const SDL_Rect clip{10, 10, 20, 20};
    // The first rectangle is cut in place. The third receives the part that survives, measured
    // from the old top-left corner. For {5, 8, 10, 10} the clip starts at 10, so 5 columns and 2
    // rows go: the rectangle becomes {10, 10, 5, 8} and the part is {5, 2, 5, 8}. Sharing an edge
    // is not an overlap; then the result is -1 and the rectangle keeps its values.
    const struct {
        SDL_Rect dst;
        int result;
        SDL_Rect dst_after, clipped;
    } cases[] = {
        {{15, 15, 5, 5}, 0, {15, 15, 5, 5}, {0, 0, 5, 5}},        // inside
        {{5, 8, 10, 10}, 0, {10, 10, 5, 8}, {5, 2, 5, 8}},        // cut on the left and top
        {{25, 25, 10, 10}, 0, {25, 25, 5, 5}, {0, 0, 5, 5}},      // cut on the right and bottom
        {{0, 0, 40, 40}, 0, {10, 10, 20, 20}, {10, 10, 20, 20}},  // covers the clip
        {{30, 10, 5, 5}, -1, {30, 10, 5, 5}, {0, 0, 0, 0}},       // touches the right edge only
        {{5, 10, 5, 5}, -1, {5, 10, 5, 5}, {0, 0, 0, 0}},         // touches the left edge only
        {{10, 30, 5, 5}, -1, {10, 30, 5, 5}, {0, 0, 0, 0}},       // touches the bottom edge only
    };
    for (const auto& c : cases) {
        // The part starts at 99, 99 so that a zero offset must really have been written. This
        // holds for the misses too, where x and y are expected to be 0 although the result is -1.
        SDL_Rect dst = c.dst, clipped{99, 99, 0, 0};
        EXPECT_EQ(AnimationInfo::doClipping(&dst, &clip, &clipped), c.result);
        EXPECT_EQ((std::vector<int>{dst.x, dst.y, dst.w, dst.h}),
                  (std::vector<int>{c.dst_after.x, c.dst_after.y, c.dst_after.w, c.dst_after.h}));
        EXPECT_EQ((std::vector<int>{clipped.x, clipped.y, clipped.w, clipped.h}),
                  (std::vector<int>{c.clipped.x, c.clipped.y, c.clipped.w, c.clipped.h}));
    }
    // A missing rectangle counts as a failed clip, and the output argument may be left out.
    EXPECT_EQ(AnimationInfo::doClipping(nullptr, &clip), -1);
}

TEST(AnimationInfo, TopLeftTopRightAndKeyColourMakeMatchingPixelsTransparent)
{
    // Odd width: each 16-bit row has two spare bytes that the conversion must skip.
    const std::vector<std::vector<uint32_t>> rows = {{RED, GREEN, BLUE}, {GREEN, RED, 0x000000FF}};
    // The corner modes take their colour from the first row and apply it to the whole picture: top
    // left is red, which also clears the second pixel of row 1. Top right is blue and matches the
    // last pixel of row 1 although its alpha byte is 0. In the last two modes that same pixel
    // becomes 255, so the source's own alpha is not carried over.
    const struct {
        int mode;
        std::vector<uint8_t> row0, row1;
    } cases[] = {
        {TM_TOP_LEFT, {0, 255, 255}, {255, 0, 255}},
        {TM_TOP_RIGHT, {255, 255, 0}, {255, 255, 0}},  // the alpha byte takes no part
        {TM_KEY_COLOR, {255, 0, 255}, {0, 255, 255}},
        {TM_OPAQUE, {255, 255, 255}, {255, 255, 255}},
        {TM_TAGGED_NUMBER, {255, 255, 255}, {255, 255, 255}},
    };
    for (const auto& c : cases) {
        AnimationInfo info;
        info.transparency_mode = c.mode;
        // The key colour is set in every round, yet only the key colour mode may act on it. In the
        // others green stays opaque.
        info.key_color = {0x00, 0xFF, 0x00};
        info.cell_count = 1;
        SurfacePtr source = make32(rows);
        info.setupImage(source.get(), nullptr);
        ASSERT_TRUE(info.image);
        EXPECT_EQ(alphaRow(info, 0), c.row0) << "mode " << c.mode;
        EXPECT_EQ(alphaRow(info, 1), c.row1) << "mode " << c.mode;
        // Transparency lives in the alpha plane alone. The colour of a cleared pixel is still
        // converted and kept, so these two rows are the same for all modes.
        EXPECT_EQ(pixelRow(info, 0), (std::vector<uint16_t>{RED565, GREEN565, BLUE565}));
        EXPECT_EQ(pixelRow(info, 1), (std::vector<uint16_t>{GREEN565, RED565, BLUE565}));
        EXPECT_EQ(info.area_rect.w, 3);
        EXPECT_EQ(info.area_rect.h, 2);
    }
}

TEST(AnimationInfo, SideMaskTakesAlphaFromTheRightHalfOfEachCell)
{
    // Two cells of width 40: colour in columns 0-19 and 40-59, mask in 20-39 and 60-79.
    std::vector<uint32_t> row(80);
    // Each column carries its own number, in red for the colour half and in blue for the mask
    // half. A value found in the result therefore tells which source column it came from.
    for (int x = 0; x < 80; ++x) {
        const bool mask_half = (x % 40) >= 20;
        row[x] = mask_half ? 0xFF000000u | static_cast<uint32_t>(x) : 0xFF000000u | (static_cast<uint32_t>(x) << 16);
    }
    AnimationInfo info;
    info.transparency_mode = TM_SIDE_MASK;
    info.cell_count = 2;
    SurfacePtr source = make32({row});
    info.setupImage(source.get(), nullptr);
    ASSERT_TRUE(info.image);
    // Dropping the mask halves leaves 2 * 20 = 40 columns, with the two colour halves side by
    // side. The drawn area is one cell, 20 wide.
    EXPECT_EQ(info.image->w, 40);
    EXPECT_EQ(info.area_rect.w, 20);
    // For k = 7 the first cell takes its colour from column 7 and its mask from column 27, giving
    // alpha 255 - 27 = 228. The second cell takes columns 47 and 67, giving 188. The mask is
    // inverted, so a dark mask pixel means an opaque picture pixel.
    for (int k : {0, 7, 19}) {
        EXPECT_EQ(px16(info.image.get(), k, 0), rgb565(static_cast<uint8_t>(k), 0, 0));
        EXPECT_EQ(info.alpha_plane[k], 255 - (k + 20));
        EXPECT_EQ(px16(info.image.get(), 20 + k, 0), rgb565(static_cast<uint8_t>(40 + k), 0, 0));
        EXPECT_EQ(info.alpha_plane[20 + k], 255 - (60 + k));
    }
}

TEST(AnimationInfo, MaskFileRepeatsTheMaskInsideEachCell)
{
    AnimationInfo info;
    info.transparency_mode = TM_MASK_FILE;
    info.cell_count = 2;
    SurfacePtr source = make32({{RED, RED, RED, RED, RED, RED}, {RED, RED, RED, RED, RED, RED}});
    // The mask is smaller than a cell in width and has one row for two picture rows, so it must
    // repeat both ways. Counting restarts with each cell: image column 3 uses mask column 0 and
    // gets 255 - 16 = 239. Counted across the whole image it would use mask column 1 and get 223.
    SurfacePtr mask = make32({{0xFF000010, 0xFF000020}});
    info.setupImage(source.get(), mask.get());
    ASSERT_TRUE(info.image);
    // Cell width 3: x inside the cell is 0 1 2 0 1 2, mask column is that mod 2.
    const std::vector<uint8_t> expected{255 - 0x10, 255 - 0x20, 255 - 0x10, 255 - 0x10, 255 - 0x20, 255 - 0x10};
    EXPECT_EQ(alphaRow(info, 0), expected);
    EXPECT_EQ(alphaRow(info, 1), expected);

    // Without a mask surface the mask mode falls back to a fully opaque layer.
    AnimationInfo unmasked;
    unmasked.transparency_mode = TM_MASK_FILE;
    unmasked.cell_count = 1;
    unmasked.setupImage(source.get(), nullptr);
    EXPECT_EQ(alphaRow(unmasked, 0), std::vector<uint8_t>(6, 255));
}

TEST(AnimationInfo, SetupImageReusesASurfaceOfTheSameSize)
{
    AnimationInfo info;
    setupOpaque(info, {{RED, GREEN}});
    // This pointer does not own the surface and serves only for comparison. A setup of equal size
    // has to paint into the same surface. The later change from two to three columns must give an
    // image of the new width, after which this pointer is no longer to be used.
    SDL_Surface* first = info.image.get();
    setupOpaque(info, {{BLUE, BLUE}});
    EXPECT_EQ(info.image.get(), first);
    EXPECT_EQ(pixelRow(info, 0), (std::vector<uint16_t>{BLUE565, BLUE565}));
    setupOpaque(info, {{BLUE, BLUE, BLUE}});
    EXPECT_EQ(info.image->w, 3);
}

TEST(AnimationInfo, ImagesOfEmptyOrHugeSizeLeaveNoImage)
{
    SurfacePtr target = make16(4, 4);
    // Both cases end with a width of zero, the second because half of one column rounds down to 0.
    // The layer must then hold neither image nor alpha and report an empty area.
    const struct { int w, h, mode; } cases[] = {
        {0, 0, TM_OPAQUE},
        {1, 1, TM_SIDE_MASK},      // a side mask of one column has no colour half
    };
    for (const auto& c : cases) {
        AnimationInfo info;
        info.transparency_mode = c.mode;
        info.cell_count = 1;
        SurfacePtr source(SDL_CreateRGBSurface(SDL_SWSURFACE, c.w, c.h, 32, 0x00FF0000, 0x0000FF00, 0x000000FF,
                                               0xFF000000));
        ASSERT_TRUE(source);
        SDL_FillRect(source.get(), nullptr, WHITE);
        info.setupImage(source.get(), nullptr);
        EXPECT_FALSE(info.image) << c.h;
        EXPECT_TRUE(info.alpha_plane.empty());
        EXPECT_EQ(info.area_rect.w, 0);
        // Drawing a layer without an image has to return quietly. The shared target stays black,
        // which the last line of the test reads back.
        info.blendOnSurface(target.get(), 0, 0, nullptr, 256);
    }
    AnimationInfo info;
    info.allocImage(0, 10);
    EXPECT_FALSE(info.image);
    // The pixel count of this size does not fit in an int, so it has to be refused without relying
    // on the plain product.
    info.allocImage(INT_MAX, INT_MAX);
    EXPECT_FALSE(info.image);
    info.allocImage(20000, 2);  // wider than a 16-bit surface's row stride allows
    EXPECT_FALSE(info.image);
    EXPECT_EQ(px16(target.get(), 0, 0), 0);
}

TEST(AnimationInfo, NoCellCountIsTakenAsOneCell)
{
    AnimationInfo info;
    // The cell width comes from dividing the image width by the cell count, which zero would
    // break. Taken as one cell, the area keeps the full width of 2, and the blend must reach
    // column 1 as well.
    info.cell_count = 0;
    info.transparency_mode = TM_OPAQUE;
    SurfacePtr source = make32({{RED, RED}});
    info.setupImage(source.get(), nullptr);
    ASSERT_TRUE(info.image);
    EXPECT_EQ(info.area_rect.w, 2);
    SurfacePtr target = make16(2, 1);
    info.blendOnSurface(target.get(), 0, 0, nullptr, 256);
    EXPECT_NE(px16(target.get(), 1, 0), 0);
}

TEST(AnimationInfo, AllocImageFillAndCopySurface)
{
    AnimationInfo info;
    // The count comes first because allocImage() derives the area from it: 6 columns over two
    // cells give an area 3 wide. The alpha plane still covers the whole image, 6 * 3 = 18 bytes.
    info.cell_count = 2;
    info.allocImage(6, 3);
    ASSERT_TRUE(info.image);
    EXPECT_EQ(info.area_rect.w, 3);
    EXPECT_EQ(info.area_rect.h, 3);
    EXPECT_EQ(info.alpha_plane.size(), 18u);
    SDL_Surface* first = info.image.get();
    info.allocImage(6, 3);
    EXPECT_EQ(info.image.get(), first);

    // Filling covers both cells, not just the drawn area. Alpha 7 marks pixels that the copies
    // below have not touched, since a copied pixel becomes 255.
    info.fill(0xFF, 0, 0, 7);
    EXPECT_EQ(pixelRow(info, 2), std::vector<uint16_t>(6, RED565));
    EXPECT_EQ(alphaRow(info, 2), std::vector<uint8_t>(6, 7));

    // A 5 × 2 source copied from (2, 1): the width is cut to the source, the height to the image.
    SurfacePtr source = make16(5, 4);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 5; ++x)
            setPx16(source.get(), x, y, static_cast<uint16_t>(y * 16 + x));
    // From (2, 1) the 5 × 4 source has three columns and three rows left, and both fit into the
    // image. Its pixels are y * 16 + x, so the copy starts with 1 * 16 + 2 = 18 and its last row
    // with 3 * 16 + 2 = 50. Columns 3 to 5 keep their red and their alpha.
    const SDL_Rect from{2, 1, 10, 10};
    info.copySurface(source.get(), &from);
    EXPECT_EQ(pixelRow(info, 0), (std::vector<uint16_t>{18, 19, 20, RED565, RED565, RED565}));
    EXPECT_EQ(pixelRow(info, 2), (std::vector<uint16_t>{50, 51, 52, RED565, RED565, RED565}));
    EXPECT_EQ(alphaRow(info, 0), (std::vector<uint8_t>{255, 255, 255, 7, 7, 7}));

    // The rectangle starts at x = 5, just past the last source column, so nothing remains to copy
    // and the image keeps the 18 from before.
    const SDL_Rect outside{5, 0, 2, 2};
    info.copySurface(source.get(), &outside);
    EXPECT_EQ(pixelRow(info, 0)[0], 18);

    // A rectangle reaching left of the source copies only what lies inside it.
    const SDL_Rect left_of{-1, 0, 3, 1};
    // Of source columns -1 to 1 only 0 and 1 exist. They land at image columns 0 and 1, not
    // shifted right by the missing one, and column 2 keeps its 20.
    info.copySurface(source.get(), &left_of);
    EXPECT_EQ(pixelRow(info, 0), (std::vector<uint16_t>{0, 1, 20, RED565, RED565, RED565}));
}

TEST(AnimationInfo, ResetKeepsTheTransparencyMode)
{
    AnimationInfo info;
    info.transparency_mode = TM_KEY_COLOR;
    info.setImageName(":c;a.bmp");
    info.cell_count = 3;
    info.opacity = 10;
    info.shown = true;
    info.area_rect = {5, 6, 7, 8};
    info.glyph_width = 12;
    // Allocation follows the assignments because it also rewrites the width and height of the
    // area. Only the position still holds 5 and 6 when reset() has to clear it.
    info.allocImage(3, 1);
    info.reset();
    EXPECT_EQ(info.transparency_mode, TM_KEY_COLOR);
    EXPECT_FALSE(info.image_name);
    EXPECT_FALSE(info.image);
    EXPECT_EQ(info.cell_count, 0);
    EXPECT_EQ(info.opacity, 256);
    EXPECT_FALSE(info.shown);
    EXPECT_EQ(info.area_rect.x, 0);
    EXPECT_EQ(info.area_rect.y, 0);
    EXPECT_EQ(info.glyph_width, -1);
}

TEST(AnimationInfo, BlendOnSurfaceWeighsAlphaByOpacity)
{
    // The weights fit alpha * opacity / 2048 rounded down, out of 32: 255 * 128 / 2048 gives 15.
    // Blue 31 over black then becomes 31 * 15 / 32 = 14, or 0x000E. Full alpha at full opacity
    // reaches 31 and not 32, so even an opaque layer leaves blue at 30.
    const struct {
        uint8_t alpha;
        int opacity;
        uint16_t expected;
    } cases[] = {
        {255, 256, 0x001E},  // weight 31
        {128, 256, 0x000F},  // weight 16
        {255, 128, 0x000E},  // weight 15
        {0, 256, 0x0000},
    };
    for (const auto& c : cases) {
        AnimationInfo info;
        setupOpaque(info, {{BLUE}});
        info.alpha_plane[0] = c.alpha;
        SurfacePtr target = make16(1, 1);
        info.blendOnSurface(target.get(), 0, 0, nullptr, c.opacity);
        EXPECT_EQ(px16(target.get(), 0, 0), c.expected) << int(c.alpha) << " " << c.opacity;
    }
}

TEST(AnimationInfo, BlendOnSurfaceDrawsTheCurrentCellClipped)
{
    // Two cells of 4 × 2; cell 1 is shown. Values are distinct so that offsets are visible.
    std::vector<std::vector<uint32_t>> rows(2, std::vector<uint32_t>(8));
    // The red values run from 0 to 120 in steps of 8, the smallest step that five bits of red can
    // hold. All sixteen pixels therefore stay distinct after conversion.
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 8; ++x)
            rows[y][x] = 0xFF000000u | static_cast<uint32_t>((x * 8 + y * 64) << 16);
    AnimationInfo info;
    setupOpaque(info, rows, 2);
    info.cell_index = 1;
    for (int i = 0; i < 16; ++i)
        info.alpha_plane[i] = 255;
    auto expected = [&](int x, int y) { return blendRGB565(0, px16(info.image.get(), x, y), 31); };

    // Odd-width target: left part cut by the surface edge, the right part by the clip.
    SurfacePtr target = make16(3, 3);
    const SDL_Rect clip{0, 0, 2, 3};
    // Cell 1 begins at image column 4. Placed at x = -1 it loses its first column, so target
    // column 0 shows image column 5. The layer starts at target row 1, which leaves row 0 black,
    // and the clip keeps column 2 black.
    info.blendOnSurface(target.get(), -1, 1, &clip, 256);
    EXPECT_EQ(px16(target.get(), 0, 1), expected(5, 0));
    EXPECT_EQ(px16(target.get(), 1, 1), expected(6, 0));
    EXPECT_EQ(px16(target.get(), 0, 2), expected(5, 1));
    EXPECT_EQ(px16(target.get(), 2, 1), 0);
    EXPECT_EQ(px16(target.get(), 0, 0), 0);

    const SDL_Rect far_clip{100, 100, 10, 10};
    SurfacePtr untouched = make16(3, 3);
    // Three ways to miss the target: a clip that lies elsewhere, a layer of width 4 at -4 that
    // ends just before column 0, and one that starts at column 3, just past the last.
    info.blendOnSurface(untouched.get(), 0, 0, &far_clip, 256);
    info.blendOnSurface(untouched.get(), -4, 0, nullptr, 256);
    info.blendOnSurface(untouched.get(), 3, 0, nullptr, 256);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 3; ++x)
            EXPECT_EQ(px16(untouched.get(), x, y), 0);
}

TEST(AnimationInfo, OddWidthLayersBlendRowByRow)
{
    // Both the layer and the target are 3 wide: their rows carry two spare bytes each.
    AnimationInfo info;
    // Each row is the one above moved on by one, so neighbours differ in both directions. Stepping
    // by the wrong row length would put a wrong colour somewhere.
    setupOpaque(info, {{RED, GREEN, BLUE}, {BLUE, RED, GREEN}, {GREEN, BLUE, RED}});
    info.alpha_plane[4] = 0;  // the centre pixel is transparent
    // The target is white so that a skipped pixel differs from one painted black. The centre must
    // stay 0xFFFF, while the others keep a trace of white from weight 31.
    SurfacePtr target = make16(3, 3, 0xFFFF);
    info.blendOnSurface(target.get(), 0, 0, nullptr, 256);
    const uint16_t expected[3][3] = {{RED565, GREEN565, BLUE565}, {BLUE565, 0, GREEN565}, {GREEN565, BLUE565, RED565}};
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 3; ++x) {
            const uint16_t want = x == 1 && y == 1 ? 0xFFFF : blendRGB565(0xFFFF, expected[y][x], 31);
            EXPECT_EQ(px16(target.get(), x, y), want) << x << "," << y;
        }
}

TEST(AnimationInfo, BlendOnSurface2UnscaledIsCentred)
{
    std::vector<std::vector<uint32_t>> rows(4, std::vector<uint32_t>(4, WHITE));
    AnimationInfo info;
    setupOpaque(info, rows);
    GuardedSurface target(10, 10);
    // The position is the centre, not the corner. Four columns around 5 begin at 5 - 4 / 2 = 3 and
    // end at 6, and the same holds for the rows.
    info.blendOnSurface2(target.get(), 5, 5, 256, 100, 100, 0);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x)
            EXPECT_EQ(px16(target.get(), x, y) != 0, x >= 3 && x <= 6 && y >= 3 && y <= 6) << x << "," << y;
    EXPECT_TRUE(target.guardsIntact());

    GuardedSurface zero(10, 10);
    // A scale of zero on either axis leaves no area. It must paint nothing, whether or not a
    // rotation is given.
    info.blendOnSurface2(zero.get(), 5, 5, 256, 0, 100, 0);
    info.blendOnSurface2(zero.get(), 5, 5, 256, 100, 0, 30);
    EXPECT_EQ(zero.changedPixels(), 0);
}

TEST(AnimationInfo, BlendOnSurface2HalfTurnMirrorsBothAxes)
{
    std::vector<std::vector<uint32_t>> rows(4, std::vector<uint32_t>(4));
    // Red tells the column and green the row, so mirroring just one axis would be noticed.
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            rows[y][x] = 0xFF000000u | static_cast<uint32_t>((x * 32 + 8) << 16) | static_cast<uint32_t>((y * 32 + 8) << 8);
    AnimationInfo info;
    setupOpaque(info, rows);
    SurfacePtr target = make16(10, 10);
    info.blendOnSurface2(target.get(), 5, 5, 256, 100, 100, 180);
    // Unturned, the layer covers offsets -2 to 1 around the centre. Half a turn negates them to -1
    // to 2, so it now covers 4 to 7 and column 3 stays black. Source column 3 has offset 1, which
    // becomes -1 and lands on target column 4.
    for (int k = 0; k < 4; ++k)
        for (int m = 0; m < 4; ++m)
            EXPECT_EQ(px16(target.get(), 4 + k, 4 + m), blendRGB565(0, px16(info.image.get(), 3 - k, 3 - m), 31));
    EXPECT_EQ(px16(target.get(), 3, 5), 0);
}

TEST(AnimationInfo, BlendOnSurface2TwiceTheSizeCoversTwiceTheSide)
{
    std::vector<std::vector<uint32_t>> rows(4, std::vector<uint32_t>(4, WHITE));
    AnimationInfo info;
    setupOpaque(info, rows);
    GuardedSurface target(20, 20);
    info.blendOnSurface2(target.get(), 10, 10, 256, 200, 200, 0);
    // Each side becomes 4 * 200 / 100 = 8 pixels. The count is exact, so neither a gap inside nor
    // an extra edge row may appear.
    EXPECT_EQ(target.changedPixels(), 8 * 8);
    EXPECT_TRUE(target.guardsIntact());
}

TEST(AnimationInfo, BlendOnSurface2StaysInsideTheTargetForExtremeArguments)
{
    std::vector<std::vector<uint32_t>> rows(8, std::vector<uint32_t>(12, WHITE));
    AnimationInfo info;
    setupOpaque(info, rows);
    // The values push the intermediate arithmetic: scales and centres at the limits of int,
    // negative scales, and angles below 0 and above 360. What is painted is left open; the
    // condition is that no write leaves the target.
    const struct { int cx, cy, scale_x, scale_y, rotation; } cases[] = {
        {7, 5, 100000, 100000, 0},     {7, 5, INT_MAX, INT_MAX, 45},    {7, 5, INT_MIN, 3, 90},
        {7, 5, -100, -100, 0},         {-1000000, 5, 10000, 100, 33},   {7, 5, 1, 1, 12345},
        {INT_MAX, INT_MIN, 500, 500, -720}, {7, 5, 250, 40, 359},        {0, 0, 100, 100, 271},
    };
    for (const auto& c : cases) {
        GuardedSurface target(15, 11);
        info.blendOnSurface2(target.get(), c.cx, c.cy, 256, c.scale_x, c.scale_y, c.rotation);
        EXPECT_TRUE(target.guardsIntact()) << c.scale_x << " " << c.rotation;
    }
}

TEST(AnimationInfo, BlendBySurfaceAccumulatesCoverageIntoAlpha)
{
    // The new alpha fits 255 - ((255 - coverage) * (255 - old) >> 8), so zero over zero gives 255
    // - 254 = 1. The colour's weight is the coverage's share of that result, coverage * 32 / new
    // alpha. For 128 over 0 this is 4096 / 129 = 31, for 128 over 255 it is 4096 / 255 = 16. A
    // faint glyph on an empty layer thus gets nearly its full colour.
    const struct {
        uint8_t coverage, old_alpha, new_alpha;
        uint16_t pixel;  // from black towards white
    } cases[] = {
        {0, 0, 1, 0x0000},     // never below 1; weight 0
        {255, 0, 255, 0xFFFF}, // weight 32: exactly the colour
        {128, 0, 129, 0xF7BE}, // weight 31
        {128, 255, 255, 0x7BEF},  // weight 16
        {255, 200, 255, 0xFFFF},
    };
    for (const auto& c : cases) {
        AnimationInfo info;
        info.cell_count = 1;
        info.allocImage(1, 1);
        info.fill(0, 0, 0, c.old_alpha);
        SurfacePtr glyph = make8({{c.coverage}});
        info.blendBySurface(glyph.get(), 0, 0, {0xFF, 0xFF, 0xFF}, nullptr, false);
        EXPECT_EQ(info.alpha_plane[0], c.new_alpha) << int(c.coverage) << " over " << int(c.old_alpha);
        EXPECT_EQ(px16(info.image.get(), 0, 0), c.pixel) << int(c.coverage) << " over " << int(c.old_alpha);
    }
}

TEST(AnimationInfo, BlendBySurfaceTurnsTheGlyphClockwise)
{
    // A 3 × 2 glyph painted turned becomes 2 wide and 3 high.
    SurfacePtr glyph = make8({{255, 0, 0}, {255, 255, 0}});
    AnimationInfo info;
    info.cell_count = 1;
    info.allocImage(4, 4);
    info.fill(0, 0, 0, 0);
    info.blendBySurface(glyph.get(), 1, 0, {0xFF, 0xFF, 0xFF}, nullptr, true);
    // Glyph column becomes row, and the lower glyph row becomes the left column. The pixel at (1,
    // 1) lands at column 1, row 1. The ones mark places painted with zero coverage, so together
    // with the 255s they outline the whole 2 × 3 area.
    const std::vector<std::vector<uint8_t>> expected = {
        {0, 255, 255, 0},
        {0, 255, 1, 0},
        {0, 1, 1, 0},
        {0, 0, 0, 0},
    };
    for (int y = 0; y < 4; ++y)
        EXPECT_EQ(alphaRow(info, y), expected[y]) << "row " << y;
}

TEST(AnimationInfo, BlendBySurfacePaintsTheCurrentCellAndStaysInsideTheImage)
{
    SurfacePtr glyph = make8({{255, 255, 255, 255}});
    AnimationInfo info;
    info.cell_count = 2;
    info.allocImage(6, 1);
    info.fill(0, 0, 0, 0);
    info.cell_index = 1;
    const SDL_Rect clip{0, 0, 2, 1};
    // Position and clip both count from the left edge of the current cell, which starts at image
    // column 3. A clip of two columns therefore paints image columns 3 and 4.
    info.blendBySurface(glyph.get(), 0, 0, {0xFF, 0, 0}, &clip, false);
    EXPECT_EQ(alphaRow(info, 0), (std::vector<uint8_t>{0, 0, 0, 255, 255, 0}));
    // Past the last cell's right edge nothing is painted.
    info.blendBySurface(glyph.get(), 2, 0, {0xFF, 0, 0}, nullptr, false);
    EXPECT_EQ(alphaRow(info, 0), (std::vector<uint8_t>{0, 0, 0, 255, 255, 255}));
    EXPECT_EQ(info.alpha_plane.size(), 6u);

    // Left of the cell nothing is painted either: cell 0 stays as it was.
    info.fill(0, 0, 0, 0);
    // The first two glyph columns would fall on image columns 1 and 2, which belong to cell 0.
    // Only the last two are painted, at columns 3 and 4.
    info.blendBySurface(glyph.get(), -2, 0, {0xFF, 0, 0}, nullptr, false);
    EXPECT_EQ(alphaRow(info, 0), (std::vector<uint8_t>{0, 0, 0, 255, 255, 0}));
}

}  // namespace

namespace {

// The layer blend pixel by pixel: what the row loops must equal.
void plainBlendOnSurface(AnimationInfo& layer, SDL_Surface* dst, int x, int y, const SDL_Rect* clip, int alpha)
{
    // This is the first image column of the current cell. The division needs a cell count above
    // zero, which randomLayer() sets from its argument.
    const int column = layer.cell_index * layer.image->w / layer.cell_count;
    // The area can be set apart from the image, so it is cut to what the image holds from that
    // column on. Otherwise the reads below could run into the next row.
    const int w = std::min<int>(layer.area_rect.w, layer.image->w - column), h = std::min<int>(layer.area_rect.h, layer.image->h);
    for (int j = 0; j < h; ++j)
        for (int i = 0; i < w; ++i) {
            const int X = x + i, Y = y + j;
            if (X < 0 || Y < 0 || X >= dst->w || Y >= dst->h)
                continue;
            if (clip && (X < clip->x || Y < clip->y || X >= clip->x + clip->w || Y >= clip->y + clip->h))
                continue;
            const uint8_t a = layer.alpha_plane[static_cast<size_t>(j) * layer.image->w + column + i];
            const uint16_t s = rowRGB565(layer.image.get(), j)[column + i];
            // The pixel is mixed with what the target already holds. Given a black target, the
            // same function therefore yields the reference for drawOverBlack().
            setPx16(dst, X, Y, blendRGB565(px16(dst, X, Y), s, layerWeight(a, alpha)));
        }
}

// Alpha in runs as real pictures have them: transparent, opaque and soft stretches of random length.
void randomLayer(std::mt19937& random, AnimationInfo& layer, int w, int h, int cells)
{
    // The count is set before the allocation, so that the area becomes w wide and not w * cells.
    layer.cell_count = cells;
    layer.allocImage(w * cells, h);
    for (int y = 0; y < h; ++y) {
        int run = 0, kind = 0;
        for (int x = 0; x < w * cells; ++x) {
            // The counter is tested before it drops, so a drawn value r gives a run of r + 1
            // pixels, from 1 to 20. It starts at 0 in each row, which makes the first pixel begin
            // a new run.
            if (run-- <= 0) {
                run = static_cast<int>(random() % 20);
                kind = static_cast<int>(random() % 3);
            }
            rowRGB565(layer.image.get(), y)[x] = static_cast<uint16_t>(random());
            layer.alpha_plane[static_cast<size_t>(y) * w * cells + x] =
                kind == 0 ? 0 : (kind == 1 ? 255 : static_cast<uint8_t>(random()));
        }
    }
}

bool samePixels(SDL_Surface* a, SDL_Surface* b)
{
    // The size is taken from the first surface, so the second must be at least as large. Spare
    // bytes at the row ends are not compared.
    for (int y = 0; y < a->h; ++y)
        for (int x = 0; x < a->w; ++x)
            if (px16(a, x, y) != px16(b, x, y))
                return false;
    return true;
}

}  // namespace

TEST(AnimationInfoBlend, RowLoopsMatchThePlainBlendOnRandomLayers)
{
    // The fixed seed gives the same layer and targets in each run, so a mismatch can be repeated.
    std::mt19937 random(16);
    AnimationInfo layer;
    randomLayer(random, layer, 29, 13, 2);
    // Cell 1 starts at column 29 of the 58, so a loop that forgets the cell offset would read the
    // wrong pixels.
    layer.setCell(1);
    const SDL_Rect clip{3, 2, 17, 9};
    // Places cut at every edge of a 31 × 17 target, and one inside it.
    const std::pair<int, int> places[] = {{-5, 2}, {20, 3}, {4, -6}, {1, 10}, {1, 2}, {-40, 0}};
    for (const int opacity : {0, 1, 100, 255, 256, 300})
        for (const auto& [x, y] : places)
            for (const SDL_Rect* c : {static_cast<const SDL_Rect*>(nullptr), &clip}) {
                SCOPED_TRACE(testing::Message() << "opacity " << opacity << " at " << x << "," << y << " clip " << (c != nullptr));
                SurfacePtr target = randomRGB565(random, 31, 17);
                SurfacePtr expected = make16(31, 17);
                // Both targets must start from the same noise, because the blend depends on the
                // pixels beneath.
                SDL_BlitSurface(target.get(), nullptr, expected.get(), nullptr);
                plainBlendOnSurface(layer, expected.get(), x, y, c, opacity);
                layer.blendOnSurface(target.get(), x, y, c, opacity);
                EXPECT_TRUE(samePixels(target.get(), expected.get()));

                // Onto black: the target's previous pixels inside the drawn area do not matter.
                SurfacePtr black = make16(31, 17);
                plainBlendOnSurface(layer, black.get(), x, y, c, opacity);
                SurfacePtr over = randomRGB565(random, 31, 17);
                layer.drawOverBlack(over.get(), x, y, c, opacity);
                IntRect drawn = layer.placedArea(x, y);
                int ox = 0, oy = 0;
                // The drawn area is cut in place to the part inside the target and the clip. At
                // (-40, 0) the layer ends at column -12, nothing is left, and there is nothing to
                // compare.
                if (!clipTarget(drawn, c, IntRect{0, 0, 31, 17}, ox, oy))
                    continue;
                // Only this area is compared: outside it one surface holds noise and the other
                // black.
                for (int j = drawn.y; j < drawn.y + drawn.h; ++j)
                    for (int i = drawn.x; i < drawn.x + drawn.w; ++i)
                        ASSERT_EQ(px16(over.get(), i, j), px16(black.get(), i, j)) << i << "," << j;
            }
}

// A layer that has drawn its pixels twice at full opacity blends from what it worked out of them; every
// way of changing them shows at the next draw, also when the image keeps its size.
TEST(AnimationInfoBlend, ARedrawShowsEveryChangeOfTheLayer)
{
    std::mt19937 random(21);
    SurfacePtr glyph = make8({{255, 128}, {64, 255}});
    SurfacePtr copied = randomRGB565(random, 6, 4);
    std::vector<std::vector<uint32_t>> decoded_rows(4, std::vector<uint32_t>(6));
    for (auto& row : decoded_rows)
        for (uint32_t& pixel : row)
            pixel = 0xFF000000 | (random() & 0xFFFFFF);
    SurfacePtr decoded = make32(decoded_rows);
    // The lambdas hold references to the surfaces above, which must outlive this list. The decoded
    // picture is 6 × 4 like the layer, so setupImage() meets an image of equal size, where stale
    // results could go unnoticed.
    const std::vector<std::pair<const char*, std::function<void(AnimationInfo&)>>> changes = {
        {"fill", [](AnimationInfo& l) { l.fill(10, 200, 30, 128); }},
        {"glyph", [&](AnimationInfo& l) { l.blendBySurface(glyph.get(), 1, 1, {255, 0, 0}, nullptr, false); }},
        {"copy", [&](AnimationInfo& l) { l.copySurface(copied.get(), nullptr); }},
        {"setup", [&](AnimationInfo& l) {
             l.transparency_mode = TM_OPAQUE;
             l.setupImage(decoded.get(), nullptr);
         }},
        {"written directly", [](AnimationInfo& l) {
             // Writes that bypass the layer's methods have to be followed by imageChanged(), or a
             // redraw may still use the old pixels. Flipping all bits makes sure that the pixel
             // really differs.
             l.alpha_plane[3] = 0;
             rowRGB565(l.image.get(), 1)[2] ^= 0xFFFF;
             l.imageChanged();
         }},
    };
    for (const auto& [name, change] : changes) {
        SCOPED_TRACE(name);
        AnimationInfo layer;
        randomLayer(random, layer, 6, 4, 1);
        SurfacePtr scratch = make16(8, 6);
        // Three draws go past the two after which the layer keeps results, so the change comes
        // when these are already in use.
        for (int draw = 0; draw < 3; ++draw)
            layer.blendOnSurface(scratch.get(), 1, 1, nullptr, 256);
        change(layer);
        for (const bool over_black : {false, true}) {
            SurfacePtr target = randomRGB565(random, 8, 6);
            SurfacePtr expected = make16(8, 6);
            if (!over_black)
                SDL_BlitSurface(target.get(), nullptr, expected.get(), nullptr);
            // The reference reads image and alpha afresh for each pixel, so it shows the changed
            // layer whatever the layer has kept.
            plainBlendOnSurface(layer, expected.get(), 1, 1, nullptr, 256);
            if (over_black)
                layer.drawOverBlack(target.get(), 1, 1, nullptr, 256);
            else
                layer.blendOnSurface(target.get(), 1, 1, nullptr, 256);
            // At (1, 1) the layer covers columns 1 to 6 and rows 1 to 4. The border is left out
            // because drawOverBlack() does not have to clear it.
            for (int y = 1; y < 5; ++y)
                for (int x = 1; x < 7; ++x)
                    ASSERT_EQ(px16(target.get(), x, y), px16(expected.get(), x, y)) << x << "," << y;
        }
    }
}

// After a change a layer makes its runs a part a draw: every draw on the way, with rows made and
// rows still blended plainly side by side, and cut by a clip, shows exactly the plain blend; and
// what a composition allows bounds what one draw makes.
TEST(AnimationInfoBlend, RunsMadeAPartADrawKeepEveryPictureAndTheAllowance)
{
    std::mt19937 random(33);
    AnimationInfo layer;
    randomLayer(random, layer, 40, 48, 1);
    const SDL_Rect clip{2, 5, 30, 33};
    struct AllowanceBack {
        ~AllowanceBack() { AnimationInfo::allowRunMaking(std::numeric_limits<long long>::max()); }
    } allowance_back;
    AnimationInfo::allowRunMaking(40 * 3);
    const size_t before = LayerRuns::bytesInUse();
    for (int draw = 0; draw < 30; ++draw) {
        SCOPED_TRACE(testing::Message() << "draw " << draw);
        const SDL_Rect* c = draw % 3 == 2 ? &clip : nullptr;
        SurfacePtr target = randomRGB565(random, 44, 50);
        SurfacePtr expected = make16(44, 50);
        SDL_BlitSurface(target.get(), nullptr, expected.get(), nullptr);
        plainBlendOnSurface(layer, expected.get(), 1, 1, c, 256);
        layer.blendOnSurface(target.get(), 1, 1, c, 256);
        ASSERT_TRUE(samePixels(target.get(), expected.get()));
        if (draw == 5) {
            // Three rows were allowed, and the draws since have found nothing more allowed.
            EXPECT_GT(LayerRuns::bytesInUse(), before);
            EXPECT_EQ(layer.runRowsMade(), 3);
            AnimationInfo::allowRunMaking(std::numeric_limits<long long>::max());
        }
    }
    EXPECT_EQ(layer.runRowsMade(), 48);
}
