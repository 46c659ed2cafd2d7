// The lookback: paging through the text ring with the wheel, the l key and the arrows, its colour,
// the arrow images and sprites, and the history that lookbackflush forgets.
#include <gtest/gtest.h>

#include "engine/SystemMenuTestSupport.h"
#include "graphics/ImageFiles.h"
#include "graphics/SurfaceFixtures.h"

namespace {

// Three pages: two page waits, then a click wait on the third; %2 is set after it.
std::string threePages(const std::string& before = "", const std::string& between = "")
{
    return before + wide(0) + wide(1) + "\\\n" + wide(2) + wide(3) + "\\\n" + between + wide(0) + wide(2) +
           "@\nmov %2,1\n";
}

int pageIndex(TovraneLabel& e, const TextBuffer* page)
{
    return static_cast<int>(page - e.text_pages.data());
}

void wheel(EngineHarness& h, Uint8 button)
{
    h.push(mouseButtonEvent(SDL_MOUSEBUTTONUP, button, 1, 1));
}

// Whether the text window layer holds nearly opaque glyph pixels of that colour (small glyphs
// have few fully covered pixels).
bool textHasColour(TovraneLabel& e, bool (*is)(int r, int g, int b))
{
    const AnimationInfo& layer = e.text_window_layer;
    SDL_Surface* s = layer.image.get();
    for (int y = 0; y < s->h; ++y)
        for (int x = 0; x < s->w; ++x) {
            if (layer.alpha_plane[static_cast<size_t>(y * s->w + x)] < 200)
                continue;
            const uint16_t p = px16(s, x, y);
            if (is((p >> 11) << 3, ((p >> 5) & 0x3F) << 2, (p & 0x1F) << 3))
                return true;
        }
    return false;
}

bool yellow(int r, int g, int b) { return r > 150 && g > 150 && b < 80; }
bool white(int r, int g, int b) { return r > 150 && g > 150 && b > 150; }

}  // namespace

TEST(Lookback, PagesBackAndForthAndEndsPastTheNewestPage)
{
    EngineHarness h(buttonGame(threePages()));
    ASSERT_TRUE(h.ready());
    TovraneLabel& e = h.engine();
    h.start();
    ASSERT_TRUE(runToThirdPage(h));
    ASSERT_EQ(pageIndex(e, e.lookback_page), 2);
    EXPECT_TRUE(textHasColour(e, white));

    h.push(keyEvent(SDL_KEYUP, SDLK_l));
    ASSERT_TRUE(h.runUntil([&] { return inSystemScreen(e, 5); }));
    EXPECT_EQ(pageIndex(e, e.current_text_page), 1);
    // The page is shown in the lookback colour, yellow by default.
    EXPECT_TRUE(textHasColour(e, yellow));
    EXPECT_FALSE(textHasColour(e, white));

    wheel(h, SDL_BUTTON_WHEELUP);
    ASSERT_TRUE(h.runUntil([&] { return pageIndex(e, e.current_text_page) == 0; }));
    // The oldest page: the wheel goes no further back.
    wheel(h, SDL_BUTTON_WHEELUP);
    h.runFor(100);
    EXPECT_TRUE(inSystemScreen(e, 5));
    EXPECT_EQ(pageIndex(e, e.current_text_page), 0);

    wheel(h, SDL_BUTTON_WHEELDOWN);
    ASSERT_TRUE(h.runUntil([&] { return pageIndex(e, e.current_text_page) == 1; }));
    EXPECT_TRUE(inSystemScreen(e, 5));
    // The newest kept page: one more ends the lookback, back on the page being written.
    wheel(h, SDL_BUTTON_WHEELDOWN);
    ASSERT_TRUE(h.runUntil([&] { return inTextClickWait(e); }));
    EXPECT_EQ(e.current_text_page, e.lookback_page);
    EXPECT_TRUE(textHasColour(e, white));
    EXPECT_FALSE(textHasColour(e, yellow));
    EXPECT_EQ(countButtons(e), 0);
    h.push(mouseButtonEvent(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT));
    EXPECT_TRUE(h.runUntil([&] { return h.var(2) == 1; }));
}

