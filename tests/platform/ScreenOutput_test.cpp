// The picture on its screen, in-process: at a window scale the window shows every picture pixel
// as a block after effects, the right-click menu and the lookback; an effect is presented at most
// 60 times a second; a resized window centres the picture; with the game's own size the picture,
// the menus, the lookback and the mosaic follow it, and saves load in either size.
#include <gtest/gtest.h>

#include <filesystem>

#include "engine/SystemMenuTestSupport.h"
#include "graphics/ImageFiles.h"
#include "graphics/SurfaceFixtures.h"
#include "platform/PictureFixtures.h"

namespace {

// Window pixels that differ from the picture pixel they show at scale k with its corner at
// (left, top); those beside the picture must be black.
int windowPixelsNotShowing(SDL_Surface* picture, int k, int left, int top)
{
    SDL_Surface* window = SDL_GetVideoSurface();
    int differing = 0;
    for (int y = 0; y < window->h; ++y)
        for (int x = 0; x < window->w; ++x) {
            const int px = (x - left) / k, py = (y - top) / k;
            const bool inside = x >= left && y >= top && px < picture->w && py < picture->h;
            differing += px16(window, x, y) != (inside ? px16(picture, px, py) : 0);
        }
    return differing;
}

int windowPixelsNotShowingThePicture(TovraneLabel& e, int k, int left, int top)
{
    return windowPixelsNotShowing(e.screen_surface, k, left, top);
}

// Pixels of `picture` (the shown one when none) whose block in the window differs from them; -1
// when the window has the wrong size.
int blocksDifferingFromPicture(TovraneLabel& e, SDL_Surface* picture = nullptr)
{
    SDL_Surface* window = SDL_GetVideoSurface();
    picture = picture ? picture : e.screen_surface;
    const int k = e.display.scale();
    if (!window || !picture || window->w != picture->w * k || window->h != picture->h * k)
        return -1;
    return windowPixelsNotShowing(picture, k, 0, 0);
}

const std::string RMENU = "rmenu \"Skip\",skip,\"Reset\",reset,\"Automode\",automode\n";

// A pattern background through a cross-fade (%5 set while it is shown alone), two finished pages
// and a click wait on the third; the lookback has arrow images.
std::string patternGame()
{
    return "*define\n" + RMENU + "effect 2,10,400\nlookbackbutton \":c;uon.bmp\",\":c;uoff.bmp\",\":c;don.bmp\",\":c;doff.bmp\"\n" +
           "game\n*start\nbg \"pattern.bmp\",2\nmov %5,1\nwait 300\n" + wide(0) + wide(1) + "\\\n" + wide(2) +
           "\\\n" + wide(2) + wide(3) + "@\nmov %2,1\nwait 1000000\n";
}

void writeGameImages(const EngineHarness& h)
{
    writeBMP((h.game().path() / "pattern.bmp").string(), 640, 480, pattern);
    for (const char* name : {"uon.bmp", "uoff.bmp", "don.bmp", "doff.bmp"})
        writeFlatBMP(h, name, 40, 20, 0x0000FF);
}

bool wheelUpToLookback(EngineHarness& h)
{
    h.push(mouseButtonEvent(SDL_MOUSEBUTTONUP, SDL_BUTTON_WHEELUP, 1, 1));
    return h.runUntil([&] { return inSystemScreen(h.engine(), SYSTEM_CALL_LOOKBACK); });
}

}  // namespace

