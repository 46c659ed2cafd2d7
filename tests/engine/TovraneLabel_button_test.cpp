// Buttons run from scripts: image and sprite buttons, the button wait's results and time-outs,
// which buttons survive a wait, the mouse-over highlight on the screen, and exbtn controls.
#include <gtest/gtest.h>

#include "engine/ButtonTestSupport.h"
#include "graphics/ImageFiles.h"
#include "graphics/SurfaceFixtures.h"
#include "sound/SoundFixtures.h"

namespace {

// A red 200 x 100 button source (100 x 50 on the screen).
void writeSource(EngineHarness& h)
{
    writeFlatBMP(h, "src.bmp", 200, 100, 0xFF0000);
}

// Takes screen pixels, which are half the script's numbers, and gives a colour letter, such as r
// for the red source and k for the black background.
char screenAt(EngineHarness& h, int x, int y)
{
    return dominant(px16(h.engine().accumulation_surface.get(), x, y));
}

}  // namespace

TEST(Buttons, BtnClipsItsImageToTheSourceButNotItsHitArea)
{
    // Script numbers are halved: button 3 gets a 40 x 20 hit area at 50,50 and takes its picture
    // from 80,40 in the 100 x 50 source, where just 20 x 10 is left. The closing mov %1,1 tells
    // the test that the commands before it have run.
    EngineHarness h(buttonGame("btndef \"src.bmp\"\nbtn 3,100,100,80,40,160,80\nbtn 4,0,0,40,40,400,0\nmov %1,1\n"));
    ASSERT_TRUE(h.ready());
    writeSource(h);
    h.start();
    ASSERT_TRUE(h.runUntil([&] { return h.var(1) == 1; }));
    ButtonLink* three = findButton(h.engine(), 3);
    ASSERT_TRUE(three);
    EXPECT_EQ(three->button_type, BTN_IMAGE);
    EXPECT_EQ(three->select_rect.x, 50);
    EXPECT_EQ(three->select_rect.w, 40);
    EXPECT_EQ(three->select_rect.h, 20);
    EXPECT_EQ(three->image_rect.w, 20);  // 100 - 80
    EXPECT_EQ(three->image_rect.h, 10);  // 50 - 40
    ASSERT_TRUE(three->anim[0] && three->anim[0]->image);
    EXPECT_EQ(three->anim[0]->image->w, 20);
    // A source point beyond the image leaves nothing to draw, rather than a wrapped size.
    ButtonLink* four = findButton(h.engine(), 4);
    // Its source x of 400 becomes 200, past the width of 100, so the picture's width is held at 0
    // instead of going to 100 - 200. The hit area keeps 40 / 2 = 20.
    ASSERT_TRUE(four);
    EXPECT_EQ(four->image_rect.w, 0);
    EXPECT_EQ(four->select_rect.w, 20);
}

TEST(Buttons, TheButtonDefinedLastWinsWhereTheyOverlap)
{
    EngineHarness h(buttonGame("btn 1,0,0,100,100,0,0\nbtn 2,50,50,100,100,0,0\nbtnwait %2\nmov %1,1\n"));
    ASSERT_TRUE(h.ready());
    h.start();
    ASSERT_TRUE(runToButtonWait(h));
    struct Case {
        int x, y, over;
    };
    // On the screen button 1 covers 0 to 49 and button 2 covers 25 to 74, both ways. So 30,30 lies
    // in both and goes to 2, while 90,90 lies in neither, which reads as 0.
    const Case cases[] = {{10, 10, 1}, {30, 30, 2}, {60, 60, 2}, {90, 90, 0}};
    for (const Case& c : cases) {
        pointAt(h, c.x, c.y);
        EXPECT_EQ(h.engine().current_over_button, c.over) << c.x << "," << c.y;
    }
    clickAt(h, 30, 30);
    ASSERT_TRUE(h.runUntil([&] { return h.var(1) == 1; }));
    EXPECT_EQ(h.var(2), 2);
}

