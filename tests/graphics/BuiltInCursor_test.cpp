// The built-in click-wait cursor of a game without cursor images: a mark after the text that
// blinks, saved as the missing cursor always was, and kept when a save is loaded.
#include <gtest/gtest.h>

#include "engine/SystemMenuTestSupport.h"

namespace {

// Opaque pixels of the cursor's current cell.
int opaqueInCell(const AnimationInfo& cursor)
{
    if (!cursor.image)
        return 0;
    const int w = cursor.image->w / cursor.cell_count, x0 = cursor.cell_index * w;
    int n = 0;
    for (int y = 0; y < cursor.image->h; ++y)
        for (int x = x0; x < x0 + w; ++x)
            n += cursor.alpha_plane[static_cast<size_t>(y) * cursor.image->w + x] != 0;
    return n;
}

}  // namespace

TEST(BuiltInCursor, AGameWithoutCursorImagesGetsABlinkingMarkAfterItsText)
{
    EngineHarness h("*define\ngame\n*start\n" + wide(0) + wide(1) + "@\nwait 1000000\n");
    ASSERT_TRUE(h.ready());
    h.start();
    ASSERT_TRUE(runToClickWait(h));
    TovraneLabel& e = h.engine();
    const AnimationInfo& cursor = e.cursor_layers[0];
    ASSERT_TRUE(cursor.image);
    EXPECT_TRUE(cursor.shown);
    EXPECT_FALSE(cursor.image_name) << "saved as a missing cursor is";
    EXPECT_FALSE(cursor.absolute_position) << "placed after the text";

    // Over a second it shows the mark and nothing, in turn.
    bool seen_mark = false, seen_gap = false;
    h.runUntil([&] {
        (opaqueInCell(cursor) > 0 ? seen_mark : seen_gap) = true;
        return seen_mark && seen_gap;
    }, 2000);
    EXPECT_TRUE(seen_mark);
    EXPECT_TRUE(seen_gap);
}

TEST(BuiltInCursor, ALoadedSaveKeepsIt)
{
    EngineHarness h("*define\ngame\n*start\n" + wide(0) + "@\nwait 1000000\n");
    ASSERT_TRUE(h.ready());
    h.start();
    ASSERT_TRUE(runToClickWait(h));
    TovraneLabel& e = h.engine();
    ASSERT_EQ(e.saveSaveFile(1), 0);
    ASSERT_EQ(e.loadSaveFile(1), 0);
    EXPECT_TRUE(e.cursor_layers[0].image);
    EXPECT_TRUE(e.cursor_layers[1].image);
}
