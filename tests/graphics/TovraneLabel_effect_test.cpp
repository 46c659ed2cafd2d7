// Transition effects: the frame of every type at a given elapsed time, masks from BMP files, the
// step protocol (first step, instant, effect cut, shakes, no duration), and print run from scripts.
#include <gtest/gtest.h>

#include <climits>
#include <vector>

#include "graphics/ImageFiles.h"
#include "graphics/SurfaceFixtures.h"

namespace {

// Every pixel of the two pictures tells where it came from; the top bit tells which picture.
uint16_t oldAt(int x, int y)
{
    // The mask keeps the top bit clear, and the sum can pass it: at (319, 239) it is 33542 and
    // wraps to 774. At (0, 0) the value is 0, the same as black.
    return static_cast<uint16_t>((x * 7 + y * 131) & 0x7FFF);
}

uint16_t newAt(int x, int y)
{
    // With the top bit set, a pixel of the new picture can equal neither an old pixel nor black,
    // so a single value settles which picture it came from.
    return static_cast<uint16_t>(0x8000 | ((x * 13 + y * 61) & 0x7FFF));
}

void paint(SDL_Surface* s, uint16_t (*colour)(int, int))
{
    for (int y = 0; y < s->h; ++y)
        for (int x = 0; x < s->w; ++x)
            setPx16(s, x, y, colour(x, y));
}

// The old picture on the screen and in effect_src_surface, the new scene in effect_dst_surface,
// the whole screen dirty: the state of an effect after its first step.
void prepareFrame(TovraneLabel& e)
{
    // The frame is drawn over the old picture, so each pixel that an effect leaves alone still
    // reads as old.
    paint(e.accumulation_surface.get(), oldAt);
    paint(e.effect_src_surface.get(), oldAt);
    paint(e.effect_dst_surface.get(), newAt);
    // The drawing is confined to the dirty area; clearing it and then filling the whole screen
    // removes what an earlier frame or test left in it.
    e.dirty_rect.clear();
    e.dirty_rect.fill(e.screen_width, e.screen_height);
}

enum class From { OLD, NEW, BLACK, BLEND };

// A table row gives the pixel to look at and where its colour should come from. For BLACK the
// source position is ignored.
struct Expect {
    int x, y;
    From from;
    int sx, sy;  // where in that picture; for BLEND the weight in sx
};

uint16_t expected(const Expect& k)
{
    switch (k.from) {
    case From::OLD:
        return oldAt(k.sx, k.sy);
    case From::NEW:
        return newAt(k.sx, k.sy);
    case From::BLACK:
        return 0;
    case From::BLEND:
        // A cross-fade does not move anything, so both colours are taken at the pixel itself.
        // Weight 0 stands for the old picture, and larger weights bring in more of the new.
        return blendRGB565(oldAt(k.x, k.y), newAt(k.x, k.y), static_cast<uint32_t>(k.sx));
    }
    return 0;
}

// The amplitude comes last and has a default, so the rows for effects other than shakes can leave
// it out. It becomes the number of the EffectLink in checkFrames.
struct FrameCase {
    const char* name;
    int type, duration, t;
    std::vector<Expect> pixels;
    int amplitude = 0;
};

void checkFrames(TovraneLabel& e, const std::vector<FrameCase>& cases, SDL_Surface* mask = nullptr)
{
    for (const FrameCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Repainting for each case means a frame is judged alone; without it the pixels left by
        // one case would pass for those of the next.
        prepareFrame(e);
        EffectLink effect{c.amplitude, c.type, c.duration, ""};
        // The elapsed time is handed in directly, so these frames depend on neither a clock nor
        // the step logic of doEffect.
        e.drawEffectFrame(effect, c.type, c.t, mask);
        for (const Expect& k : c.pixels) {
            SCOPED_TRACE("pixel " + std::to_string(k.x) + "," + std::to_string(k.y));
            EXPECT_EQ(px16(e.accumulation_surface.get(), k.x, k.y), expected(k));
        }
    }
}

// The engine reference is taken from h and relies on h being declared, and so initialised, before
// it. Scripts other than the parked one are passed in by the tests that run commands.
struct Effects {
    EngineHarness h;
    TovraneLabel& e = h.engine();
    explicit Effects(const std::string& script = parkedGame()) : h(script) {}
};

// Runs one effect to its end by calling its steps directly, as the ticks would.
int runToEnd(TovraneLabel& e, int id, int scene_kind, int max_steps = 10000)
{
    // Counts the calls that did not finish the effect, so one that ends at its first call gives 0.
    // If the limit is reached the limit itself is returned, which makes a check for fewer than
    // max_steps fail instead of looping for good. The delay lets real time pass between the steps.
    int steps = 0;
    while (e.doEffect(id, scene_kind) != RESULT_CONTINUE && ++steps < max_steps)
        SDL_Delay(1);
    return steps;
}

constexpr uint16_t RED = 0xF800;

}  // namespace