TEST(Buttons, WhichWaitKeepsItsButtons)
{
    struct Case {
        const char* wait;
        bool hit;  // click on the button, or beside it
        int result;
        int buttons_left;
    };
    // A hit gives the button's number and a miss gives 0. Among the hits, plain btnwait alone
    // clears the buttons; its miss leaves them, so a script can wait again without defining them
    // anew.
    const Case cases[] = {
        {"btnwait", true, 5, 0},
        {"btnwait", false, 0, 1},
        {"btnwait2", true, 5, 1},
        {"selectbtnwait", true, 5, 1},
        {"textbtnwait", true, 5, 1},
    };
    for (const Case& c : cases) {
        EngineHarness h(buttonGame(std::string("btn 5,100,100,40,40,0,0\n") + c.wait + " %2\nmov %1,1\n"));
        ASSERT_TRUE(h.ready()) << c.wait;
        h.start();
        ASSERT_TRUE(runToButtonWait(h)) << c.wait;
        if (c.hit)
            ASSERT_TRUE(clickButton(h, 5));
        else
            clickAt(h, 200, 200);
        ASSERT_TRUE(h.runUntil([&] { return h.var(1) == 1; })) << c.wait;
        EXPECT_EQ(h.var(2), c.result) << c.wait << " " << c.hit;
        EXPECT_EQ(countButtons(h.engine()), c.buttons_left) << c.wait << " " << c.hit;
        EXPECT_FALSE(h.engine().wait_flags & EV_BUTTON) << c.wait;
    }
}

TEST(Buttons, KeysEndAButtonWaitWithTheirValues)
{
    struct Case {
        const char* name;
        const char* define;
        SDLKey key;
        int result;
    };
    // Return acts as a click on the button under the pointer and so gives its number, 5. Escape
    // gives -1 even though the pointer is on the button.
    const Case cases[] = {
        {"escape", "", SDLK_ESCAPE, -1},
        {"return over the button", "", SDLK_RETURN, 5},
        {"l with the wheel in use", "usewheel\n", SDLK_l, -2},
    };
    for (const Case& c : cases) {
        EngineHarness h(buttonGame("btn 5,100,100,40,40,0,0\nbtnwait %2\nmov %1,1\n", c.define));
        ASSERT_TRUE(h.ready()) << c.name;
        h.start();
        ASSERT_TRUE(runToButtonWait(h)) << c.name;
        pointAt(h, 55, 55);
        h.push(keyEvent(SDL_KEYUP, c.key));
        ASSERT_TRUE(h.runUntil([&] { return h.var(1) == 1; })) << c.name;
        EXPECT_EQ(h.var(2), c.result) << c.name;
    }
}

TEST(Buttons, BtntimeEndsTheWaitWithTheTimeOutResult)
{
    struct Case {
        bool usewheel;
        int result;
    };
    // With usewheel on, -2 already stands for the l key, as the key test above shows, so a
    // time-out is told apart by -5.
    for (const Case& c : {Case{false, -2}, Case{true, -5}}) {
        EngineHarness h(buttonGame("btn 5,100,100,40,40,0,0\nbtntime 200\nbtnwait %2\ngetbtntimer %3\nmov %1,1\n",
                                   c.usewheel ? "usewheel\n" : ""));
        ASSERT_TRUE(h.ready());
        // Taken before the script starts, so the measured span covers the whole wait. The limit of
        // 190 leaves 10 ms of slack below the 200 of btntime for coarse timers.
        const Uint32 started = SDL_GetTicks();
        h.start();
        ASSERT_TRUE(h.runUntil([&] { return h.var(1) == 1; }));
        EXPECT_GE(SDL_GetTicks() - started, 190u);
        EXPECT_EQ(h.var(2), c.result);
        EXPECT_GE(h.var(3), 190);
        // The time-out served one wait only.
        EXPECT_EQ(h.engine().btntime_value, 0);
        // A time-out counts as no hit: the button stays, as it does after a click beside it.
        EXPECT_EQ(countButtons(h.engine()), 1);
    }
}

