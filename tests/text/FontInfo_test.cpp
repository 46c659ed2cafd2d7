// Text-area layout: cursor arithmetic in both writing directions, updated areas, shadow and
// ruby room, and the font cache shared by pixel size.
#include <gtest/gtest.h>

#include <SDL_ttf.h>

#include <vector>

#include "support/TestSupport.h"
#include "text/FontInfo.h"

namespace {

// Checks the layout arithmetic of FontInfo with worked pixel values, then the font cache behind
// openFont. Most tests start from textWindow(), change a few fields, call one or two methods and
// compare the cursor or a rectangle, which box() turns into a vector so that it can be compared
// and printed. Cursor positions count half-width units while grid counts full characters, so most
// expected values contain a factor of two. The cache is shared between FontInfo records, so the
// font tests use pixel sizes of their own or reset it.
std::vector<int> box(const SDL_Rect& r)
{
    return {r.x, r.y, r.w, r.h};
}

// A window at (21, 16) with 23 columns and 16 lines of 26-pixel characters; the line pitch of 28
// leaves two pixels between lines. One half-width unit is 13 pixels across and 14 down.
FontInfo textWindow(int mode = 0)
{
    FontInfo f;
    f.font_size = {26, 26};
    f.top_left = {21, 16};
    f.grid = {23, 16};
    f.pitch = {26, 28};
    f.setTateyokoMode(mode);
    return f;
}

TEST(FontInfo, ResetRestoresColoursAndFlags)
{
    FontInfo f;
    f.text_color = {1, 2, 3};
    f.shadow_on = false;
    f.ruby_on = true;
    f.tateyoko_mode = 1;
    f.reset();
    EXPECT_EQ(f.text_color, (ColorRGB{0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(f.select_off_color, (ColorRGB{0xAA, 0xAA, 0xAA}));
    EXPECT_EQ(f.no_file_color, (ColorRGB{0x55, 0x55, 0x99}));
    EXPECT_TRUE(f.shadow_on);
    EXPECT_TRUE(f.style_flag);
    EXPECT_TRUE(f.window_tinted);
    EXPECT_FALSE(f.ruby_on);
    EXPECT_EQ(f.tateyoko_mode, 0);
}

TEST(FontInfo, CursorPositionAddsOffsets)
{
    FontInfo f = textWindow();
    f.xy = {3, 2};
    f.line_offset = {5, 0};
    // 21 + 39 + 5 = 65 across; two half units down are one whole line of 28.
    EXPECT_EQ(f.x(), 21 + 3 * 26 / 2 + 5);
    EXPECT_EQ(f.y(), 16 + 28);
    // setXY takes full characters and stores half units, so 3 becomes 6; -1 or an omitted argument
    // leaves that coordinate as it was.
    f.setXY(-1, 3);
    EXPECT_EQ(f.xy, (FontInfo::Pair{3, 6}));
    f.setXY(4);
    EXPECT_EQ(f.xy, (FontInfo::Pair{8, 6}));
}

TEST(FontInfo, EndOfLineIsMeasuredInHalfWidthUnits)
{
    FontInfo f = textWindow();
    // 23 columns make 46 units. The margin is added to the cursor first: 44 + 2 reaches 46, 43 + 2
    // does not.
    const struct { int x, margin; bool end; } cases[] = {
        {45, 0, false},  // a full-width character may stand half outside
        {46, 0, true},
        {44, 2, true},   // a following full-width character would not fit
        {43, 2, false},
    };
    for (const auto& c : cases) {
        f.xy[0] = c.x;
        EXPECT_EQ(f.isEndOfLine(c.margin), c.end) << c.x << " + " << c.margin;
    }
    FontInfo v = textWindow(1);
    // In vertical mode the line runs down, so the 20 rows set its end, at unit 40.
    v.grid = {10, 20};
    v.xy[1] = 40;
    EXPECT_TRUE(v.isEndOfLine());
    EXPECT_FALSE(v.isLineEmpty());
}

TEST(FontInfo, LinesRunDownOrFromRightToLeft)
{
    FontInfo h = textWindow();
    h.xy = {10, 4};
    h.line_offset = {3, 3};
    h.newLine();
    EXPECT_EQ(h.xy, (FontInfo::Pair{0, 6}));
    EXPECT_EQ(h.line_offset, (FontInfo::Pair{0, 0}));
    // Six units down are three lines used of 16.
    EXPECT_EQ(h.getRemainingLine(), 16 - 3);

    FontInfo v = textWindow(1);
    v.grid = {10, 20};
    v.clear();
    // Vertical text begins in the rightmost of ten columns, (10 - 1) * 2 = 18, and each new line
    // moves two units left. After nine of them the cursor is in column 0 with one line left.
    EXPECT_EQ(v.xy, (FontInfo::Pair{18, 0}));
    EXPECT_EQ(v.getRemainingLine(), 10);
    for (int i = 0; i < 9; ++i)
        v.newLine();
    EXPECT_EQ(v.getRemainingLine(), 1);
    EXPECT_EQ(v.xy, (FontInfo::Pair{0, 0}));

    FontInfo empty = textWindow(1);
    // Without any column there is no rightmost one, so x keeps its 7 and only y is reset.
    empty.grid = {0, 20};
    empty.xy = {7, 5};
    empty.clear();
    EXPECT_EQ(empty.xy, (FontInfo::Pair{7, 0}));
}

TEST(FontInfo, SetLineAreaMakesOneLine)
{
    FontInfo h = textWindow();
    h.setLineArea(7);
    EXPECT_EQ(h.grid, (FontInfo::Pair{7, 1}));
    FontInfo v = textWindow(1);
    v.setLineArea(7);
    EXPECT_EQ(v.grid, (FontInfo::Pair{1, 7}));
}

TEST(FontInfo, UpdatedAreaCoversTheTextDrawn)
{
    FontInfo f = textWindow();
    f.xy = {6, 0};
    // From unit 2 to 6 is 52 pixels, and the area includes one more full character: 78 in all.
    EXPECT_EQ(box(f.calcUpdatedArea({2, 0}, 1, 1)), (std::vector<int>{21 + 26, 16, 6 * 13, 28}));
    f.xy = {4, 4};  // two lines further: the full width
    EXPECT_EQ(box(f.calcUpdatedArea({2, 0}, 1, 1)), (std::vector<int>{21, 16, 26 * 23, 6 * 14}));
    // At a screen ratio of 1/2 each value is halved, with 21 rounded down to 10.
    EXPECT_EQ(box(f.calcUpdatedArea({2, 0}, 1, 2)), (std::vector<int>{10, 8, 26 * 23 / 2, 6 * 14 / 2}));

    // Measuring three columns of vertical text; a later clear starts on the rightmost of them.
    FontInfo v = textWindow(1);
    v.grid = {10, 20};
    v.clear();
    const FontInfo::Pair start = v.xy;
    v.advanceCharInHankaku(4);
    v.newLine();
    v.newLine();
    v.advanceCharInHankaku(2);
    const SDL_Rect r = v.calcUpdatedArea(start, 1, 1);
    // The cursor went from unit 18 to 14, so the area starts at 14 and is 18 - 14 + 2 = 6 units
    // wide. Its height is the full column of 20 characters.
    EXPECT_EQ(box(r), (std::vector<int>{21 + 14 * 13, 16, 6 * 13, 28 * 20}));
    EXPECT_EQ(v.grid[0], 3);
    v.clear();
    EXPECT_EQ(v.xy[0], 4);
}

TEST(FontInfo, ShadeAreaGrowsTowardsTheShadow)
{
    FontInfo f;
    SDL_Rect r{10, 10, 20, 20};
    f.addShadeArea(r, {-1, 2});
    // A negative offset moves the left edge and widens the box; a positive one only extends the
    // far side.
    EXPECT_EQ(box(r), (std::vector<int>{9, 10, 21, 22}));
    f.shadow_on = false;
    f.addShadeArea(r, {5, 5});
    EXPECT_EQ(box(r), (std::vector<int>{9, 10, 21, 22}));
}

TEST(FontInfo, RubyRoomAndRubyLayout)
{
    FontInfo body = textWindow();
    body.setRubyOnFlag(true);
    // The ruby room is the pitch minus the font height, 28 - 26.
    EXPECT_EQ(body.ruby_offset, (FontInfo::Pair{0, 2}));
    FontInfo vertical = textWindow(1);
    vertical.setRubyOnFlag(true);
    EXPECT_EQ(vertical.ruby_offset, (FontInfo::Pair{0, 0}));  // 26 - 26

    const struct {
        // Body characters are 26 pixels wide and ruby 13. Four ruby over one body character: 52 -
        // 26 = 26 too wide, so the body moves by half, 13. Two over three: 78 - 26 = 52 spare, 26
        // for each, giving a pitch of 39 and a start 13 further right. With no ruby characters
        // there is nothing to share out and the pitch stays 13.
        int body_count, ruby_count, shift, body_offset, top_left_x, pitch_x;
    } cases[] = {
        {1, 4, 13, 13, 21, 13},       // wider ruby: the body moves to be centred under it
        {3, 2, 0, 0, 21 + 13, 39},    // narrower ruby spreads over the body
        {3, 0, 0, 0, 21, 13},
    };
    for (const auto& c : cases) {
        FontInfo b = textWindow();
        FontInfo ruby = b;
        ruby.font_size = {13, 13};
        const int shift = ruby.initRuby(b, c.body_count, c.ruby_count);
        EXPECT_EQ(shift, c.shift);
        EXPECT_EQ(b.line_offset[0], c.body_offset);
        EXPECT_EQ(ruby.top_left, (FontInfo::Pair{c.top_left_x, 16 - 13}));
        EXPECT_EQ(ruby.pitch, (FontInfo::Pair{c.pitch_x, 13}));
        EXPECT_EQ(ruby.grid, (FontInfo::Pair{c.ruby_count, 1}));
        EXPECT_EQ(ruby.xy, (FontInfo::Pair{0, 0}));
    }
}

TEST(FontInfo, FontsAreSharedBySmallerSide)
{
    ASSERT_EQ(TTF_WasInit() || TTF_Init() == 0, true);
    FontInfo a, b;
    // The smaller side is 57 in both records, so they ask for the same cache entry.
    a.font_size = {57, 57};
    b.font_size = {57, 61};
    TTF_Font* font = a.openFont(encodingFontPath().c_str(), 1, 1);
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(b.openFont("/no/such/font.ttf", 1, 1), font);  // the path counts only the first time
    EXPECT_EQ(b.font_handle, font);

    FontInfo missing;
    missing.font_size = {59, 59};
    EXPECT_EQ(missing.openFont("/no/such/font.ttf", 1, 1), nullptr);
    EXPECT_EQ(missing.openFont(encodingFontPath().c_str(), 1, 1), nullptr);  // not tried again
}

TEST(FontInfo, AResetCacheOpensEachSizeAgainWithTheNextPathAndRatio)
{
    ASSERT_EQ(TTF_WasInit() || TTF_Init() == 0, true);
    FontInfo full, half, missing;
    full.font_size = half.font_size = missing.font_size = {63, 63};
    EXPECT_EQ(missing.openFont("/no/such/font.ttf", 1, 1), nullptr);
    resetFontCache();
    ASSERT_NE(full.openFont(encodingFontPath().c_str(), 1, 1), nullptr);
    const int full_height = TTF_FontHeight(full.font_handle);
    resetFontCache();
    ASSERT_NE(half.openFont(encodingFontPath().c_str(), 1, 2), nullptr);
    // Font heights are rounded and need not halve exactly, so anything below three quarters shows
    // that the new ratio was applied.
    EXPECT_LT(TTF_FontHeight(half.font_handle), full_height * 3 / 4);
    EXPECT_EQ(TTF_FontHeight(full.font_handle), full_height);  // an earlier record's font stays open
    resetFontCache();
}

}  // namespace