TEST(Lookback, ArrowImagesSitAtTheWindowsCornersAndStepThePages)
{
    EngineHarness h(buttonGame(threePages("lookbackbutton \":c;uon.bmp\",\":c;uoff.bmp\",\":c;don.bmp\",\":c;doff.bmp\"\n")));
    ASSERT_TRUE(h.ready());
    // Halved on loading: 20 x 10 and 30 x 12 screen pixels.
    writeFlatBMP(h, "uon.bmp", 40, 20, 0xFF0000);
    writeFlatBMP(h, "uoff.bmp", 40, 20, 0x0000FF);
    writeFlatBMP(h, "don.bmp", 60, 24, 0xFF0000);
    writeFlatBMP(h, "doff.bmp", 60, 24, 0x00FF00);
    TovraneLabel& e = h.engine();
    h.start();
    ASSERT_TRUE(runToThirdPage(h));
    const SDL_Rect window = e.sentence_window_layer.area_rect;

    // The middle third: neither arrow. The warp also moves the pointer SDL reports.
    SDL_WarpMouse(160, 120);
    h.drain();
    wheel(h, SDL_BUTTON_WHEELUP);
    ASSERT_TRUE(h.runUntil([&] { return inSystemScreen(e, 5); }));
    // On the middle page: an up arrow only, since the next page is the one being written.
    ASSERT_EQ(countButtons(e), 1);
    ButtonLink* up = findButton(e, 1);
    ASSERT_TRUE(up);
    EXPECT_EQ(up->button_type, BTN_LOOKBACK);
    EXPECT_EQ(up->select_rect.y, window.y);
    EXPECT_EQ(up->select_rect.h, window.h / 3);
    EXPECT_EQ(up->image_rect.x, window.x + window.w - 20);
    EXPECT_EQ(up->image_rect.y, window.y);
    EXPECT_EQ(up->image_rect.w, 20);
    EXPECT_EQ(dominant(px16(e.accumulation_surface.get(), up->image_rect.x + 2, 2)), 'b');  // the off image

    ASSERT_TRUE(clickButton(h, 1));
    ASSERT_TRUE(h.runUntil([&] { return pageIndex(e, e.current_text_page) == 0; }));
    ASSERT_EQ(countButtons(e), 1);
    ButtonLink* down = findButton(e, 2);
    ASSERT_TRUE(down);
    EXPECT_EQ(down->select_rect.y, window.y + 2 * window.h / 3);
    EXPECT_EQ(down->image_rect.x, window.x + window.w - 30);
    EXPECT_EQ(down->image_rect.y, window.y + window.h - 12);
    EXPECT_EQ(down->image_rect.h, 12);

    ASSERT_TRUE(clickButton(h, 2));
    ASSERT_TRUE(h.runUntil([&] { return pageIndex(e, e.current_text_page) == 1; }));
    rightClick(h);
    ASSERT_TRUE(h.runUntil([&] { return inTextClickWait(e); }));
    EXPECT_EQ(e.current_text_page, e.lookback_page);
}

TEST(Lookback, SpritesServeAsArrowsAndAreHiddenAfterwards)
{
    EngineHarness h(buttonGame(threePages("lsph 5,\"up.bmp\",600,0\nlsph 6,\"down.bmp\",600,440\n"),
                               "lookbacksp 5,6\n"));
    ASSERT_TRUE(h.ready());
    writeFlatBMP(h, "up.bmp", 20, 20, 0xFF0000);
    writeFlatBMP(h, "down.bmp", 20, 20, 0x00FF00);
    TovraneLabel& e = h.engine();
    h.start();
    ASSERT_TRUE(runToThirdPage(h));
    ASSERT_FALSE(e.sprite_layers[5].shown);

    h.push(keyEvent(SDL_KEYUP, SDLK_l));
    ASSERT_TRUE(h.runUntil([&] { return inSystemScreen(e, 5); }));
    ButtonLink* up = findButton(e, 1);
    ASSERT_TRUE(up);
    EXPECT_EQ(up->button_type, BTN_SPRITE);
    EXPECT_EQ(up->sprite_no, 5);
    EXPECT_EQ(up->image_rect.x, e.sprite_layers[5].area_rect.x);
    EXPECT_TRUE(e.sprite_layers[5].shown);
    EXPECT_FALSE(e.sprite_layers[6].shown);

    wheel(h, SDL_BUTTON_WHEELUP);
    ASSERT_TRUE(h.runUntil([&] { return pageIndex(e, e.current_text_page) == 0; }));
    EXPECT_FALSE(e.sprite_layers[5].shown);
    EXPECT_TRUE(e.sprite_layers[6].shown);

    rightClick(h);
    ASSERT_TRUE(h.runUntil([&] { return inTextClickWait(e); }));
    EXPECT_FALSE(e.sprite_layers[5].shown);
    EXPECT_FALSE(e.sprite_layers[6].shown);
}