TEST(Buttons, TextbtnwaitReturnsAtOnceWhileSkipping)
{
    // The 9 in %2 serves twice. It tells the test when to turn skipping on, with wait 50 holding
    // the script back meanwhile, and its change to 0 shows that textbtnwait did store a result.
    EngineHarness h(buttonGame("btn 5,100,100,40,40,0,0\nmov %2,9\nwait 50\ntextbtnwait %2\nmov %1,1\n"));
    ASSERT_TRUE(h.ready());
    h.start();
    ASSERT_TRUE(h.runUntil([&] { return h.var(2) == 9; }));
    h.engine().skip_mode = true;
    ASSERT_TRUE(h.runUntil([&] { return h.var(1) == 1; }));
    EXPECT_EQ(h.var(2), 0);
    EXPECT_EQ(h.engine().wait_flags & EV_BUTTON, 0u);
}

TEST(Buttons, PointingAtAnImageButtonDrawsItAndLeavingTakesItAway)
{
    EngineHarness h(buttonGame("btndef \"src.bmp\"\nbtn 1,100,100,40,40,0,0\nbtnwait %2\nmov %1,1\n"));
    ASSERT_TRUE(h.ready());
    writeSource(h);
    h.start();
    ASSERT_TRUE(runToButtonWait(h));
    // Starts with the pointer off the button, so the black pixel is the picture without the
    // highlight and the later red one is a real change.
    pointAt(h, 200, 200);
    EXPECT_EQ(screenAt(h, 60, 60), 'k');
    pointAt(h, 55, 55);
    EXPECT_EQ(h.engine().current_over_button, 1);
    EXPECT_EQ(findButton(h.engine(), 1)->show_flag, 1);
    EXPECT_EQ(screenAt(h, 60, 60), 'r');
    EXPECT_EQ(screenAt(h, 75, 75), 'k');  // outside the button
    pointAt(h, 200, 200);
    EXPECT_EQ(h.engine().current_over_button, 0);
    EXPECT_EQ(screenAt(h, 60, 60), 'k');
}

TEST(Buttons, SpriteButtonsShowTheirSecondCellUnderThePointer)
{
    EngineHarness h(buttonGame("lsp 10,\":c/2,0,3;two.bmp\",100,100\n"
                               "lsp 11,\"one.bmp\",300,100\n"
                               "spbtn 10,1\n"
                               "cellcheckspbtn 11,2\n"  // one cell: no button
                               "spbtn 12,3\n"           // no picture: no button
                               "spbtn 5000,4\n"         // no such sprite
                               "btnwait %2\nmov %1,1\n"));
    ASSERT_TRUE(h.ready());
    // Blue on the left half and green on the right, so the colour on the screen tells which cell
    // is drawn. The 40 x 20 file becomes two cells of 10 x 10, and the button must be one cell
    // wide, not as wide as the whole picture.
    writeBMP((h.game().path() / "two.bmp").string(), 40, 20,
             [](int x, int) { return x < 20 ? 0x0000FFu : 0x00FF00u; });
    writeFlatBMP(h, "one.bmp", 20, 20, 0xFF0000);
    // Capturing has to begin before the script runs, as the message about sprite 5000 is printed
    // while the buttons are being set up.
    testing::internal::CaptureStdout();
    h.start();
    ASSERT_TRUE(runToButtonWait(h));
    EXPECT_NE(testing::internal::GetCapturedStdout().find("sprite number 5000 is out of range"), std::string::npos);
    TovraneLabel& e = h.engine();
    EXPECT_EQ(countButtons(e), 1);
    ButtonLink* one = findButton(e, 1);
    ASSERT_TRUE(one);
    EXPECT_EQ(one->button_type, BTN_SPRITE);
    EXPECT_EQ(one->select_rect.x, 50);
    EXPECT_EQ(one->select_rect.w, 10);
    pointAt(h, 200, 200);
    EXPECT_EQ(e.sprite_layers[10].cell_index, 0);
    EXPECT_EQ(screenAt(h, 52, 52), 'b');
    pointAt(h, 52, 52);
    EXPECT_EQ(e.sprite_layers[10].cell_index, 1);
    EXPECT_EQ(screenAt(h, 52, 52), 'g');
    pointAt(h, 200, 200);
    EXPECT_EQ(e.sprite_layers[10].cell_index, 0);
    EXPECT_EQ(screenAt(h, 52, 52), 'b');
}