// A screen of 320 × 240 with ratio 1/2: shutters 8 pixels apart, curtains 12, shake unit 6.
TEST(EffectFrames, SweepsScrollsAndMosaics)
{
    Effects f;
    ASSERT_TRUE(f.h.ready());
    using F = From;
    // Most rows probe both sides of an edge. Shutters: 8 × 500 / 1000 = 4 columns of every 8, so
    // column 3 is new and 4 is old. Curtains: the band at 0 fills its 12 columns, the one at 36
    // stops after 11, at 120 after 8 and at 312 after 1. Scrolling right at a quarter shifts by
    // 320 / 4 = 80, so column 100 shows old column 20.
    const std::vector<FrameCase> cases = {
        {"shutters right: 40 bands of 4 at half time", 2, 1000, 500,
         {{0, 0, F::NEW, 0, 0}, {3, 5, F::NEW, 3, 5}, {4, 5, F::OLD, 4, 5}, {8, 5, F::NEW, 8, 5},
          {315, 5, F::NEW, 315, 5}, {316, 5, F::OLD, 316, 5}}},
        {"shutters at t 0 draw nothing", 2, 1000, 0, {{0, 0, F::OLD, 0, 0}}},
        {"shutters left: bands end one short of each unit", 3, 1000, 500,
         {{2, 0, F::OLD, 2, 0}, {3, 0, F::NEW, 3, 0}, {6, 0, F::NEW, 6, 0}, {7, 0, F::OLD, 7, 0},
          {318, 0, F::NEW, 318, 0}, {319, 0, F::OLD, 319, 0}}},
        {"shutters down", 4, 1000, 250,
         {{0, 1, F::NEW, 0, 1}, {0, 2, F::OLD, 0, 2}, {9, 233, F::NEW, 9, 233}, {9, 234, F::OLD, 9, 234}}},
        {"shutters up", 5, 1000, 250,
         {{0, 4, F::OLD, 0, 4}, {0, 5, F::NEW, 0, 5}, {0, 6, F::NEW, 0, 6}, {0, 7, F::OLD, 0, 7},
          {0, 238, F::NEW, 0, 238}, {0, 239, F::OLD, 0, 239}}},
        {"curtain right: later bands narrower", 6, 1000, 500,
         {{11, 0, F::NEW, 11, 0}, {23, 0, F::NEW, 23, 0}, {46, 0, F::NEW, 46, 0}, {47, 0, F::OLD, 47, 0},
          {127, 0, F::NEW, 127, 0}, {128, 0, F::OLD, 128, 0}, {312, 0, F::NEW, 312, 0}, {313, 0, F::OLD, 313, 0}}},
        {"curtain right early", 6, 1000, 250,
         {{5, 0, F::NEW, 5, 0}, {6, 0, F::OLD, 6, 0}, {40, 0, F::NEW, 40, 0}, {41, 0, F::OLD, 41, 0}}},
        {"curtain right: a band may pass its unit", 6, 1000, 900, {{20, 0, F::NEW, 20, 0}}},
        {"curtain left", 7, 1000, 500,
         {{319, 0, F::NEW, 319, 0}, {284, 0, F::NEW, 284, 0}, {273, 0, F::NEW, 273, 0}, {272, 0, F::OLD, 272, 0}}},
        {"curtain down", 8, 1000, 500, {{0, 11, F::NEW, 0, 11}, {0, 34, F::NEW, 0, 34}, {0, 35, F::OLD, 0, 35}}},
        {"curtain down: a band may pass its unit", 8, 1000, 900, {{0, 20, F::NEW, 0, 20}}},
        {"curtain up", 9, 1000, 500,
         {{0, 228, F::NEW, 0, 228}, {0, 216, F::NEW, 0, 216}, {0, 205, F::NEW, 0, 205}, {0, 204, F::OLD, 0, 204}}},
        {"curtain up: no limit either", 9, 1000, 900, {{0, 219, F::NEW, 0, 219}, {0, 218, F::NEW, 0, 218}}},
        {"cross-fade: value 128 blends with weight 16", 10, 1000, 500,
         {{0, 0, F::BLEND, 16, 0}, {200, 100, F::BLEND, 16, 0}}},
        {"cross-fade at t 0", 10, 1000, 0, {{7, 7, F::BLEND, 0, 0}}},
        {"scroll right", 11, 1000, 250,
         {{100, 10, F::OLD, 20, 10}, {319, 10, F::OLD, 239, 10}, {5, 10, F::NEW, 244, 10}}},
        {"scroll left", 12, 1000, 250,
         {{5, 10, F::OLD, 85, 10}, {250, 10, F::NEW, 11, 10}, {319, 10, F::OLD, 319, 10}}},
        {"scroll down", 13, 1000, 500, {{3, 130, F::OLD, 3, 10}, {3, 5, F::NEW, 3, 124}}},
        {"scroll up", 14, 1000, 500, {{3, 5, F::OLD, 3, 125}, {3, 130, F::NEW, 3, 11}, {3, 239, F::OLD, 3, 239}}},
        {"mosaic out at t 0: 5-pixel blocks of the old picture", 16, 1000, 0,
         {{7, 3, F::OLD, 5, 4}, {0, 239, F::OLD, 0, 239}, {319, 236, F::OLD, 315, 239}}},
        {"mosaic out at half time: 40-pixel blocks", 16, 1000, 500, {{7, 3, F::OLD, 0, 39}}},
        {"mosaic out at the end: 160-pixel blocks", 16, 1000, 999, {{170, 100, F::OLD, 160, 239}, {7, 3, F::OLD, 0, 79}}},
        {"mosaic in starts coarse on the new scene", 17, 1000, 0, {{170, 100, F::NEW, 160, 239}, {7, 3, F::NEW, 0, 79}}},
        {"mosaic in ends fine", 17, 1000, 999, {{7, 3, F::NEW, 5, 4}}},
        {"none draws nothing", 0, 1000, 500, {{3, 3, F::OLD, 3, 3}}},
        {"instant draws nothing per frame", 1, 0, 0, {{3, 3, F::OLD, 3, 3}}},
        {"no duration draws nothing", 10, 0, 0, {{3, 3, F::OLD, 3, 3}}},
    };
    // The mosaic rows show that the block grid starts at the left and bottom edges and that a
    // block takes the colour of its bottom left pixel: with 5-pixel blocks (7, 3) reads (5, 4).
    // With 160-pixel blocks the rows split at 80, so (7, 3) reads (0, 79) and (170, 100) reads
    // (160, 239).
    checkFrames(f.e, cases);
}