TEST(ScreenOutput, AtScaleThreeTheWindowShowsThePictureThroughEffectsMenuAndLookback)
{
    EngineHarness h(patternGame(), [](TovraneLabel& e) { e.setWindowScale(3); });
    ASSERT_TRUE(h.ready());
    writeGameImages(h);
    TovraneLabel& e = h.engine();
    ASSERT_EQ(e.display.scale(), 3);
    ASSERT_EQ(SDL_GetVideoSurface()->w, 960);
    ASSERT_EQ(SDL_GetVideoSurface()->h, 720);
    h.start();

    // Half way through the cross-fade, right after a step that was shown (the others wait for it).
    ASSERT_TRUE(h.runUntil([&] { return (e.wait_flags & EV_EFFECT) != 0; }));
    h.runFor(150);
    const long presents = e.display.presents();
    ASSERT_TRUE(h.runUntil([&] { return e.display.presents() != presents; }));
    ASSERT_NE(e.wait_flags & EV_EFFECT, 0) << "the effect ended too early to be seen in progress";
    EXPECT_EQ(blocksDifferingFromPicture(e), 0) << "during the effect";

    ASSERT_TRUE(runToThirdPage(h));
    EXPECT_EQ(blocksDifferingFromPicture(e), 0) << "at the click wait";

    rightClick(h);
    ASSERT_TRUE(h.runUntil([&] { return inSystemScreen(e, SYSTEM_CALL_MENU); }));
    EXPECT_EQ(blocksDifferingFromPicture(e), 0) << "in the right-click menu";
    rightClick(h);
    ASSERT_TRUE(h.runUntil([&] { return inTextClickWait(e); }));
    EXPECT_EQ(blocksDifferingFromPicture(e), 0) << "after the menu";

    ASSERT_TRUE(wheelUpToLookback(h));
    EXPECT_EQ(blocksDifferingFromPicture(e), 0) << "in the lookback";
}

TEST(ScreenOutput, OnlyTheChangedAreaIsScaledIntoTheWindow)
{
    EngineHarness h(parkedGame(), [](TovraneLabel& e) { e.setWindowScale(3); });
    ASSERT_TRUE(h.ready());
    TovraneLabel& e = h.engine();
    h.start();
    h.runFor(50);
    SDL_Surface* window = SDL_GetVideoSurface();
    ASSERT_EQ(window->w, 960);
    constexpr uint16_t UNTOUCHED = 0x1234;
    SDL_FillRect(window, nullptr, UNTOUCHED);
    SDL_FillRect(e.accumulation_surface.get(), nullptr, 0xF800);
    e.presentArea(SDL_Rect{10, 20, 30, 40});
    int wrong = 0;
    for (int y = 0; y < window->h; ++y)
        for (int x = 0; x < window->w; ++x) {
            const bool changed = x >= 30 && x < 120 && y >= 60 && y < 180;
            wrong += px16(window, x, y) != (changed ? 0xF800 : UNTOUCHED);
        }
    EXPECT_EQ(wrong, 0);
}

TEST(ScreenOutput, AnEffectIsPresentedAtMostSixtyTimesASecondAndItsLastStepAlways)
{
    // A one-second cross-fade, whose steps come every 8 ms.
    EngineHarness h("*define\neffect 2,10,1000\ngame\n*start\nbg white,2\nmov %5,1\nwait 1000000\n",
                    [](TovraneLabel& e) { e.setWindowScale(2); });
    ASSERT_TRUE(h.ready());
    TovraneLabel& e = h.engine();
    h.start();
    ASSERT_TRUE(h.runUntil([&] { return (e.wait_flags & EV_EFFECT) != 0; }));
    const long presents_before = e.display.presents();
    const Uint32 start = SDL_GetTicks();
    int steps = 0, counter = e.effect_counter, drawn_but_not_shown = 0;
    ASSERT_TRUE(h.runUntil([&] {
        if (e.effect_counter != counter) {
            ++steps;
            counter = e.effect_counter;
            drawn_but_not_shown += blocksDifferingFromPicture(e, e.accumulation_surface.get()) != 0;
        }
        return h.var(5) == 1;
    }));
    EXPECT_EQ(drawn_but_not_shown, 0) << "a step the window would not show is not drawn";
    const Uint32 elapsed = SDL_GetTicks() - start;
    const long presents = e.display.presents() - presents_before;
    EXPECT_LE(presents, static_cast<long>(elapsed) * 60 / 1000 + 2) << steps << " steps in " << elapsed << " ms";
    EXPECT_GE(presents, 5) << "the effect is shown while it runs";
    EXPECT_GT(steps, presents) << "the steps are not slowed to the presents";
    EXPECT_EQ(blocksDifferingFromPicture(e), 0);
    EXPECT_EQ(px16(SDL_GetVideoSurface(), 0, 0), blendRGB565(0, 0xFFFF, 31)) << "the effect's last step is shown";
}

