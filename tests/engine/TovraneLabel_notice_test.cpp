// Notices over the shown picture: in the window for a second, never in the composed picture.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "support/EngineHarness.h"

namespace {

const char* const WAITING_GAME = "*define\ngame\n*start\nbg white,1\nwait 1000000\n";

// A pixel as 0xRRGGBB (top bits), read in the surface's own format.
uint32_t rgbAt(SDL_Surface* s, int x, int y)
{
    const uint8_t* p = static_cast<const uint8_t*>(s->pixels) + y * s->pitch + x * s->format->BytesPerPixel;
    Uint32 value = 0;
    std::memcpy(&value, p, s->format->BytesPerPixel);
    Uint8 r, g, b;
    SDL_GetRGB(value, s->format, &r, &g, &b);
    return (r & 0xF8u) << 16 | (g & 0xFCu) << 8 | (b & 0xF8u);
}

std::vector<uint32_t> pictureOf(SDL_Surface* s)
{
    std::vector<uint32_t> pixels;
    for (int y = 0; y < s->h; ++y)
        for (int x = 0; x < s->w; ++x)
            pixels.push_back(rgbAt(s, x, y));
    return pixels;
}

// Window pixels inside the picture area `rect` whose block differs from the picture.
int windowPixelsDifferingFromPicture(TovraneLabel& e, const SDL_Rect& rect)
{
    SDL_Surface* window = SDL_GetVideoSurface();
    const Viewport& view = e.display.viewport();
    int differing = 0;
    for (int y = rect.y; y < rect.y + rect.h; ++y)
        for (int x = rect.x; x < rect.x + rect.w; ++x)
            differing += rgbAt(window, view.x + x * view.scale, view.y + y * view.scale) != rgbAt(e.screen_surface, x, y);
    return differing;
}

const SDL_Rect WHOLE_PICTURE{0, 0, 320, 240};

}  // namespace

TEST(Notice, ShowsInTheWindowOnlyAndEndsAfterItsSecond)
{
    EngineHarness h(WAITING_GAME);
    ASSERT_TRUE(h.ready());
    h.start();
    h.runFor(200);
    const std::vector<uint32_t> picture = pictureOf(h.engine().screen_surface);

    h.engine().showNotice("Saved");
    const SDL_Rect box = h.engine().display.overlay.area(ScreenOverlay::NOTICE);
    ASSERT_GT(box.w, 10);
    EXPECT_GT(windowPixelsDifferingFromPicture(h.engine(), box), box.w * box.h / 2);
    EXPECT_EQ(pictureOf(h.engine().screen_surface), picture);
    EXPECT_EQ(pictureOf(h.engine().accumulation_surface.get()), pictureOf(h.engine().screen_surface));

    EXPECT_TRUE(h.runUntil([&] { return h.engine().display.overlay.text(ScreenOverlay::NOTICE).empty(); }, 3000));
    EXPECT_EQ(windowPixelsDifferingFromPicture(h.engine(), WHOLE_PICTURE), 0);
}

TEST(Notice, AnotherNoticeReplacesTheFirstAndStartsANewSecond)
{
    EngineHarness h(WAITING_GAME);
    ASSERT_TRUE(h.ready());
    h.start();
    h.runFor(100);
    h.engine().showNotice("A much longer first notice");
    const SDL_Rect first = h.engine().display.overlay.area(ScreenOverlay::NOTICE);
    h.runFor(700);
    h.engine().showNotice("Short");
    const SDL_Rect second = h.engine().display.overlay.area(ScreenOverlay::NOTICE);
    EXPECT_LT(second.w, first.w);
    // What the longer box covered beyond the shorter one shows the picture again.
    const SDL_Rect uncovered{static_cast<Sint16>(second.x + second.w), first.y,
                             static_cast<Uint16>(first.w - second.w), first.h};
    EXPECT_EQ(windowPixelsDifferingFromPicture(h.engine(), uncovered), 0);
    h.runFor(600);
    EXPECT_EQ(h.engine().display.overlay.text(ScreenOverlay::NOTICE), "Short");
}

TEST(StateMark, ShowsTheModeInTheWindowWhileItIsOnAndTheSpeedKeysShowTheirValue)
{
    EngineHarness h("*define\ngame\n*start\nbg white,1\n*idle\nwait 50\ngoto *idle\n");
    ASSERT_TRUE(h.ready());
    h.start();
    h.runFor(100);
    TovraneLabel& e = h.engine();
    e.skip_mode = true;
    h.runFor(100);
    EXPECT_EQ(e.display.overlay.text(ScreenOverlay::MARK), "Skip");
    const SDL_Rect mark = e.display.overlay.area(ScreenOverlay::MARK);
    EXPECT_GT(mark.x, 320 / 2) << "in the top right corner";
    EXPECT_GT(windowPixelsDifferingFromPicture(e, mark), 0);

    e.skip_mode = false;
    e.automode = true;
    h.runFor(100);
    EXPECT_EQ(e.display.overlay.text(ScreenOverlay::MARK), "Auto");
    e.automode = false;
    h.runFor(100);
    EXPECT_EQ(e.display.overlay.text(ScreenOverlay::MARK), "");
    EXPECT_EQ(windowPixelsDifferingFromPicture(e, WHOLE_PICTURE), 0);
}

TEST(StateMark, TheSpeedKeysShowTheSpeedAndItsDelay)
{
    EngineHarness h(std::string("*define\ngame\n*start\nbg white,1\n") + "mov %0,1\nwait 100000\n");
    ASSERT_TRUE(h.ready());
    h.start();
    h.runFor(100);
    TovraneLabel& e = h.engine();
    // The speed keys act while the text waits.
    e.wait_flags = EV_INPUT | EV_TEXTBTN;
    h.push(keyEvent(SDL_KEYUP, SDLK_3));
    h.drain();
    EXPECT_EQ(e.display.overlay.text(ScreenOverlay::NOTICE), "Text speed: fast (10 ms a character)");
    h.push(keyEvent(SDL_KEYUP, SDLK_1));
    h.drain();
    EXPECT_EQ(e.display.overlay.text(ScreenOverlay::NOTICE), "Text speed: slow (40 ms a character)");
}
