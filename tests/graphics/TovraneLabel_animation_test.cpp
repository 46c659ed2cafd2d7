// Animation timing: which layers step, the time until the next step as the timer sees it, and
// the cursor that a click wait takes off the screen when it ends.
#include <gtest/gtest.h>

#include <vector>

#include "graphics/ImageFiles.h"
#include "graphics/SurfaceFixtures.h"

namespace {

// These are 16-bit 5-6-5 values: red fills the top five bits and blue the low five, so
// animatedLayer can split either back into channels by shifting.
constexpr uint16_t RED = 0xF800, BLUE = 0x001F;

// A shown, animating layer of `durations.size()` cells of 10 × 10, just loaded (clock at 0).
void animatedLayer(AnimationInfo& layer, int x, const std::vector<int>& durations, int loop_kind = 0,
                   uint16_t colour = RED)
{
    layer.reset();
    layer.setImageName("anim");
    layer.cell_count = static_cast<int>(durations.size());
    // The cells lie side by side in one image, so the width grows with the number of durations;
    // three durations give a 30 × 10 image.
    layer.allocImage(10 * layer.cell_count, 10);
    // Each 5-6-5 channel is widened to 8 bits by a left shift, so RED becomes 248, 0, 0 and BLUE
    // 0, 0, 248, fully opaque.
    layer.fill(static_cast<uint8_t>((colour >> 11) << 3), static_cast<uint8_t>(((colour >> 5) & 0x3F) << 2),
               static_cast<uint8_t>((colour & 0x1F) << 3), 255);
    layer.area_rect.x = static_cast<Sint16>(x);
    layer.area_rect.y = 20;
    layer.cell_durations = durations;
    layer.loop_kind = loop_kind;
    layer.animating = true;
    // A clock of 0 makes the layer due at once, which is why the tables below expect cell 1 right
    // after the first tick.
    layer.cell_time_left = 0;
    layer.shown = true;
}

// One timer tick as a timed wait takes it: step the due layers, then take the step off every clock.
int tick(TovraneLabel& e)
{
    const int step = e.proceedAnimation();
    // The test is for non-zero, not for positive: the case with cells of 100 and 300 ms expects a
    // step of -200, and that is passed on to the clocks as well. Zero means that no layer set a
    // time.
    if (step != 0)
        e.resetRemainingTime(step);
    return step;
}

// The reference e is bound from h, so h has to stay declared first; members are initialised in the
// order of their declaration.
struct Animator {
    EngineHarness h{parkedGame()};
    TovraneLabel& e = h.engine();
};

}  // namespace