TEST(EffectFrames, Shakes)
{
    Effects f;
    ASSERT_TRUE(f.h.ready());
    using F = From;
    // Amplitude 5 over 1000 ms: at t 50 the sine peaks, 6 × 5 × 950 / 1000 = 28.5 → 28 pixels.
    const std::vector<FrameCase> cases = {
        {"vertical at the peak", 100, 1000, 50, {{3, 40, F::NEW, 3, 12}, {3, 10, F::BLACK, 0, 0}}, 5},
        {"vertical at t 0 is unshifted", 100, 1000, 0, {{3, 10, F::NEW, 3, 10}}, 5},
        {"horizontal keeps the uncovered strip", 101, 1000, 50, {{40, 3, F::NEW, 12, 3}, {10, 3, F::OLD, 10, 3}}, 5},
        {"horizontal at the trough, truncated toward zero", 101, 1000, 150,
         {{10, 3, F::NEW, 35, 3}, {294, 3, F::NEW, 319, 3}, {300, 3, F::OLD, 300, 3}}, 5},
        {"amplitude 0 stays still", 100, 1000, 50, {{3, 10, F::NEW, 3, 10}}, 0},
        // sin(2π × 2·10^9 / (2^31 − 1)) × 6 × 2·10^9 is beyond the screen and an int: the picture leaves it.
        {"vertical beyond the screen", 100, INT_MAX, 1, {{3, 10, F::BLACK, 0, 0}, {300, 230, F::BLACK, 0, 0}},
         2000000000},
        {"horizontal beyond the screen", 101, INT_MAX, 1, {{3, 10, F::OLD, 3, 10}, {300, 230, F::OLD, 300, 230}},
         2000000000},
    };
    // At t 150 the sine is at its trough: 6 × 5 × 850 / 1000 = 25.5, cut to 25, so column 10 shows
    // new column 35, and 294 shows 319, the last one there is. A vertical shake blackens the rows
    // it uncovers, while a horizontal one leaves the old picture in the uncovered columns.
    checkFrames(f.e, cases);

    // The random shake moves by -2a, 0 or 2a on each axis, unscaled.
    for (int i = 0; i < 20; ++i) {
        prepareFrame(f.e);
        f.e.drawEffectFrame(EffectLink{3, 102, 1000, ""}, 102, 100, nullptr);
        // With amplitude 3 there are nine possible shifts. Two distant pixels have to agree on the
        // same one, and exactly one shift may fit, which also rules out a picture that is torn or
        // scaled.
        int matches = 0;
        for (int dx : {-6, 0, 6})
            for (int dy : {-6, 0, 6})
                matches += px16(f.e.accumulation_surface.get(), 100, 100) == newAt(100 - dx, 100 - dy) &&
                           px16(f.e.accumulation_surface.get(), 200, 150) == newAt(200 - dx, 150 - dy);
        EXPECT_EQ(matches, 1);
    }
    // An amplitude beyond the screen either keeps an axis still or moves the picture off it.
    for (int i = 0; i < 20; ++i) {
        prepareFrame(f.e);
        f.e.drawEffectFrame(EffectLink{2000000000, 102, INT_MAX, ""}, 102, 100, nullptr);
        // A pixel of the new picture has its top bit set, so 0 can only be the black left behind
        // when either axis has moved the picture away.
        const uint16_t p = px16(f.e.accumulation_surface.get(), 100, 100);
        EXPECT_TRUE(p == 0 || p == newAt(100, 100)) << p;
    }
}