TEST(ScreenOutput, AResizedWindowShowsThePictureAtTheLargestScaleThatFitsCentredOnBlack)
{
    struct Case {
        int width, height, scale, left, top;
    };
    const Case cases[] = {{1000, 800, 3, 20, 40}, {700, 500, 2, 30, 10}, {200, 300, 1, 0, 30}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        EngineHarness h(parkedGame(), [](TovraneLabel& e) { e.setWindowScale(2); });
        ASSERT_TRUE(h.ready());
        TovraneLabel& e = h.engine();
        h.start();
        h.runFor(50);
        for (int y = 0; y < 240; ++y)
            for (int x = 0; x < 320; ++x)
                setPx16(e.screen_surface, x, y, rgb565Of(pattern(x, y)));
        SDL_Event resize{};
        resize.type = SDL_VIDEORESIZE;
        resize.resize.w = c.width;
        resize.resize.h = c.height;
        h.push(resize);
        h.drain();
        SDL_Surface* window = SDL_GetVideoSurface();
        ASSERT_EQ(window->w, c.width);
        ASSERT_EQ(window->h, c.height);
        EXPECT_EQ(e.display.scale(), c.scale);
        EXPECT_EQ(windowPixelsNotShowingThePicture(e, c.scale, c.left, c.top), 0);

        // A click on picture pixel (10, 5) reaches the engine there.
        SDL_Event click = mouseButtonEvent(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, c.left + c.scale * 10 + c.scale - 1,
                                           c.top + c.scale * 5);
        e.display.mapEvent(click);
        EXPECT_EQ(click.button.x, 10);
        EXPECT_EQ(click.button.y, 5);
    }
}

TEST(ScreenOutput, NativeResolutionComposesAtTheGamesOwnSizeWithImagesUnshrunk)
{
    EngineHarness h(patternGame(), [](TovraneLabel& e) { e.enableNativeResolution(); });
    ASSERT_TRUE(h.ready());
    writeGameImages(h);
    TovraneLabel& e = h.engine();
    EXPECT_EQ(e.screen_ratio1, 1);
    EXPECT_EQ(e.screen_ratio2, 1);
    for (SDL_Surface* surface : {e.screen_surface, e.accumulation_surface.get(), e.effect_src_surface.get(),
                                 e.effect_dst_surface.get(), e.text_window_layer.image.get()}) {
        ASSERT_TRUE(surface);
        EXPECT_EQ(surface->w, 640);
        EXPECT_EQ(surface->h, 480);
    }
    h.start();
    // Before the text window comes: the image's own pixels, one to one.
    ASSERT_TRUE(h.runUntil([&] { return h.var(5) == 1; }));
    int differing = 0;
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x)
            differing += px16(e.screen_surface, x, y) != overBlack(pattern(x, y));
    EXPECT_EQ(differing, 0);
    EXPECT_EQ(blocksDifferingFromPicture(e), 0);

    ASSERT_TRUE(runToThirdPage(h));

    // The menu's five-by-three cells of 26 x 28 are centred in 640 x 480.
    rightClick(h);
    ASSERT_TRUE(h.runUntil([&] { return inSystemScreen(e, SYSTEM_CALL_MENU); }));
    for (int no = 1; no <= 3; ++no) {
        ButtonLink* b = findButton(e, no);
        ASSERT_TRUE(b);
        EXPECT_EQ(b->select_rect.x, (640 - 130) / 2) << no;
        EXPECT_EQ(b->select_rect.y, (480 - 84) / 2 + (no - 1) * 28) << no;
    }
    EXPECT_EQ(blocksDifferingFromPicture(e), 0);
    rightClick(h);
    ASSERT_TRUE(h.runUntil([&] { return inTextClickWait(e); }));

    // On the middle page the lookback's up arrow covers the top third of the full-size text window,
    // its image unshrunk in the window's right corner.
    ASSERT_TRUE(wheelUpToLookback(h));
    ButtonLink* up = findButton(e, 1);
    ASSERT_TRUE(up);
    EXPECT_EQ(up->select_rect.w, 641);
    EXPECT_EQ(up->select_rect.h, 481 / 3);
    EXPECT_EQ(up->image_rect.x, 641 - 40);
    EXPECT_EQ(up->image_rect.w, 40);
    EXPECT_EQ(up->image_rect.h, 20);
    EXPECT_EQ(blocksDifferingFromPicture(e), 0);
}

