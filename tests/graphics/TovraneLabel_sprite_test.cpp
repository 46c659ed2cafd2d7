// The sprite commands run from a script: loading with and without showing, opacity limits,
// moving, showing, stepping cells, clearing one or all, and sprite numbers out of range.
#include <gtest/gtest.h>

#include <vector>

#include "graphics/ImageFiles.h"

namespace {

// Runs the game until %1 is set by the line after the commands under test.
bool runLines(EngineHarness& h)
{
    h.start();
    return h.runUntil([&] { return h.var(1) == 1; });
}

// Wraps the commands under test in a complete script. Each command in `lines` must end with its
// own newline, because "mov %1,1" is joined on directly. That last assignment is what runLines
// waits for, and the long wait after it keeps the script from running off its end while the test
// looks at the sprites.
std::string spriteGame(const std::string& lines)
{
    return "*define\ngame\n*start\n" + lines + "mov %1,1\nwait 1000000\n";
}

}  // namespace

TEST(SpriteCommands, LspLoadsScalesAndMarksTheArea)
{
    // Positions come out halved in this harness: 40,20 in the script becomes 20,10 in area_rect.
    // The opacities 300 and -4 lie outside the range on purpose, to be limited to 256 and 0.
    EngineHarness h(spriteGame("lsp 5,\":c/2,100,0;two.bmp\",40,20,300\n"
                               "lsph 6,\"two.bmp\",0,0,-4\n"
                               "lsp 7,\"missing.bmp\",10,10\n"));
    ASSERT_TRUE(h.ready());
    writeFlatBMP(h, "two.bmp", 40, 20, 0xFF0000);
    // Emptied before the script starts, so that the bounding box checked at the end comes from
    // what happens during the run and not from earlier drawing.
    h.engine().dirty_rect.clear();
    testing::internal::CaptureStdout();
    ASSERT_TRUE(runLines(h));
    EXPECT_NE(testing::internal::GetCapturedStdout().find(" *** can't find file [missing.bmp] ***"), std::string::npos);
    TovraneLabel& e = h.engine();
    AnimationInfo& five = e.sprite_layers[5];
    ASSERT_TRUE(five.image);
    EXPECT_TRUE(five.shown);
    EXPECT_EQ(five.area_rect.x, 20);
    EXPECT_EQ(five.area_rect.y, 10);
    EXPECT_EQ(five.area_rect.w, 10);  // 40 wide, halved, two cells
    EXPECT_EQ(five.opacity, 256);
    EXPECT_EQ(five.cell_count, 2);
    AnimationInfo& six = e.sprite_layers[6];
    EXPECT_TRUE(six.image);
    EXPECT_FALSE(six.shown);
    EXPECT_EQ(six.opacity, 0);
    // A failed load still leaves the sprite marked as shown, just without an image, so code that
    // draws sprites can't take `shown` to mean that `image` is set.
    EXPECT_TRUE(e.sprite_layers[7].shown);
    EXPECT_FALSE(e.sprite_layers[7].image);
    // The shown sprite's area waits for the next refresh.
    const SDL_Rect& box = e.dirty_rect.bounding_box;
    // Bounds rather than equality, since other areas may have widened the box. It must at least
    // span the sprite's columns, 20 up to 30.
    EXPECT_LE(box.x, 20);
    EXPECT_GE(box.x + box.w, 30);
}

TEST(SpriteCommands, MovingShowingAndCells)
{
    // msp adds to what lsp set: x is (10 + 20) / 2 = 15 and y is (10 - 10) / 2 = 0. The closing
    // amsp names a sprite that was never loaded; the script must get past it for runLines to
    // succeed.
    EngineHarness h(spriteGame("lsp 2,\":c/3,100,0;three.bmp\",10,10,100\n"
                               "msp 2,20,-10,200\n"
                               "vsp 2,0\n"
                               "cell 2,7\n"
                               "amsp 3,0,0\n"));
    ASSERT_TRUE(h.ready());
    writeFlatBMP(h, "three.bmp", 60, 20, 0x00FF00);
    ASSERT_TRUE(runLines(h));
    AnimationInfo& two = h.engine().sprite_layers[2];
    EXPECT_EQ(two.area_rect.x, 15);
    EXPECT_EQ(two.area_rect.y, 0);
    EXPECT_EQ(two.opacity, 256);  // 100 + 200, limited
    EXPECT_FALSE(two.shown);
    EXPECT_EQ(two.cell_index, 2);  // limited to the last cell
}

TEST(SpriteCommands, AmspSetsPositionAndOpacity)
{
    // Unlike msp, amsp replaces the values: 100 and 60 halve to 50 and 30, where adding to the
    // loaded position would give 55 and 35. The opacity -20 is limited to 0.
    EngineHarness h(spriteGame("lsp 4,\"one.bmp\",10,10\n"
                               "amsp 4,100,60,-20\n"));
    ASSERT_TRUE(h.ready());
    writeFlatBMP(h, "one.bmp", 8, 8, 0x0000FF);
    ASSERT_TRUE(runLines(h));
    AnimationInfo& four = h.engine().sprite_layers[4];
    EXPECT_EQ(four.area_rect.x, 50);
    EXPECT_EQ(four.area_rect.y, 30);
    EXPECT_EQ(four.opacity, 0);
}

