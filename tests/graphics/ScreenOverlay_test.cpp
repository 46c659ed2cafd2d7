// The display overlay's picture box: what area a change reports, and the picture stretched over its
// box at the display's scale, in the window's own pixel format.
#include <gtest/gtest.h>

#include <cstring>

#include "graphics/ScreenOverlay.h"

namespace {

uint32_t rgbAt(SDL_Surface* s, int x, int y)
{
    Uint32 value = 0;
    std::memcpy(&value, static_cast<const uint8_t*>(s->pixels) + y * s->pitch + x * s->format->BytesPerPixel,
                s->format->BytesPerPixel);
    Uint8 r, g, b;
    SDL_GetRGB(value, s->format, &r, &g, &b);
    return static_cast<uint32_t>(r) << 16 | static_cast<uint32_t>(g) << 8 | b;
}

bool same(const SDL_Rect& a, const SDL_Rect& b)
{
    return a.x == b.x && a.y == b.y && a.w == b.w && a.h == b.h;
}

}  // namespace

TEST(ScreenOverlay, APictureBoxReportsWhatChangedAndIsDrawnStretched)
{
    ScreenOverlay overlay;
    const SaveThumbnail two = {2, 1, {255, 0, 0, 0, 0, 255}};  // red, blue
    const SDL_Rect box = {10, 20, 4, 2};
    EXPECT_TRUE(same(overlay.setPicture(ScreenOverlay::PREVIEW_PICTURE, two, box), box));
    EXPECT_TRUE(same(overlay.setPicture(ScreenOverlay::PREVIEW_PICTURE, two, box), SDL_Rect{0, 0, 0, 0}));

    Viewport view;
    view.scale = 2;
    view.picture = {40, 30};
    for (int bpp : {16, 32}) {
        SurfacePtr window(SDL_CreateRGBSurface(SDL_SWSURFACE, 80, 60, bpp, bpp == 16 ? 0xF800 : 0xFF0000,
                                               bpp == 16 ? 0x07E0 : 0xFF00, bpp == 16 ? 0x001F : 0xFF, 0));
        ASSERT_TRUE(window);
        SDL_FillRect(window.get(), nullptr, 0);
        overlay.drawOnto(window.get(), SDL_Rect{0, 0, 80, 60}, view);
        // The box covers window pixels 20..27 across and 40..43 down: red on the left, blue on the right.
        EXPECT_EQ(rgbAt(window.get(), 20, 40) & 0xF8F8F8, 0xF80000u) << bpp;
        EXPECT_EQ(rgbAt(window.get(), 23, 43) & 0xF8F8F8, 0xF80000u) << bpp;
        EXPECT_EQ(rgbAt(window.get(), 24, 40) & 0xF8F8F8, 0x0000F8u) << bpp;
        EXPECT_EQ(rgbAt(window.get(), 27, 43) & 0xF8F8F8, 0x0000F8u) << bpp;
        EXPECT_EQ(rgbAt(window.get(), 28, 40), 0u) << bpp;
        EXPECT_EQ(rgbAt(window.get(), 20, 44), 0u) << bpp;
    }

    // Taking it away reports its old area; a picture whose pixels do not match its size is none.
    EXPECT_TRUE(same(overlay.setPicture(ScreenOverlay::PREVIEW_PICTURE, {}, {}), box));
    EXPECT_TRUE(same(overlay.setPicture(ScreenOverlay::PREVIEW_PICTURE, SaveThumbnail{3, 3, {1, 2, 3}}, box),
                     SDL_Rect{0, 0, 0, 0}));
}