TEST(ScreenOutput, MosaicBlocksFollowTheScreenWidth)
{
    EngineHarness h(parkedGame(), [](TovraneLabel& e) { e.enableNativeResolution(); });
    ASSERT_TRUE(h.ready());
    TovraneLabel& e = h.engine();
    SurfacePtr source = make16(640, 480);
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x)
            setPx16(source.get(), x, y, static_cast<uint16_t>(x + y * 640));
    // Level 5: blocks of 320 >> 5 = 10 pixels; each takes its bottom-left pixel's colour.
    e.generateMosaic(source.get(), 5);
    SDL_Surface* out = e.accumulation_surface.get();
    EXPECT_EQ(px16(out, 9, 479), px16(source.get(), 0, 479));
    EXPECT_EQ(px16(out, 9, 470), px16(source.get(), 0, 479));
    EXPECT_EQ(px16(out, 10, 479), px16(source.get(), 10, 479));
    EXPECT_EQ(px16(out, 0, 469), px16(source.get(), 0, 469));
    // Level 0: the coarsest blocks are half the screen wide.
    e.generateMosaic(source.get(), 0);
    EXPECT_EQ(px16(out, 319, 160), px16(source.get(), 0, 479));
    EXPECT_EQ(px16(out, 320, 479), px16(source.get(), 320, 479));
}

TEST(ScreenOutput, SavesHoldScriptCoordinatesAndLoadAtEitherSize)
{
    const std::string script = "*define\ngame\n*start\nlsp 5,\"two.bmp\",40,20\n" + wide(0) +
                               "@\nmov %1,7\nsavegame 1\nwait 1000000\n";
    struct Case {
        bool native_saves, native_loads;
        int x, y;  // where the sprite is after loading, in pixels of the loading engine
    };
    const Case cases[] = {{true, false, 20, 10}, {false, true, 40, 20}};
    for (const Case& c : cases) {
        std::filesystem::path saves;
        TempDir kept;
        {
            EngineHarness saver(script, [&](TovraneLabel& e) {
                if (c.native_saves)
                    e.enableNativeResolution();
            });
            ASSERT_TRUE(saver.ready());
            writeFlatBMP(saver, "two.bmp", 40, 20, 0xFF0000);
            saver.start();
            ASSERT_TRUE(runToClickWait(saver));
            saver.push(mouseButtonEvent(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT));
            ASSERT_TRUE(saver.runUntil([&] { return saver.var(1) == 7; }));
            saver.runFor(50);
            std::filesystem::copy(saver.game().path(), kept.path(),
                                  std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing);
        }
        EngineHarness loader(script, [&](TovraneLabel& e) {
            if (c.native_loads)
                e.enableNativeResolution();
        });
        ASSERT_TRUE(loader.ready());
        std::filesystem::copy(kept.path(), loader.game().path(),
                              std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing);
        TovraneLabel& e = loader.engine();
        loader.start();
        ASSERT_TRUE(runToClickWait(loader));
        ASSERT_EQ(e.loadSaveFile(1), 0);
        const AnimationInfo& sprite = e.sprite_layers[5];
        ASSERT_TRUE(sprite.image);
        EXPECT_EQ(sprite.area_rect.x, c.x) << "native saves " << c.native_saves;
        EXPECT_EQ(sprite.area_rect.y, c.y) << "native saves " << c.native_saves;
        EXPECT_EQ(sprite.area_rect.w, c.native_loads ? 40 : 20);
    }
}