TEST(SpriteCommands, CspClearsOneOrAll)
{
    // The wait between the two csp commands gives the test a point, marked by %2, where only
    // sprite 1 is cleared. Without it the script could reach csp -1 before the first checks run.
    EngineHarness h(spriteGame("lsp 1,\"one.bmp\",10,10\n"
                               "lsp 2,\"one.bmp\",20,20\n"
                               "lsp 3,\"one.bmp\",30,30\n"
                               "csp 1\n"
                               "mov %2,1\n"
                               "wait 200\n"
                               "csp -1\n"));
    ASSERT_TRUE(h.ready());
    writeFlatBMP(h, "one.bmp", 8, 8, 0x0000FF);
    TovraneLabel& e = h.engine();
    h.start();
    ASSERT_TRUE(h.runUntil([&] { return h.var(2) == 1; }));
    EXPECT_FALSE(e.sprite_layers[1].image);
    EXPECT_FALSE(e.sprite_layers[1].image_name);
    EXPECT_EQ(e.sprite_layers[1].area_rect.x, 5);  // one sprite keeps its place
    EXPECT_TRUE(e.sprite_layers[2].image);
    ASSERT_TRUE(h.runUntil([&] { return h.var(1) == 1; }));
    for (int no : {2, 3}) {
        EXPECT_FALSE(e.sprite_layers[no].image);
        // Clearing all also moves the loaded sprites away to -500, which clearing a single one
        // does not.
        EXPECT_EQ(e.sprite_layers[no].area_rect.x, -500);
    }
    EXPECT_EQ(e.sprite_layers[900].area_rect.x, 0);  // never named: not moved
}

namespace {

std::vector<int> buttonNumbers(const TovraneLabel& e)
{
    std::vector<int> numbers;
    // The root is only the list's head and carries no button, so the walk starts at its `next`.
    // The pointers are borrowed from the engine's list, which must not change meanwhile.
    for (const ButtonLink* button = e.root_button_link.next.get(); button; button = button->next.get())
        numbers.push_back(button->no);
    return numbers;
}

}  // namespace

// csp 1 and csp 2 each drop the button on their own sprite. Clearing all drops those same two and
// no more: 50 and 70 outlive the sprites they were made on.
TEST(SpriteCommands, CspTakesTheButtonsOfSpritesOneAndTwoAlong)
{
    struct Case {
        const char* clear;
        std::vector<int> buttons_left;  // newest first
    };
    // Buttons 10, 20, 50 and 70 are made on sprites 1, 2, 5 and 7.
    const Case cases[] = {
        {"csp 1", {70, 50, 20}},
        {"csp 2", {70, 50, 10}},
        {"csp 5", {70, 50, 20, 10}},  // other sprites keep their buttons
        {"csp -1", {70, 50}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.clear);
        std::string lines;
        for (int no : {1, 2, 5, 7})
            lines += "lsp " + std::to_string(no) + ",\"one.bmp\"," + std::to_string(no * 20) + ",0\n";
        lines += "spbtn 1,10\nspbtn 2,20\nspbtn 5,50\nspbtn 7,70\n" + std::string(c.clear) + "\n";
        // A fresh engine for each case, so buttons left by one case can't show up in the next
        // one's list.
        EngineHarness h(spriteGame(lines));
        ASSERT_TRUE(h.ready());
        writeFlatBMP(h, "one.bmp", 8, 8, 0x0000FF);
        ASSERT_TRUE(runLines(h));
        EXPECT_EQ(buttonNumbers(h.engine()), c.buttons_left);
    }
}

TEST(SpriteCommands, NumbersOutOfRangeAreReportedAndTheScriptGoesOn)
{
    // The numbers lie on both sides of the range, 1000 being just past its end. -2 is used because
    // -1 has a meaning of its own for csp. Setting %1 afterwards proves that none of the three
    // stopped the script.
    EngineHarness h(spriteGame("lsp 1000,\"one.bmp\",10,10\n"
                               "vsp -2,1\n"
                               "csp 5000\n"));
    ASSERT_TRUE(h.ready());
    testing::internal::CaptureStdout();
    ASSERT_TRUE(runLines(h));
    // Fetching the output also ends the capture, so it is kept in a string for the three searches.
    const std::string output = testing::internal::GetCapturedStdout();
    EXPECT_NE(output.find(" *** sprite number 1000 is out of range ***\n"), std::string::npos) << output;
    EXPECT_NE(output.find(" *** sprite number -2 is out of range ***\n"), std::string::npos) << output;
    EXPECT_NE(output.find(" *** sprite number 5000 is out of range ***\n"), std::string::npos) << output;
}