TEST(AnimationTiming, OneLayerStepsAndTheTimeUntilItsNextStep)
{
    struct Case {
        const char* name;
        std::vector<int> durations;
        int loop_kind;
        bool shown;
        std::vector<int> steps;  // what each tick returns
        std::vector<int> cells;  // the cell after each tick
    };
    // The lists steps and cells are read by the same index and must have equal length. In the loop
    // 1 case the last cell's 150 ms arrive as a step of 100 and one of 50, after which the full
    // 150 comes back at each tick while the cell stays at 2.
    const Case cases[] = {
        {"three cells of 100 ms loop, the first change at the first tick", {100, 100, 100}, 0, true,
         {100, 100, 100, 100, 100}, {1, 2, 0, 1, 2}},
        // Each cell stays for the longer of its own and the previous cell's duration: 300 ms both.
        {"cells of 100 and 300 ms", {100, 300}, 0, true, {100, 200, 300, -200, 100, 200}, {1, 1, 0, 0, 1, 1}},
        {"loop 1 stops on the last cell and keeps its duration", {100, 100, 150}, 1, true,
         {100, 100, 50, 150, 150}, {1, 2, 2, 2, 2}},
        {"loop 2 turns back at the end", {100, 100, 100}, 2, true, {100, 100, 100, 100, 100}, {1, 2, 1, 0, 1}},
        {"a hidden layer neither steps nor shortens the timer", {100, 100, 100}, 0, false, {0, 0}, {0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new engine for each case keeps the clocks and cells of one case from reaching the
        // next.
        Animator a;
        ASSERT_TRUE(a.h.ready());
        AnimationInfo& sprite = a.e.sprite_layers[7];
        animatedLayer(sprite, 30, c.durations, c.loop_kind);
        // This has to follow animatedLayer, which sets shown to true for whatever it prepares.
        sprite.shown = c.shown;
        for (size_t i = 0; i < c.steps.size(); ++i) {
            SCOPED_TRACE("tick " + std::to_string(i));
            EXPECT_EQ(tick(a.e), c.steps[i]);
            EXPECT_EQ(sprite.cell_index, c.cells[i]);
        }
    }
}

TEST(AnimationTiming, NothingAnimatingGivesZero)
{
    Animator a;
    ASSERT_TRUE(a.h.ready());
    // Shown with cells and durations, but not animating.
    animatedLayer(a.e.sprite_layers[3], 0, {100, 100});
    // Turned off after the helper turned it on, so animating is the one condition missing here.
    a.e.sprite_layers[3].animating = false;
    EXPECT_EQ(a.e.proceedAnimation(), 0);
    EXPECT_EQ(a.e.sprite_layers[3].cell_index, 0);
}

TEST(AnimationTiming, TwoLayersShareTheTimer)
{
    Animator a;
    ASSERT_TRUE(a.h.ready());
    AnimationInfo& fast = a.e.sprite_layers[1];
    // Far from index 1, so stepping has to reach beyond the low sprite numbers.
    AnimationInfo& slow = a.e.sprite_layers[900];
    // Eight cells of 100 ms and four of 250 ms are enough for neither layer to wrap round by 500
    // ms, so a cell index equals the number of changes so far.
    animatedLayer(fast, 0, {100, 100, 100, 100, 100, 100, 100, 100});
    animatedLayer(slow, 40, {250, 250, 250, 250});

    // Ticks at 0, 100, 200, 250, 300, 400 and 500 ms.
    const int steps[] = {100, 100, 50, 50, 100, 100};
    // Each step is the smaller of the two clocks. At 200 ms the fast layer has 100 ms left and the
    // slow one 50, so 50 is returned; at 250 ms only the slow layer changes, and the fast one
    // still has 50 ms to go.
    const int fast_cells[] = {1, 2, 3, 3, 4, 5};
    const int slow_cells[] = {1, 1, 1, 2, 2, 2};
    for (size_t i = 0; i < std::size(steps); ++i) {
        SCOPED_TRACE("tick " + std::to_string(i));
        EXPECT_EQ(tick(a.e), steps[i]);
        EXPECT_EQ(fast.cell_index, fast_cells[i]);
        EXPECT_EQ(slow.cell_index, slow_cells[i]);
    }
    tick(a.e);  // 500 ms: both change
    EXPECT_EQ(fast.cell_index, 6);
    EXPECT_EQ(slow.cell_index, 3);
}

TEST(AnimationTiming, CharactersTakePartToo)
{
    Animator a;
    ASSERT_TRUE(a.h.ready());
    animatedLayer(a.e.character_layers[2], 0, {70, 70});
    EXPECT_EQ(tick(a.e), 70);
    EXPECT_EQ(a.e.character_layers[2].cell_index, 1);
}

TEST(AnimationTiming, TheCursorOfTheClickStateAnimatesUnlessATextgosubIsSet)
{
    struct Case {
        const char* name;
        int clickstr_state;
        bool textgosub;
        int click_cells, page_cells;  // the cursors' cells after one tick
    };
    // The two cursors have different durations, 80 and 90 ms, so the returned step tells which of
    // them set the timer, besides the cell that moved. A step of 0 shows that neither took part.
    const Case cases[] = {
        {"click wait: the click cursor", 1, false, 1, 0},
        {"page wait: the page cursor", 2, false, 0, 1},
        {"no wait: neither", 0, false, 0, 0},
        {"with textgosub: neither", 1, true, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Animator a;
        ASSERT_TRUE(a.h.ready());
        TovraneLabel& e = a.e;
        animatedLayer(e.cursor_layers[0], 100, {80, 80}, 0, BLUE);
        animatedLayer(e.cursor_layers[1], 140, {90, 90}, 0, BLUE);
        e.clickstr_state = c.clickstr_state;
        if (c.textgosub)
            e.textgosub_label = "hook";
        const int step = tick(e);
        EXPECT_EQ(e.cursor_layers[0].cell_index, c.click_cells);
        EXPECT_EQ(e.cursor_layers[1].cell_index, c.page_cells);
        EXPECT_EQ(step, c.click_cells ? 80 : c.page_cells ? 90 : 0);
    }
}

TEST(AnimationTiming, StoppingTheWaitErasesTheCursorOnlyWithoutTextgosub)
{
    for (const bool textgosub : {false, true}) {
        SCOPED_TRACE(textgosub ? "with textgosub" : "without textgosub");
        Animator a;
        ASSERT_TRUE(a.h.ready());
        TovraneLabel& e = a.e;
        AnimationInfo& cursor = e.cursor_layers[0];
        animatedLayer(cursor, 100, {80}, 0, BLUE);
        e.clickstr_state = 1;
        // The pixels are read at an offset of 2 from this rectangle, which is in screen
        // coordinates, unlike the script coordinates of the layer.
        const SDL_Rect area = e.layerScreenArea(cursor);
        e.flushDirect(area, REFRESH_SCENE | REFRESH_CURSOR);
        // The cursor must be visible before the wait is stopped; otherwise the black pixel
        // expected at the end would prove nothing.
        ASSERT_EQ(dominant(px16(e.screen_surface, area.x + 2, area.y + 2)), 'b');
        if (textgosub)
            e.textgosub_label = "hook";

        // Without a timed wait nothing happens.
        e.wait_flags = EV_TEXT;
        e.stopAnimation(1);
        EXPECT_EQ(dominant(px16(e.screen_surface, area.x + 2, area.y + 2)), 'b');

        // With the timer bit added the same call takes effect: it clears that bit but leaves
        // EV_TEXT, and sets the remaining time to -1. The cursor goes black without textgosub and
        // stays blue with it.
        e.wait_flags = EV_TEXT | EV_TIMER;
        e.remaining_time = 500;
        e.stopAnimation(1);
        EXPECT_EQ(e.wait_flags, EV_TEXT);
        EXPECT_EQ(e.remaining_time, -1);
        EXPECT_EQ(dominant(px16(e.screen_surface, area.x + 2, area.y + 2)), textgosub ? 'b' : 'k');
    }
}