namespace {

// The pattern shown whole, one page of text, then the save menu; after it the load menu.
std::string saveMenuGame()
{
    return "*define\nsavenumber 3\nsavename \"<S>\",\"<L>\",\"Slot\"\ngame\n*start\nbg \"pattern.bmp\",1\n" +
           wide(0) + wide(1) + "\\\nsystemcall save\nsystemcall load\nmov %2,1\nwait 1000000\n";
}

// Through the save menu to slot 2 with a yes (the save file is written), then the load menu; at
// each screen `check` looks at the engine.
template <typename Check>
void saveThenOpenLoadMenu(EngineHarness& h, Check check)
{
    TovraneLabel& e = h.engine();
    ASSERT_TRUE(h.runUntil([&] { return e.clickstr_state == 2 && (e.wait_flags & EV_INPUT) == EV_INPUT; }));
    h.push(mouseButtonEvent(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT));
    ASSERT_TRUE(h.runUntil([&] { return inSystemScreen(e, SYSTEM_CALL_SAVE); }));
    check("in the save menu");
    ASSERT_TRUE(clickButton(h, 2));
    ASSERT_TRUE(h.runUntil([&] { return inSystemScreen(e, SYSTEM_CALL_YESNO); }));
    check("in the yes/no dialog");
    ASSERT_TRUE(clickButton(h, 1));
    ASSERT_TRUE(h.runUntil([&] { return inSystemScreen(e, SYSTEM_CALL_LOAD); }));
    EXPECT_TRUE(h.game().exists("save2.dat"));
    check("in the load menu");
}

}  // namespace

TEST(ScreenOutput, SaveAndLoadMenusAtScaleThreeAndAtTheGamesOwnSize)
{
    {
        EngineHarness h(saveMenuGame(), [](TovraneLabel& e) { e.setWindowScale(3); });
        ASSERT_TRUE(h.ready());
        writeGameImages(h);
        TovraneLabel& e = h.engine();
        ASSERT_EQ(e.display.scale(), 3);
        h.start();
        saveThenOpenLoadMenu(h, [&](const char* where) { EXPECT_EQ(blocksDifferingFromPicture(e), 0) << where; });
    }
    {
        EngineHarness h(saveMenuGame(), [](TovraneLabel& e) { e.enableNativeResolution(); });
        ASSERT_TRUE(h.ready());
        writeGameImages(h);
        TovraneLabel& e = h.engine();
        h.start();
        // Seventeen cells of 26 by five lines of 28 (title, a blank line, three slots), centred in
        // 640 x 480; the slots start on the third line.
        saveThenOpenLoadMenu(h, [&](const char* where) {
            if (e.system_call_request == SYSTEM_CALL_YESNO)
                return;
            for (int no = 1; no <= 3; ++no) {
                ButtonLink* b = findButton(e, no);
                ASSERT_TRUE(b) << where;
                EXPECT_EQ(b->select_rect.x, (640 - 17 * 26) / 2) << where << ", slot " << no;
                EXPECT_EQ(b->select_rect.y, (480 - 5 * 28) / 2 + (no + 1) * 28) << where << ", slot " << no;
            }
            EXPECT_EQ(blocksDifferingFromPicture(e), 0) << where;
        });
    }
}