TEST(Buttons, ExbtnControlsHideShowAndPlay)
{
    // The documented example: hide 1 to 3, show 4 with cell 1, play se.wav on channel 2.
    EngineHarness h(buttonGame("lsp 1,\"one.bmp\",0,0\nlsp 2,\"one.bmp\",0,40\nlsp 3,\"one.bmp\",0,80\n"
                               "lsph 4,\":c/2,0,3;two.bmp\",200,0\n"
                               "lsp 6,\":c/2,0,3;two.bmp\",400,400\n"
                               "exbtn 6,1,\"C1-3P4,1S2,(se.wav)\"\n"
                               "exbtn_d \"P1P2P3C4\"\n"
                               "btnwait %2\nmov %1,1\n"));
    ASSERT_TRUE(h.ready());
    writeFlatBMP(h, "one.bmp", 20, 20, 0xFF0000);
    writeFlatBMP(h, "two.bmp", 40, 20, 0x00FF00);
    // Two seconds long, so that the channel is still in use when the test looks at it.
    h.game().write("se.wav", makeWaveMs(2000));
    h.start();
    ASSERT_TRUE(runToButtonWait(h));
    TovraneLabel& e = h.engine();
    pointAt(h, 300, 10);  // away: the default control shows 1 to 3 and hides 4
    for (int no : {1, 2, 3})
        EXPECT_TRUE(e.sprite_layers[no].shown) << no;
    EXPECT_FALSE(e.sprite_layers[4].shown);

    // Sprite 6 sits at 400,400 in the script, so 202,202 on the screen is just inside it. Entering
    // it runs the control text of exbtn; leaving it runs the one of exbtn_d, which shows 1 to 3
    // and hides 4 again.
    pointAt(h, 202, 202);
    EXPECT_EQ(e.current_over_button, 1);
    for (int no : {1, 2, 3})
        EXPECT_FALSE(e.sprite_layers[no].shown) << no;
    EXPECT_TRUE(e.sprite_layers[4].shown);
    EXPECT_EQ(e.sprite_layers[4].cell_index, 1);
    // Checked only if an audio device was opened, so that the rest of the test still counts on a
    // machine without one.
    if (e.audio_open_flag)
        EXPECT_TRUE(e.wave_sample[2]);

    pointAt(h, 300, 10);
    EXPECT_TRUE(e.sprite_layers[1].shown);
    EXPECT_FALSE(e.sprite_layers[4].shown);
}

