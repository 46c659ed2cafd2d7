// The window scale chosen for a desktop, the full-screen placement, and the mapping of pointer
// positions and rectangles between the window and the picture.
#include <gtest/gtest.h>

#include "platform/DisplayGeometry.h"

TEST(DisplayGeometry, DefaultScaleIsTheLargestUpToEightThatFitsNineTenthsOfTheDesktop)
{
    struct Case {
        Size picture, desktop;
        int scale;
    };
    const Case cases[] = {
        {{320, 240}, {1920, 1080}, 4},  // 1280 x 960 inside 1728 x 972
        {{640, 480}, {1920, 1080}, 2},  // the same window
        {{800, 600}, {1920, 1080}, 1},
        {{400, 300}, {1920, 1080}, 3},
        {{320, 240}, {1024, 768}, 2},
        {{320, 240}, {3840, 2160}, 8},  // 2560 x 1920
        {{160, 120}, {3840, 2160}, 8},  // never more than eight unasked
        {{640, 480}, {640, 480}, 1},    // at least one, even when nothing fits
        {{320, 240}, {0, 0}, 1},        // the desktop's size is unknown
    };
    for (const Case& c : cases)
        EXPECT_EQ(defaultWindowScale(c.picture, c.desktop), c.scale)
            << c.picture.w << "x" << c.picture.h << " on " << c.desktop.w << "x" << c.desktop.h;
}

TEST(DisplayGeometry, AFullScreenOrResizedWindowTakesTheLargestWholeScaleAndCentresThePicture)
{
    struct Case {
        Size picture, screen;
        int scale, x, y;
    };
    const Case cases[] = {
        {{320, 240}, {1920, 1080}, 4, 320, 60},
        {{640, 480}, {1920, 1080}, 2, 320, 60},
        {{800, 600}, {1920, 1080}, 1, 560, 240},
        {{320, 240}, {320, 240}, 1, 0, 0},
        {{320, 240}, {3840, 2160}, 9, 480, 0},
        {{320, 240}, {1000, 800}, 3, 20, 40},  // a window dragged larger
        {{640, 480}, {500, 400}, 1, 0, 0},     // smaller than the picture: cut at right and bottom
        {{640, 480}, {500, 700}, 1, 0, 110},   // cut where it is too narrow, centred where it fits
        {{640, 480}, {700, 300}, 1, 30, 0},
    };
    for (const Case& c : cases) {
        const Viewport view = fittedViewport(c.picture, c.screen);
        EXPECT_EQ(view.scale, c.scale) << c.picture.w << " on " << c.screen.w;
        EXPECT_EQ(view.x, c.x) << c.picture.w << " on " << c.screen.w;
        EXPECT_EQ(view.y, c.y) << c.picture.w << " on " << c.screen.w;
    }
}

TEST(DisplayGeometry, PointerPositionsMapToPicturePixelsClampedToThePicture)
{
    const Viewport window = windowViewport({320, 240}, 3);
    const Viewport full = fittedViewport({320, 240}, {1920, 1080});  // k 4 at (320, 60)
    struct Case {
        const Viewport& view;
        int wx, wy, px, py;
    };
    const Case cases[] = {
        {window, 0, 0, 0, 0},
        {window, 2, 5, 0, 1},
        {window, 959, 719, 319, 239},
        {window, 1000, 800, 319, 239},
        {full, 0, 0, 0, 0},          // the left and top borders
        {full, 319, 59, 0, 0},
        {full, 323, 63, 0, 0},
        {full, 324, 64, 1, 1},
        {full, 320 + 4 * 10 + 3, 60 + 4 * 20, 10, 20},
        {full, 1599, 1019, 319, 239},
        {full, 1919, 1079, 319, 239},  // the right and bottom borders
    };
    for (const Case& c : cases) {
        int x = c.wx, y = c.wy;
        c.view.toPicture(x, y);
        EXPECT_EQ(x, c.px) << c.wx << "," << c.wy << " at scale " << c.view.scale;
        EXPECT_EQ(y, c.py) << c.wx << "," << c.wy << " at scale " << c.view.scale;
    }
}

TEST(DisplayGeometry, PicturePositionsMapForwardAndBackToThemselves)
{
    for (const Viewport& view : {windowViewport({320, 240}, 3), fittedViewport({640, 480}, {1920, 1080})}) {
        for (int px : {0, 1, 17, view.picture.w - 1}) {
            int x = px, y = view.picture.h - 1 - px % view.picture.h;
            const int py = y;
            view.toWindow(x, y);
            view.toPicture(x, y);
            EXPECT_EQ(x, px);
            EXPECT_EQ(y, py);
        }
    }
    // Positions outside the picture stay on it when warped.
    const Viewport view = windowViewport({320, 240}, 2);
    int x = 1000, y = -5;
    view.toWindow(x, y);
    EXPECT_EQ(x, 319 * 2);
    EXPECT_EQ(y, 0);
}

TEST(DisplayGeometry, PictureRectanglesScaleToTheWindowClippedToThePicture)
{
    const Viewport full = fittedViewport({320, 240}, {1920, 1080});
    struct Case {
        Viewport view;
        SDL_Rect rect, expected;
    };
    const Case cases[] = {
        {windowViewport({320, 240}, 3), {10, 20, 5, 6}, {30, 60, 15, 18}},
        {windowViewport({320, 240}, 3), {310, 230, 20, 20}, {930, 690, 30, 30}},
        {windowViewport({320, 240}, 3), {-4, -4, 8, 8}, {0, 0, 12, 12}},
        {windowViewport({320, 240}, 3), {320, 0, 5, 5}, {960, 0, 0, 15}},  // empty: nothing to show
        {full, {0, 0, 320, 240}, {320, 60, 1280, 960}},
    };
    for (const Case& c : cases) {
        const SDL_Rect r = c.view.toWindow(c.rect);
        EXPECT_EQ(r.x, c.expected.x);
        EXPECT_EQ(r.y, c.expected.y);
        EXPECT_EQ(r.w, c.expected.w);
        EXPECT_EQ(r.h, c.expected.h);
    }
}