TEST(EffectFrames, CopiesAndBlendsStayInsideTheDirtyArea)
{
    Effects f;
    ASSERT_TRUE(f.h.ready());
    TovraneLabel& e = f.e;
    // One type that copies bands and one that blends, since both kinds of drawing have to respect
    // the dirty area.
    for (int type : {2, 10}) {
        SCOPED_TRACE(type);
        prepareFrame(e);
        e.dirty_rect.clear();
        // The box covers columns and rows 10 to 29, so the probes at 9 and 30 are the nearest
        // pixels outside it.
        e.dirty_rect.add(SDL_Rect{10, 10, 20, 20});
        e.drawEffectFrame(EffectLink{0, type, 1000, ""}, type, 500, nullptr);
        EXPECT_EQ(px16(e.accumulation_surface.get(), 10, 9), oldAt(10, 9));
        EXPECT_EQ(px16(e.accumulation_surface.get(), 9, 10), oldAt(9, 10));
        EXPECT_EQ(px16(e.accumulation_surface.get(), 10, 30), oldAt(10, 30));
        // The shutters leave a new pixel here and the cross-fade a mixed one, so the shared check
        // asks just for a change.
        EXPECT_NE(px16(e.accumulation_surface.get(), 10, 10), oldAt(10, 10));
    }
    // The shutter band at 8..11 is cut at the box's left edge.
    EXPECT_EQ(px16(e.accumulation_surface.get(), 11, 10), blendRGB565(oldAt(11, 10), newAt(11, 10), 16));
}

TEST(EffectFrames, UnknownTypesCrossFadeWithAMessage)
{
    Effects f;
    ASSERT_TRUE(f.h.ready());
    prepareFrame(f.e);
    testing::internal::CaptureStdout();
    f.e.drawEffectFrame(EffectLink{0, 42, 1000, ""}, 42, 500, nullptr);
    // Pushes buffered output to the captured stream before it is read.
    fflush(stdout);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "effect No. 42 is not implemented. Crossfade is substituted for that.\n");
    // Half of the duration gives weight 16, the same as type 10 does at that time.
    EXPECT_EQ(px16(f.e.accumulation_surface.get(), 4, 4), blendRGB565(oldAt(4, 4), newAt(4, 4), 16));
}