TEST(Buttons, ControlTextsSurviveBadInput)
{
    // Out-of-range sprites and channels, missing commas, a name longer than any file name, and
    // numbers too long for an int: ignored or cut, and the wait goes on.
    const std::string long_name(5000, 'x');
    // M5,10 has no y, so x becomes 10 / 2 = 5 and y is not given. C5- with its huge number hides a
    // range that begins at sprite 5. The name after S99999 has no closing bracket, so no end mark
    // stops the reading of it before the text itself ends.
    const std::string control = "M99999,1,1M5,10M7P1000000C5-99999999999999S99999,(" + long_name + "Zq";
    EngineHarness h(buttonGame("lsp 7,\"one.bmp\",0,0\nlsp 5,\"one.bmp\",0,0\n"
                               "exbtn 5,1,\"" + control + "\"\nbtnwait %2\nmov %1,1\n"));
    ASSERT_TRUE(h.ready());
    writeFlatBMP(h, "one.bmp", 20, 20, 0xFF0000);
    h.start();
    ASSERT_TRUE(runToButtonWait(h));
    pointAt(h, 300, 200);
    pointAt(h, 2, 2);
    EXPECT_EQ(h.engine().current_over_button, 1);
    EXPECT_EQ(h.engine().sprite_layers[5].area_rect.x, 5);  // x moved, y missing
    EXPECT_FALSE(h.engine().sprite_layers[5].shown);         // hidden by C5-
    // The button's sprite is moved and hidden by now, yet the click must still end the wait. Which
    // result it gives is left open.
    clickAt(h, 2, 2);
    ASSERT_TRUE(h.runUntil([&] { return h.var(1) == 1; }));
}

TEST(Buttons, BtndefClearKeepsTheImageAndDropsTheButtons)
{
    EngineHarness h(buttonGame("btndef \"src.bmp\"\nbtn 1,0,0,10,10,0,0\nbtndown 1\nbtndef clear\nmov %3,1\n"
                               "btn 2,0,0,10,10,0,0\nbtndef \"\"\nmov %1,1\n"));
    ASSERT_TRUE(h.ready());
    writeSource(h);
    h.start();
    // The checks see the state after the last command: button 2, made between the two later btndef
    // commands, is gone as well, and btndown has not outlived them.
    ASSERT_TRUE(h.runUntil([&] { return h.var(1) == 1; }));
    EXPECT_EQ(countButtons(h.engine()), 0);
    EXPECT_FALSE(h.engine().btndown_flag);
    EXPECT_FALSE(h.engine().button_source_layer.image);
}

TEST(Buttons, SetcursorPlacesTheCursorLayers)
{
    // Layers 0 and 1 are set, while 2 is reported and the script goes on. Positions are halved
    // like those of buttons, and the abs form marks its layer as absolute.
    EngineHarness h(buttonGame("abssetcursor 1,\"one.bmp\",100,60\nsetcursor 0,\"one.bmp\",10,20\n"
                               "setcursor 2,\"one.bmp\",0,0\nmov %1,1\n"));
    ASSERT_TRUE(h.ready());
    writeFlatBMP(h, "one.bmp", 20, 20, 0xFF0000);
    testing::internal::CaptureStdout();
    h.start();
    ASSERT_TRUE(h.runUntil([&] { return h.var(1) == 1; }));
    EXPECT_NE(testing::internal::GetCapturedStdout().find("cursor number 2 is out of range"), std::string::npos);
    const AnimationInfo& page = h.engine().cursor_layers[1];
    EXPECT_TRUE(page.image);
    EXPECT_TRUE(page.absolute_position);
    EXPECT_EQ(page.area_rect.x, 50);
    EXPECT_EQ(page.area_rect.y, 30);
    const AnimationInfo& click = h.engine().cursor_layers[0];
    EXPECT_FALSE(click.absolute_position);
    EXPECT_EQ(click.area_rect.x, 5);
    EXPECT_EQ(click.area_rect.y, 10);
}

TEST(Buttons, BtndownTakesTheButtonOnThePress)
{
    EngineHarness h(buttonGame("btn 5,100,100,40,40,0,0\nbtndown 1\nbtnwait %2\nmov %1,1\n"));
    ASSERT_TRUE(h.ready());
    h.start();
    ASSERT_TRUE(runToButtonWait(h));
    pointAt(h, 55, 55);
    // No release is sent, so the press alone has to end the wait.
    h.push(mouseButtonEvent(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 55, 55));
    ASSERT_TRUE(h.runUntil([&] { return h.var(1) == 1; }));
    EXPECT_EQ(h.var(2), 5);
    EXPECT_TRUE(h.engine().button_result_down);
    EXPECT_FALSE(h.engine().btndown_flag);  // a finished wait drops it
}

