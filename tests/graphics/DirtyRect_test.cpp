// Dirty-area bookkeeping: merging, cutting at the top-left, growth of the history.
#include <gtest/gtest.h>

#include <vector>

#include "graphics/DirtyRect.h"

namespace {

// SDL_Rect has no comparison of its own, so its fields are put into a vector, which can be
// compared and printed whole.
std::vector<int> box(const SDL_Rect& r)
{
    return {r.x, r.y, r.w, r.h};
}

TEST(DirtyRect, OverlappingRectanglesMerge)
{
    DirtyRect dirty;
    dirty.add({0, 0, 10, 10});
    dirty.add({5, 0, 10, 10});
    EXPECT_EQ(dirty.count, 1);
    // The area is that of the merged box, 15 * 10. Counting both rectangles would give 200, with
    // the overlap taken twice.
    EXPECT_EQ(dirty.area, 150);
    EXPECT_EQ(box(dirty.history[0]), (std::vector<int>{0, 0, 15, 10}));
    EXPECT_EQ(box(dirty.bounding_box), (std::vector<int>{0, 0, 15, 10}));
}

TEST(DirtyRect, FarApartRectanglesStaySeparate)
{
    DirtyRect dirty;
    dirty.add({0, 0, 10, 10});
    dirty.add({100, 100, 10, 10});
    EXPECT_EQ(dirty.count, 2);
    // The area sums the stored rectangles, not the bounding box, which spans 110 × 110 here.
    EXPECT_EQ(dirty.area, 200);
    EXPECT_EQ(box(dirty.bounding_box), (std::vector<int>{0, 0, 110, 110}));
}

TEST(DirtyRect, RectanglesAreCutAtTheTopLeftOnly)
{
    // A cut moves the corner to 0 and shortens the side: -20 + 30 leaves a width of 10. A
    // rectangle that ends left of 0 or has no width is dropped.
    const struct {
        SDL_Rect r;
        std::vector<int> stored;  // empty: ignored
    } cases[] = {
        {{-20, 5, 10, 4}, {}},
        {{-20, 5, 30, 4}, {0, 5, 10, 4}},
        {{3, -2, 4, 6}, {3, 0, 4, 4}},
        {{300, 200, 50, 60}, {300, 200, 50, 60}},  // no cut at the right and bottom
        {{1, 1, 0, 5}, {}},
    };
    for (const auto& c : cases) {
        DirtyRect dirty;
        dirty.add(c.r);
        if (c.stored.empty()) {
            EXPECT_EQ(dirty.count, 0);
            EXPECT_EQ(dirty.area, 0);
        } else {
            ASSERT_EQ(dirty.count, 1);
            EXPECT_EQ(box(dirty.history[0]), c.stored);
        }
    }
}

TEST(DirtyRect, HistoryGrowsByTenWhenFull)
{
    DirtyRect dirty;
    // The squares lie on a diagonal without touching, so none merge. The tenth fills the history
    // and already makes it grow to 20.
    for (int i = 0; i < 10; ++i)
        dirty.add({static_cast<Sint16>(i * 100), static_cast<Sint16>(i * 100), 5, 5});
    EXPECT_EQ(dirty.count, 10);
    EXPECT_EQ(dirty.capacity, 20);
    EXPECT_EQ(box(dirty.history[9]), (std::vector<int>{900, 900, 5, 5}));
}

TEST(DirtyRect, ClearFillAndCopies)
{
    DirtyRect dirty;
    dirty.add({0, 0, 10, 10});
    // The copy must own its history, since the original is cleared next.
    DirtyRect copy = dirty;
    dirty.clear();
    EXPECT_EQ(dirty.count, 0);
    EXPECT_EQ(dirty.area, 0);
    EXPECT_EQ(dirty.bounding_box.w, 0);
    EXPECT_EQ(copy.count, 1);
    EXPECT_EQ(box(copy.history[0]), (std::vector<int>{0, 0, 10, 10}));
    dirty.fill(320, 240);
    EXPECT_EQ(dirty.area, 320 * 240);
    EXPECT_EQ(box(dirty.bounding_box), (std::vector<int>{0, 0, 320, 240}));
    // An empty box adds nothing. Otherwise the corner (0, 0) would stretch the result to 4 × 6.
    EXPECT_EQ(box(DirtyRect::calcBoundingBox({0, 0, 0, 0}, {1, 2, 3, 4})), (std::vector<int>{1, 2, 3, 4}));
}

}  // namespace

namespace {

TEST(DirtyRectLines, GlyphsOfOneLineGrowOneRectangleAndANewLineStartsAnother)
{
    DirtyRect dirty;
    const int font = 0;
    // Glyph boxes of uneven heights side by side, which add alone keeps apart.
    const SDL_Rect first_line[] = {{10, 10, 12, 13}, {23, 12, 10, 11}, {34, 9, 12, 14}, {47, 14, 6, 6}};
    for (const SDL_Rect& glyph : first_line)
        dirty.addToLine(glyph, {&font, 8});
    ASSERT_EQ(dirty.count, 1);
    const SDL_Rect line = dirty.history[0];
    EXPECT_EQ(line.x, 10);
    EXPECT_EQ(line.y, 9);
    EXPECT_EQ(line.x + line.w, 53);
    EXPECT_EQ(line.y + line.h, 23);
    EXPECT_EQ(dirty.area, 43 * 14);

    dirty.addToLine({10, 40, 12, 13}, {&font, 38});
    dirty.addToLine({-4, 41, 12, 13}, {&font, 38});  // cut at the screen's edge like add
    ASSERT_EQ(dirty.count, 2);
    EXPECT_EQ(dirty.history[1].x, 0);
    EXPECT_EQ(dirty.history[1].w, 22);
    EXPECT_EQ(dirty.area, 43 * 14 + 22 * 14);
    EXPECT_EQ(dirty.bounding_box.y + dirty.bounding_box.h, 54);

    // A rectangle added in between by anyone else ends the line: the next glyph is weighed anew.
    dirty.clear();
    dirty.addToLine({10, 10, 12, 13}, {&font, 8});
    dirty.add({200, 200, 5, 5});
    dirty.addToLine({23, 12, 10, 11}, {&font, 8});
    EXPECT_EQ(dirty.count, 3);
}

}  // namespace