TEST(Lookback, NothingToLookBackAtClosesAtOnce)
{
    struct Case {
        const char* name;
        std::string body;
        bool flushed;
    };
    const Case cases[] = {
        {"only the current page", wide(0) + wide(1) + "@\nmov %2,1\n", false},
        {"after lookbackflush", threePages("", "lookbackflush\n"), true},
    };
    for (const Case& c : cases) {
        EngineHarness h(buttonGame(c.body));
        ASSERT_TRUE(h.ready()) << c.name;
        TovraneLabel& e = h.engine();
        h.start();
        if (c.flushed)
            ASSERT_TRUE(runToThirdPage(h)) << c.name;
        else
            ASSERT_TRUE(runToClickWait(h)) << c.name;
        TextBuffer* page = e.current_text_page;
        if (c.flushed) {
            EXPECT_EQ(e.oldest_text_page, page) << c.name;
            for (const TextBuffer& other : e.text_pages)
                if (&other != page)
                    EXPECT_EQ(other.length, 0) << c.name;
        }
        h.push(keyEvent(SDL_KEYUP, SDLK_l));
        h.runFor(150);
        EXPECT_TRUE(inTextClickWait(e)) << c.name;
        EXPECT_EQ(e.system_call_request, 0) << c.name;
        EXPECT_EQ(e.current_text_page, page) << c.name;
        EXPECT_GT(page->length, 0) << c.name;
        h.push(mouseButtonEvent(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT));
        EXPECT_TRUE(h.runUntil([&] { return h.var(2) == 1; })) << c.name;
    }
}

TEST(Lookback, TheRingKeepsOnlyItsPages)
{
    // With three pages kept, five written: the lookback reaches back two pages and stops there.
    std::string body;
    for (int i = 0; i < 4; ++i)
        body += wide(i) + "\\\n";
    body += wide(0) + "@\nmov %2,1\n";
    EngineHarness h(buttonGame(body, "maxkaisoupage 3\n"));
    ASSERT_TRUE(h.ready());
    TovraneLabel& e = h.engine();
    h.start();
    for (int page = 0; page < 4; ++page) {
        ASSERT_TRUE(h.runUntil([&] { return e.clickstr_state == 2 && (e.wait_flags & EV_INPUT) == EV_INPUT; }));
        h.push(mouseButtonEvent(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT));
        ASSERT_TRUE(h.runUntil([&] { return e.clickstr_state != 2; }));
    }
    ASSERT_TRUE(runToClickWait(h));
    int steps = 0;
    h.push(keyEvent(SDL_KEYUP, SDLK_l));
    ASSERT_TRUE(h.runUntil([&] { return inSystemScreen(e, 5); }));
    for (; steps < 5 && e.current_text_page != e.oldest_text_page; ++steps) {
        TextBuffer* before = e.current_text_page;
        wheel(h, SDL_BUTTON_WHEELUP);
        ASSERT_TRUE(h.runUntil([&] { return e.current_text_page != before; }));
    }
    EXPECT_EQ(steps, 1);  // two pages back in all: the l key, then one wheel step
    EXPECT_EQ(e.current_text_page->next->next, e.lookback_page);
}