// Ratio 1/1, so the mask file keeps its pixels: blue 0, 8, 16 and 31 of 31 in its four columns.
TEST(EffectFrames, MasksFromBMPFiles)
{
    // The mode line has to stand at the very start of the script, in front of the parked game.
    Effects f(";mode320\n" + parkedGame());
    ASSERT_TRUE(f.h.ready());
    TovraneLabel& e = f.e;
    // The grey levels keep their top five bits: 0x40 becomes 8 and 0x80 becomes 16. For the ramp
    // below the weight is 32 minus that level, limited to 31, which gives 31, 24, 16 and 1. For
    // the threshold, level 16 does not yet pass at value 16.
    const uint32_t levels[] = {0x000000, 0x404040, 0x808080, 0xFFFFFF};
    writeBMP((f.h.game().path() / "mask.bmp").string(), 4, 1, [&](int x, int) { return levels[x]; });
    // Two pixels wide against the four of mask.bmp, so the width alone tells which mask is in use.
    writeFlatBMP(f.h, "other.bmp", 2, 2, 0xFFFFFF);

    EffectLink effect{-2, 15, 1000, "mask.bmp"};
    // The last argument marks the first step, when the mask is looked up by the name in the
    // effect. Later steps pass false and must get the same surface back without loading it again.
    SDL_Surface* mask = e.effectMask(-2, effect, true);
    ASSERT_NE(mask, nullptr);
    EXPECT_EQ(mask->w, 4);
    EXPECT_EQ(e.effectMask(-2, effect, false), mask);  // later steps use the loaded mask

    using F = From;
    // Value 128 (v 16): the threshold passes columns 0 and 1 whole; the ramp with value 256 (v 32)
    // gives weights 31, 24, 16 and 1; the mask repeats every 4 columns and on every row.
    checkFrames(e,
                {{"threshold", 15, 1000, 500,
                  {{0, 0, F::BLEND, 31, 0}, {1, 0, F::BLEND, 31, 0}, {2, 0, F::OLD, 2, 0}, {3, 9, F::OLD, 3, 9},
                   {4, 7, F::BLEND, 31, 0}}},
                 {"threshold at t 0", 15, 1000, 0, {{0, 0, F::OLD, 0, 0}}},
                 {"ramp", 18, 1000, 500,
                  {{0, 0, F::BLEND, 31, 0}, {1, 0, F::BLEND, 24, 0}, {2, 5, F::BLEND, 16, 0}, {3, 0, F::BLEND, 1, 0},
                   {7, 200, F::BLEND, 1, 0}}}},
                mask);
    // Without a mask both cross-fade.
    checkFrames(e, {{"threshold without a mask", 15, 1000, 500, {{2, 0, F::BLEND, 16, 0}}},
                    {"ramp without a mask", 18, 1000, 500, {{3, 0, F::BLEND, 16, 0}}}});

    // A new name on the command's own effect brings its own mask; no name, no mask.
    effect.image_name = "other.bmp";
    // The id is still -2, so a mask kept under the id alone would give the old one; the changed
    // name has to win on a first step.
    SDL_Surface* other = e.effectMask(-2, effect, true);
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(other->w, 2);
    effect.image_name.clear();
    EXPECT_EQ(e.effectMask(-2, effect, true), nullptr);
}

// Covers the handover between setEffect and the first doEffect: setEffect starts the wait and puts
// the counter at 0, and the first step, seeing that 0, saves the old picture, composes the new
// scene and draws the frame at t 0.
TEST(EffectSteps, FirstStepKeepsTheOldPictureAndComposesTheNewScene)
{
    Effects f;
    ASSERT_TRUE(f.h.ready());
    TovraneLabel& e = f.e;
    paint(e.accumulation_surface.get(), oldAt);
    // A red opaque background is the new scene here, easy to tell from the old picture when the
    // first step composes it.
    e.bg_layer.remove();
    e.bg_layer.allocImage(320, 240);
    e.bg_layer.fill(255, 0, 0, 255);
    e.bg_layer.transparency_mode = TM_OPAQUE;
    e.dirty_rect.clear();
    e.dirty_rect.fill(320, 240);
    // The long duration keeps the effect from ending within the single step under test.
    e.tmp_effect = EffectLink{-2, 10, 100000, ""};
    ASSERT_EQ(e.setEffect(10), RESULT_WAIT | RESULT_REREAD);
    EXPECT_EQ(e.wait_flags, EV_EFFECT);
    EXPECT_EQ(e.effect_counter, 0);

    EXPECT_EQ(e.doEffect(-2, TovraneLabel::EFFECT_SCENE_COMPOSE), RESULT_WAIT | RESULT_REREAD);
    EXPECT_EQ(px16(e.effect_src_surface.get(), 50, 60), oldAt(50, 60));
    EXPECT_EQ(dominant(px16(e.effect_dst_surface.get(), 50, 60)), 'r');
    EXPECT_EQ(px16(e.accumulation_surface.get(), 50, 60), oldAt(50, 60));  // the frame at t 0
    EXPECT_EQ(e.effect_counter, 1);  // the first step counts as 1 ms
    EXPECT_EQ(e.wait_flags, EV_EFFECT);

    // A prepared scene is taken as it is.
    e.effect_counter = 0;
    // Painted over the red scene of the step before; if this step composed again, the red would
    // return and the check below would fail.
    paint(e.effect_dst_surface.get(), newAt);
    e.doEffect(-2, TovraneLabel::EFFECT_SCENE_PREPARED);
    EXPECT_EQ(px16(e.effect_dst_surface.get(), 50, 60), newAt(50, 60));
}