TEST(Buttons, SpclclkLetsSpaceClickTheButtonUnlessShortCutsAreForced)
{
    for (bool forced : {false, true}) {
        EngineHarness h(buttonGame("btn 5,100,100,40,40,0,0\nspclclk\nbtnwait %2\nmov %1,1\n", "useescspc\n"));
        ASSERT_TRUE(h.ready());
        // Set before start(), so that it is already in force when the script reaches spclclk.
        h.engine().force_button_shortcut_flag = forced;
        h.start();
        ASSERT_TRUE(runToButtonWait(h));
        pointAt(h, 55, 55);
        // Space stands in for a click at the pointer, so the pointer has to be on the button
        // first. With the flag forced the same key gives 0 instead of 5.
        h.push(keyEvent(SDL_KEYUP, SDLK_SPACE));
        ASSERT_TRUE(h.runUntil([&] { return h.var(1) == 1; })) << forced;
        EXPECT_EQ(h.var(2), forced ? 0 : 5) << forced;  // forced: neither setting takes effect
    }
}

TEST(Buttons, Btntime2WaitsForTheVoiceToEnd)
{
    EngineHarness h(buttonGame("dwave 0,\"voice.wav\"\nbtn 5,100,100,40,40,0,0\nbtntime2 100\nbtnwait %2\nmov %1,1\n"));
    ASSERT_TRUE(h.ready());
    if (!h.engine().audio_open_flag)
        GTEST_SKIP() << "no audio device";
    // 700 ms outlasts both the 100 of btntime2 and the 250 the test runs before it looks, so the
    // time-out falls due while the voice is meant to be playing.
    h.game().write("voice.wav", makeWaveMs(700));
    h.start();
    ASSERT_TRUE(runToButtonWait(h));
    h.runFor(250);  // well past the 100 ms
    // The dummy audio device keeps only rough time, so the voice's end is looked at, not the clock.
    if (h.engine().voiceChannelBusy())
        EXPECT_EQ(h.var(1), 0) << "the wait ended while the voice still played";
    // The wait may end once the voice is done, and gives the same -2 as a btntime time-out without
    // the wheel.
    ASSERT_TRUE(h.runUntil([&] { return h.var(1) == 1; }));
    EXPECT_FALSE(h.engine().voiceChannelBusy());
    EXPECT_EQ(h.var(2), -2);
}

TEST(Buttons, SpstrRunsAControlTextOnTheScreen)
{
    // The same control texts as an extended button's, without any button: hide 1 and 2, show 3
    // with its second cell, move 4.
    EngineHarness h(buttonGame("lsp 1,\"one.bmp\",0,0\nlsp 2,\"one.bmp\",0,40\nlsph 3,\":c/2,0,3;two.bmp\",200,0\n"
                               "lsp 4,\"one.bmp\",0,80\nspstr \"C1-2P3,1M4,30,50\"\nmov %1,1\n"));
    ASSERT_TRUE(h.ready());
    writeFlatBMP(h, "one.bmp", 20, 20, 0xFF0000);
    writeFlatBMP(h, "two.bmp", 40, 20, 0x00FF00);
    // No wait and no pointer move is needed: spstr carries out its text before the next command,
    // so %1 turning 1 means that the sprites have already changed.
    h.start();
    ASSERT_TRUE(h.runUntil([&] { return h.var(1) == 1; }));
    TovraneLabel& e = h.engine();
    EXPECT_FALSE(e.sprite_layers[1].shown);
    EXPECT_FALSE(e.sprite_layers[2].shown);
    EXPECT_TRUE(e.sprite_layers[3].shown);
    EXPECT_EQ(e.sprite_layers[3].cell_index, 1);
    EXPECT_EQ(e.sprite_layers[4].area_rect.x, 15);  // script coordinates are twice the screen's
    EXPECT_EQ(e.sprite_layers[4].area_rect.y, 25);
}