TEST(EffectSteps, EffectNumberZeroStartsNothing)
{
    Effects f;
    ASSERT_TRUE(f.h.ready());
    // A marker value: the effect that is not started must leave the counter alone, where a started
    // one sets it to 0.
    f.e.effect_counter = 77;
    EXPECT_EQ(f.e.setEffect(0), RESULT_CONTINUE);
    EXPECT_EQ(f.e.wait_flags, EV_IDLE);
    EXPECT_EQ(f.e.effect_counter, 77);
}

TEST(EffectSteps, EndingPutsTheNewSceneOnTheScreen)
{
    struct Case {
        const char* name;
        int type, duration;
        bool cut;  // effectcut in skip mode
        int max_steps;
        bool counter_zero, presented;
    };
    // A limit of 1 step demands that the first call finishes the effect. The counter returns to 0
    // for instant effects, including those cut short in skip mode, while a timed effect leaves its
    // elapsed time there, at least the duration.
    const Case cases[] = {
        {"instant: one step, counter back to 0", 1, 0, false, 1, true, true},
        {"no duration: one step", 10, 0, false, 1, false, true},
        {"cross-fade runs its time", 10, 30, false, 10000, false, true},
        {"effect cut in skip mode: instant", 10, 100000, true, 1, true, true},
        {"none lasts its time and presents nothing", 0, 30, false, 10000, false, false},
    };
    Effects f;
    ASSERT_TRUE(f.h.ready());
    TovraneLabel& e = f.e;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        prepareFrame(e);
        // The fill colour has its top bit clear, so it cannot be mistaken for the new picture; if
        // it is still there at the end, nothing was presented.
        SDL_FillRect(e.screen_surface, nullptr, 0x1234);
        e.effect_cut_flag = c.cut;
        e.skip_mode = c.cut;
        e.tmp_effect = EffectLink{-2, c.type, c.duration, ""};
        // The type that runs comes from tmp_effect through id -2. The number given here just has
        // to be non-zero, because setEffect(0) starts nothing and type 0 could not be tested.
        e.setEffect(c.type == 0 ? 5 : c.type);  // a defined effect may be of type 0
        const int steps = runToEnd(e, -2, TovraneLabel::EFFECT_SCENE_PREPARED);
        EXPECT_LT(steps, c.max_steps);
        EXPECT_EQ(e.wait_flags, EV_IDLE);
        EXPECT_EQ(e.effect_counter == 0, c.counter_zero);
        if (!c.counter_zero)
            EXPECT_GE(e.effect_counter, c.duration);
        // This holds even for type 0: the new scene ends up in the composed picture, while the
        // screen and the dirty area are left for a later refresh.
        EXPECT_EQ(px16(e.accumulation_surface.get(), 100, 100), newAt(100, 100));
        EXPECT_EQ(px16(e.screen_surface, 100, 100), c.presented ? newAt(100, 100) : 0x1234);
        EXPECT_EQ(e.dirty_rect.area == 0, c.presented);
    }
}

TEST(EffectSteps, ShakesEndUnshiftedAndAlwaysEnd)
{
    Effects f;
    ASSERT_TRUE(f.h.ready());
    TovraneLabel& e = f.e;
    // Amplitude 0 is included because an effect that does not move the picture must end like the
    // others; the two durations end the shake at different points of its swing.
    for (const EffectLink& shake : {EffectLink{5, 100, 20, ""}, EffectLink{5, 101, 40, ""},
                                    EffectLink{0, 100, 20, ""}, EffectLink{50, 100, 20, ""}}) {
        SCOPED_TRACE(std::to_string(shake.effect) + " amplitude " + std::to_string(shake.number));
        prepareFrame(e);
        e.tmp_effect = shake;
        e.setEffect(shake.effect);
        // The calls are at least 1 ms apart and the longest shake lasts 40 ms, so 1000 calls is
        // far beyond a normal run and is reached only if the effect does not end.
        EXPECT_LT(runToEnd(e, -2, TovraneLabel::EFFECT_SCENE_PREPARED), 1000);
        // Two opposite corners and the centre match the unshifted picture, so no offset remains
        // from the last frame.
        for (auto [x, y] : {std::pair{0, 0}, {160, 120}, {319, 239}})
            EXPECT_EQ(px16(e.screen_surface, x, y), newAt(x, y));
    }
}

// A number alone refers to a defined effect: the id is that number and tmp_effect is not touched.
// With a duration the arguments describe the command's own effect, which is stored in tmp_effect
// under id -2.
TEST(EffectSteps, EffectArgumentsNameAnEffectOrFormTheCommandsOwn)
{
    Effects f;
    ASSERT_TRUE(f.h.ready());
    TovraneLabel& e = f.e;
    struct Case {
        const char* text;
        int number, id, type, duration;
        const char* image;
    };
    const Case cases[] = {
        {"3\n", 3, 3, -1, -1, nullptr},
        {"10,500\n", 10, -2, 10, 500, ""},
        {"15,200,\"m.bmp\"\n", 15, -2, 15, 200, "m.bmp"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Values that no case expects from the script, so a field that still holds them afterwards
        // was not written.
        e.tmp_effect = EffectLink{-2, -1, -1, "kept"};
        e.script_h.setCurrent(c.text);
        const TovraneLabel::EffectArguments arguments = e.readEffectArguments();
        EXPECT_EQ(arguments.number, c.number);
        EXPECT_EQ(arguments.id, c.id);
        EXPECT_EQ(e.tmp_effect.effect, c.type);
        EXPECT_EQ(e.tmp_effect.duration, c.duration);
        EXPECT_EQ(e.tmp_effect.image_name, c.image ? c.image : "kept");
    }
}

namespace {

// A red sprite over the black screen, then the effect under test, then %1 = 1.
std::string printGame(const std::string& define, const std::string& print)
{
    // The definitions must bring their own newline, as they go straight in front of game; the
    // print command must not, as one is added after it.
    return "*define\n" + define + "game\n*start\nlsp 1,\":c;red.bmp\",0,0\n" + print + "\nmov %1,1\nwait 1000000\n";
}

// The default point lies inside the red sprite, which starts at the top left corner.
uint16_t screenAt(TovraneLabel& e, int x = 10, int y = 10)
{
    return px16(e.screen_surface, x, y);
}

}  // namespace

TEST(PrintCommand, EachTickRunsOneStepUntilTheDurationHasPassed)
{
    Effects f(printGame("", "print 10,300"));
    ASSERT_TRUE(f.h.ready());
    writeFlatBMP(f.h, "red.bmp", 64, 64, 0xFF0000);
    TovraneLabel& e = f.e;
    f.h.start();
    // Stops after the first step: the counter has left 0, the script is still held at print, and
    // so %1 has not been set.
    ASSERT_TRUE(f.h.runUntil([&] { return e.effect_counter > 0; }));
    EXPECT_EQ(e.wait_flags, EV_EFFECT);
    EXPECT_EQ(f.h.var(1), 0);
    EXPECT_NE(dominant(screenAt(e)), 'r');  // the frame at t 0 is the old picture

    ASSERT_TRUE(f.h.runUntil([&] { return f.h.var(1) == 1; }));
    // The counter can pass 300, because it grows by the time between steps and the last step
    // seldom lands on the duration itself.
    EXPECT_GE(e.effect_counter, 300);
    // The bit alone is tested, since the wait command that follows sets flags of its own.
    EXPECT_FALSE(e.wait_flags & EV_EFFECT);
    EXPECT_EQ(screenAt(e), px16(e.effect_dst_surface.get(), 10, 10));
    EXPECT_EQ(dominant(screenAt(e)), 'r');
    EXPECT_EQ(screenAt(e, 100, 100), 0);  // outside the sprite nothing changed
}

namespace {

// The counted time of each step of `print 10,200` over a red sprite, the effect run to its end;
// with `early_ticks` a tick is posted at every poll besides the timer's own.
std::vector<int> crossFadeSteps(Effects& f, bool early_ticks)
{
    // Written before the start, because the sprite is loaded by the script's first command.
    writeFlatBMP(f.h, "red.bmp", 64, 64, 0xFF0000);
    TovraneLabel& e = f.e;
    f.h.start();
    std::vector<int> steps;
    int last_counter = 0;
    // EXPECT is used here and not ASSERT, which cannot leave a function that returns a value.
    EXPECT_TRUE(f.h.runUntil([&] {
        // The predicate runs at every poll, far more often than steps occur, so a step is noted
        // only when the counter has moved.
        if (e.effect_counter != last_counter) {
            steps.push_back(e.effect_step);
            last_counter = e.effect_counter;
        }
        // These extra ticks do not come from the timer and so test that the time passed, not the
        // arrival of a tick, decides when a step is due.
        if (early_ticks)
            f.h.push(userEvent(TICK_EVENT));
        return f.h.var(1) == 1;
    }));
    return steps;
}

}  // namespace

TEST(PrintCommand, StepsComeAtLeastEightMillisecondsApartAndEndOnTheNewScene)
{
    Effects f(printGame("", "print 10,200"));
    ASSERT_TRUE(f.h.ready());
    TovraneLabel& e = f.e;
    const std::vector<int> steps = crossFadeSteps(f, false);
    // Guards front() below and makes sure that the loop has at least one later step to check.
    ASSERT_GE(steps.size(), 2u);
    // The first step counts 1 ms; every later one the time since the one before.
    EXPECT_EQ(steps.front(), 1);
    for (size_t i = 1; i < steps.size(); ++i)
        EXPECT_GE(steps[i], 8) << "step " << i;
    // Steps of 8 ms or more cover 200 ms in at most 25; the two on top allow for the 1 ms first
    // step and some slack at the end.
    EXPECT_LE(steps.size(), 200u / 8 + 2);
    EXPECT_EQ(screenAt(e), px16(e.effect_dst_surface.get(), 10, 10));
    EXPECT_EQ(dominant(screenAt(e)), 'r');
}

// Ticks that come between the steps, as a timer that fires while it is armed again can post one,
// bring no step early.
TEST(PrintCommand, EarlyTicksBringNoStepBeforeItsTime)
{
    Effects f(printGame("", "print 10,200"));
    ASSERT_TRUE(f.h.ready());
    // The posted ticks may wake the effect early, but each counted step after the first must still
    // span 8 ms.
    const std::vector<int> steps = crossFadeSteps(f, true);
    ASSERT_GE(steps.size(), 2u);
    for (size_t i = 1; i < steps.size(); ++i)
        EXPECT_GE(steps[i], 8) << "step " << i;
    EXPECT_EQ(dominant(screenAt(f.e)), 'r');
}

TEST(PrintCommand, InstantNoneAndDefinedEffects)
{
    struct Case {
        const char* name;
        const char* define;
        const char* print;
        bool shown;       // the sprite is on the screen after the command
        bool counter_zero;
    };
    // The counter stays at 0 both for instant effects and for number 0, which starts no effect at
    // all; the shown column tells these apart. Type 15 with a missing mask falls back to a
    // cross-fade, so the sprite still appears and the time still runs.
    const Case cases[] = {
        {"effect 1 shows at once", "", "print 1", true, true},
        {"inline instant", "", "print 1,0", true, true},
        {"number 0 leaves it for the next refresh", "", "print 0", false, true},
        {"a defined cross-fade", "effect 2,10,50\n", "print 2", true, false},
        {"a defined effect of type 0 lasts without drawing", "effect 5,0,50\n", "print 5", false, false},
        {"a mask fade whose mask is missing", "", "print 15,50,\"nomask.bmp\"", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Effects f(printGame(c.define, c.print));
        ASSERT_TRUE(f.h.ready());
        writeFlatBMP(f.h, "red.bmp", 64, 64, 0xFF0000);
        TovraneLabel& e = f.e;
        testing::internal::CaptureStdout();
        f.h.start();
        const bool done = f.h.runUntil([&] { return f.h.var(1) == 1; });
        // Ends the capture and drops the text, before the assertion can leave the test with it
        // still open.
        testing::internal::GetCapturedStdout();
        ASSERT_TRUE(done);
        EXPECT_EQ(dominant(screenAt(e)) == 'r', c.shown);
        EXPECT_EQ(e.effect_counter == 0, c.counter_zero);
        EXPECT_FALSE(e.wait_flags & EV_EFFECT);
    }
}

// Takes the mask path through a script: the command loads the file on its first step, keeps it
// under its own id -2, and the fade still ends on the full new scene.
TEST(PrintCommand, MaskCrossFadeFromAFile)
{
    Effects f(";mode320\n" + printGame("", "print 18,100,\"mask.bmp\""));
    ASSERT_TRUE(f.h.ready());
    writeFlatBMP(f.h, "red.bmp", 32, 32, 0xFF0000);
    // Eight columns from black to 0xE0E0E0; in five bits their blue runs 0, 4, 8 up to 28, so the
    // columns fade at different times.
    writeBMP((f.h.game().path() / "mask.bmp").string(), 8, 8, [](int x, int) { return x * 0x202020u; });
    TovraneLabel& e = f.e;
    f.h.start();
    ASSERT_TRUE(f.h.runUntil([&] { return f.h.var(1) == 1; }));
    ASSERT_TRUE(e.effect_masks[-2].image);
    // At ratio 1/1 the mask keeps the width of its file.
    EXPECT_EQ(e.effect_masks[-2].image->w, 8);
    EXPECT_EQ(dominant(screenAt(e)), 'r');
    EXPECT_GE(e.effect_counter, 100);
}
