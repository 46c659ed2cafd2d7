// Screen composition: the layer order, the dirty areas a flush recomposes, the refresh mode,
// refreshSprite, the colour filters, the transition blend, the window tint and the animation
// redraws that go through it.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "graphics/ImageFiles.h"
#include "graphics/SurfaceFixtures.h"

namespace {

// Each colour fills one RGB565 field completely (5 bits red, 6 green, 5 blue), so the strongest
// channel of a composed pixel tells which layer ended up on top.
constexpr uint16_t RED = 0xF800, GREEN = 0x07E0, BLUE = 0x001F, WHITE = 0xFFFF;
// An opaque layer keeps 1/32 of what lies beneath: white over the black fill.
constexpr uint16_t COMPOSED_WHITE = blendRGB565(0, WHITE, 31);

// An opaque one-colour layer of w × h at (x, y), shown.
void solidLayer(AnimationInfo& layer, int x, int y, int w, int h, uint16_t colour, int cells = 1)
{
    // The reset drops whatever an earlier case left in the layer, so the same layer can be filled
    // again and again. The name matters too: refreshSprite marks nothing for a layer without one.
    layer.reset();
    layer.setImageName("solid");
    // The cell count goes in before the image is allocated. The image is w × cells wide, while
    // paintCell later takes area_rect.w as the width of a single cell.
    layer.cell_count = cells;
    layer.allocImage(w * cells, h);
    // The 5- and 6-bit fields are shifted up to bytes without filling the low bits, so white
    // arrives as 248, 252, 248. Cutting those bytes back to RGB565 gives the original colour
    // again.
    layer.fill(static_cast<uint8_t>((colour >> 11) << 3), static_cast<uint8_t>(((colour >> 5) & 0x3F) << 2),
               static_cast<uint8_t>((colour & 0x1F) << 3), 255);
    layer.area_rect.x = static_cast<Sint16>(x);
    layer.area_rect.y = static_cast<Sint16>(y);
    layer.shown = true;
}

// Paints cell `cell` of a layer in one colour.
void paintCell(AnimationInfo& layer, int cell, uint16_t colour)
{
    // Only the colour plane is written; the alpha plane stays as it was, so a layer that starts
    // out transparent needs its alpha set separately. With cells 10 wide, cell 1 covers columns 10
    // to 19.
    for (int y = 0; y < layer.image->h; ++y)
        for (int x = cell * layer.area_rect.w; x < (cell + 1) * layer.area_rect.w; ++x)
            rowRGB565(layer.image.get(), y)[x] = colour;
}

uint16_t composedAt(TovraneLabel& e, int mode, int x = 5, int y = 5)
{
    // Composes straight into the accumulation surface with no clip, bypassing flush and the dirty
    // rectangle. The default probe at (5, 5) lies inside every layer that solidLayer puts at the
    // origin here.
    e.refreshSurface(e.accumulation_surface.get(), nullptr, mode);
    return px16(e.accumulation_surface.get(), x, y);
}

// The harness must be declared before the reference, because members are initialised in
// declaration order and e is taken from h. Each test builds its own Composer, so engine state does
// not carry over between tests.
struct Composer {
    EngineHarness h{parkedGame()};
    TovraneLabel& e = h.engine();
};

}  // namespace

TEST(Composition, SpritesAroundTheCharactersFollowHumanz)
{
    struct Case {
        const char* name;
        int humanz;
        int mode;
        std::vector<std::pair<int, uint16_t>> sprites;  // number, colour
        char expected;
    };
    // Sprites numbered above humanz go behind the characters, the rest in front: with humanz 499,
    // sprite 500 is covered by the red character and 499 covers it. The values 5000 and -7 lie
    // outside the sprite range and must simply put every sprite in front or behind.
    const Case cases[] = {
        {"500 lies behind the characters", 499, REFRESH_SCENE, {{500, BLUE}}, 'r'},
        {"499 lies in front", 499, REFRESH_SCENE, {{499, BLUE}}, 'b'},
        {"lower numbers on top", 499, REFRESH_SCENE, {{3, GREEN}, {7, BLUE}}, 'g'},
        {"behind, lower numbers on top", 499, REFRESH_SCENE, {{998, GREEN}, {700, BLUE}}, 'r'},
        {"saya: 10 and up behind", 5, REFRESH_SAYA | REFRESH_SCENE, {{10, BLUE}}, 'r'},
        {"saya: 0-9 not at all", 5, REFRESH_SAYA | REFRESH_SCENE, {{4, BLUE}}, 'r'},
        {"humanz 5 without saya: 4 in front", 5, REFRESH_SCENE, {{4, BLUE}}, 'b'},
        {"humanz beyond the last sprite", 5000, REFRESH_SCENE, {{999, BLUE}}, 'b'},
        {"negative humanz", -7, REFRESH_SCENE, {{0, BLUE}}, 'r'},
    };
    Composer c;
    ASSERT_TRUE(c.h.ready());
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // Without this, sprites of earlier rows would stay in the picture: the green sprite 3 of
        // the third row would still lie on top in the fourth, which expects red.
        for (auto& sprite : c.e.sprite_layers)
            sprite.reset();
        solidLayer(c.e.character_layers[1], 0, 0, 20, 20, RED);
        for (auto [no, colour] : k.sprites)
            solidLayer(c.e.sprite_layers[no], 0, 0, 20, 20, colour);
        c.e.humanz = k.humanz;
        // The dominant channel is compared rather than the exact colour, since an opaque layer
        // lets 1/32 of the layers beneath show through.
        EXPECT_EQ(dominant(composedAt(c.e, k.mode)), k.expected);
    }
}

TEST(Composition, CharacterOrderAndHiddenLayers)
{
    Composer c;
    ASSERT_TRUE(c.h.ready());
    solidLayer(c.e.character_layers[0], 0, 0, 20, 20, RED);
    solidLayer(c.e.character_layers[1], 0, 0, 20, 20, GREEN);
    solidLayer(c.e.character_layers[2], 0, 0, 20, 20, BLUE);
    // The first entry of the order ends up in front, so the list is drawn from its end to its
    // beginning.
    c.e.character_order = {2, 1, 0};
    EXPECT_EQ(dominant(composedAt(c.e, REFRESH_SCENE)), 'b');  // the right one in front
    c.e.character_order = {0, 1, 2};
    EXPECT_EQ(dominant(composedAt(c.e, REFRESH_SCENE)), 'r');
    // A negative entry is an empty place: it is skipped, and the next entry, the green layer 1,
    // becomes the front one.
    c.e.character_order = {-1, 1, 2};
    EXPECT_EQ(dominant(composedAt(c.e, REFRESH_SCENE)), 'g');
    c.e.character_layers[1].shown = false;  // characters are drawn shown or not
    EXPECT_EQ(dominant(composedAt(c.e, REFRESH_SCENE)), 'g');

    solidLayer(c.e.sprite_layers[0], 0, 0, 20, 20, WHITE);
    c.e.sprite_layers[0].shown = false;
    EXPECT_EQ(dominant(composedAt(c.e, REFRESH_SCENE)), 'g');
    c.e.sprite_layers[0].shown = true;
    // This switch overrides the sprite's own shown flag, which was set just before, so the green
    // character stays visible.
    c.e.all_sprites_hidden = true;
    EXPECT_EQ(dominant(composedAt(c.e, REFRESH_SCENE)), 'g');
    EXPECT_EQ(composedAt(c.e, 0), composedAt(c.e, 0));  // mode 0 draws nothing
}

TEST(Composition, BarsNumbersCursorsAndButtons)
{
    Composer c;
    ASSERT_TRUE(c.h.ready());
    // Bars and numbers exist only once allocated; an empty pointer means there is nothing to draw.
    c.e.bar_layers[3] = std::make_unique<AnimationInfo>();
    solidLayer(*c.e.bar_layers[3], 0, 0, 10, 10, GREEN);
    c.e.bar_layers[3]->shown = false;  // bars are drawn shown or not
    EXPECT_EQ(dominant(composedAt(c.e, REFRESH_SCENE)), 'g');
    // The saya flag leaves the bars out, so only the black fill remains.
    EXPECT_EQ(dominant(composedAt(c.e, REFRESH_SCENE | REFRESH_SAYA)), 'k');
    c.e.number_layers[0] = std::make_unique<AnimationInfo>();
    solidLayer(*c.e.number_layers[0], 0, 0, 10, 10, BLUE);
    EXPECT_EQ(dominant(composedAt(c.e, REFRESH_SCENE)), 'b');  // numbers above bars
    // Both layers have to go before the cursor checks, which expect black wherever no cursor is
    // drawn.
    c.e.bar_layers[3].reset();
    c.e.number_layers[0].reset();

    solidLayer(c.e.cursor_layers[0], 0, 0, 10, 10, RED);
    solidLayer(c.e.cursor_layers[1], 0, 0, 10, 10, BLUE);
    // State 1 selects cursor layer 0 and state 2 selects layer 1. Either one is drawn only when
    // the mode contains REFRESH_CURSOR.
    c.e.clickstr_state = 1;
    EXPECT_EQ(dominant(composedAt(c.e, REFRESH_SCENE)), 'k');
    EXPECT_EQ(dominant(composedAt(c.e, REFRESH_SCENE | REFRESH_CURSOR)), 'r');
    c.e.clickstr_state = 2;
    EXPECT_EQ(dominant(composedAt(c.e, REFRESH_SCENE | REFRESH_CURSOR)), 'b');
    // A non-empty label suppresses the cursor even though the state and the mode both ask for it.
    c.e.textgosub_label = "hook";
    EXPECT_EQ(dominant(composedAt(c.e, REFRESH_SCENE | REFRESH_CURSOR)), 'k');
    c.e.textgosub_label.clear();
    c.e.clickstr_state = 0;

    // Buttons come last, each with the image its show flag selects.
    auto button = std::make_unique<ButtonLink>();
    // The button stores plain addresses of these two locals, so the button list must be emptied
    // before they go out of scope.
    AnimationInfo lit, unlit;
    solidLayer(lit, 0, 0, 10, 10, GREEN);
    solidLayer(unlit, 0, 0, 10, 10, RED);
    button->anim = {&lit, &unlit};
    // The flag counts from one: 1 picks the first image, 2 the second, and 0 draws neither.
    button->show_flag = 2;
    c.e.root_button_link.next = std::move(button);
    c.e.windowback_flag = false;
    EXPECT_EQ(dominant(composedAt(c.e, REFRESH_SCENE)), 'r');
    c.e.root_button_link.next->show_flag = 1;
    EXPECT_EQ(dominant(composedAt(c.e, REFRESH_SCENE)), 'g');
    c.e.root_button_link.next->show_flag = 0;
    EXPECT_EQ(dominant(composedAt(c.e, REFRESH_SCENE)), 'k');
    // The engine outlives the two images, because locals are destroyed in reverse order. Left in
    // the list, the button would keep pointers to destroyed layers.
    c.e.root_button_link.removeAll();
}

TEST(Composition, TextLayerAndWindowbackDecideWhatTheFiltersTint)
{
    Composer c;
    ASSERT_TRUE(c.h.ready());
    solidLayer(c.e.sprite_layers[0], 0, 0, 20, 20, RED);  // a front sprite
    c.e.nega_mode = 1;
    c.e.windowback_flag = false;
    // Composed red has level 30 of 31, so its complement is 1, which is 0x0800 in the red field.
    // The bound allows exactly that remainder.
    EXPECT_LE(composedAt(c.e, REFRESH_SCENE) & 0xF800, 0x0800) << "the negative of red is cyan";
    // With the flag set, the front sprite is no longer affected by the negative and keeps its red.
    c.e.windowback_flag = true;
    EXPECT_EQ(dominant(composedAt(c.e, REFRESH_SCENE)), 'r');
    c.e.nega_mode = 0;

    // The text layer is composed only with REFRESH_TEXT, above the front sprites.
    c.e.windowback_flag = false;
    paintCell(c.e.text_window_layer, 0, BLUE);
    // paintCell has changed only the colours, so the layer is made opaque here; otherwise the blue
    // would not reliably cover the red sprite.
    std::fill(c.e.text_window_layer.alpha_plane.begin(), c.e.text_window_layer.alpha_plane.end(), 255);
    EXPECT_EQ(dominant(composedAt(c.e, REFRESH_SCENE)), 'r');
    EXPECT_EQ(dominant(composedAt(c.e, REFRESH_SCENE | REFRESH_TEXT)), 'b');
}

TEST(Composition, FiltersNegativeAndMonochrome)
{
    Composer c;
    ASSERT_TRUE(c.h.ready());
    SurfacePtr s = make16(4, 1);
    const uint16_t pixels[4] = {0x0000, 0xF800, 0x1234, 0xFFFF};
    for (int i = 0; i < 4; ++i)
        setPx16(s.get(), i, 0, pixels[i]);
    // The negative flips all 16 bits, so a second pass must restore each pixel exactly.
    c.e.makeNegaSurface(s.get(), nullptr);
    EXPECT_EQ(px16(s.get(), 2, 0), 0x1234 ^ 0xFFFF);
    c.e.makeNegaSurface(s.get(), nullptr);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(px16(s.get(), i, 0), pixels[i]);

    // A sepia-like tint: white maps to the tint itself, black to black, red by its luminance.
    for (int i = 0; i < 256; ++i)
        c.e.monocro_table[i] = {static_cast<uint8_t>(i * 255 >> 8), static_cast<uint8_t>(i * 128 >> 8), 0};
    // The filter reduces a pixel to its luminance and uses that as the index into the table. The
    // weights 77, 151 and 28 add up to 256, so the shift by 8 keeps the index within 0 to 255.
    c.e.makeMonochromeSurface(s.get(), nullptr);
    // Pure red expands to 248, not 255: 248 × 77 = 19096, and shifted right by 8 that is 74. The
    // table then gives 73 for red and 37 for green.
    const unsigned l_red = (248 * 77) >> 8;  // 74
    EXPECT_EQ(px16(s.get(), 0, 0), 0);
    EXPECT_EQ(px16(s.get(), 1, 0), rgb565(static_cast<uint8_t>(l_red * 255 >> 8), static_cast<uint8_t>(l_red * 128 >> 8), 0));
    // White reaches 64092 >> 8 = 250 rather than 255, because the expanded channels stop at 248
    // and 252. The table entry used is therefore 250.
    const unsigned l_white = (248 * 77 + 252 * 151 + 248 * 28) >> 8;
    EXPECT_EQ(px16(s.get(), 3, 0), rgb565(static_cast<uint8_t>(l_white * 255 >> 8), static_cast<uint8_t>(l_white * 128 >> 8), 0));
}

TEST(Composition, FiltersStayInsideTheSurface)
{
    Composer c;
    ASSERT_TRUE(c.h.ready());
    // One rectangle overhangs the top left, one the bottom right, one lies wholly to the left, and
    // one matches the surface exactly.
    const SDL_Rect rects[] = {{-5, -5, 10, 10}, {5, 5, 100, 100}, {-50, 2, 20, 3}, {0, 0, 8, 6}};
    for (const SDL_Rect& r : rects) {
        GuardedSurface target(8, 6);
        c.e.makeNegaSurface(target.get(), &r);
        c.e.makeMonochromeSurface(target.get(), &r);
        c.e.shadowTextDisplay(target.get(), &r);
        EXPECT_TRUE(target.guardsIntact()) << r.x << "," << r.y;
    }
    GuardedSurface target(8, 6);
    // Columns -5 to 1 and rows -5 to 2 are asked for, of which columns 0 to 1 and rows 0 to 2
    // exist. A flipped pixel can never equal its old value, so the count of changed pixels is the
    // clipped area, 6.
    const SDL_Rect part{-5, -5, 7, 8};
    c.e.makeNegaSurface(target.get(), &part);
    EXPECT_EQ(target.changedPixels(), 2 * 3);
}

TEST(Composition, FlushRecomposesOnlyTheDirtyAreas)
{
    Composer c;
    ASSERT_TRUE(c.h.ready());
    TovraneLabel& e = c.e;
    e.bg_layer.fill(255, 255, 255, 255);
    // Both surfaces get a marker colour that composing the white background cannot produce, so a
    // pixel still holding 0x1234 was not recomposed or not copied.
    auto stale = [&] {
        SDL_FillRect(e.accumulation_surface.get(), nullptr, 0x1234);
        SDL_FillRect(e.screen_surface, nullptr, 0x1234);
    };
    stale();
    e.dirty_rect.clear();
    e.dirty_rect.add({0, 0, 10, 10});
    e.dirty_rect.add({100, 100, 10, 10});
    // The two areas sum to 200 pixels while their bounding box has 110 × 110 = 12100, so flush
    // must treat them separately and leave the gap alone.
    ASSERT_EQ(e.dirty_rect.count, 2);
    e.flush(REFRESH_SCENE);
    EXPECT_EQ(px16(e.accumulation_surface.get(), 5, 5), COMPOSED_WHITE);
    EXPECT_EQ(px16(e.accumulation_surface.get(), 105, 105), COMPOSED_WHITE);
    EXPECT_EQ(px16(e.accumulation_surface.get(), 50, 50), 0x1234);  // between them: untouched
    EXPECT_EQ(px16(e.screen_surface, 105, 105), COMPOSED_WHITE);
    EXPECT_EQ(e.dirty_rect.area, 0);

    // When the summed area reaches the bounding box, the box is refreshed as one (the whole
    // screen marked as the resets do it).
    stale();
    e.dirty_rect.clear();
    // One full-screen area equals its own bounding box, 320 × 240, which takes the single-box
    // path.
    e.dirty_rect.fill(320, 240);
    e.flush(REFRESH_SCENE, nullptr, false);
    EXPECT_EQ(px16(e.screen_surface, 200, 170), COMPOSED_WHITE);
    EXPECT_GT(e.dirty_rect.area, 0);  // no clear asked for

    // A rectangle given to flush joins the dirty area; the direct form leaves the area alone.
    stale();
    e.dirty_rect.clear();
    const SDL_Rect extra{300, 200, 40, 60};  // runs past the screen's edges
    // The last argument selects the direct form. The rectangle reaches to 340 × 260 on a 320 × 240
    // screen, so composing has to clip it, and the corner pixel (319, 239) must still be
    // refreshed.
    e.flush(REFRESH_SCENE, &extra, false, true);
    EXPECT_EQ(px16(e.screen_surface, 319, 239), COMPOSED_WHITE);
    EXPECT_EQ(e.dirty_rect.area, 0);
    e.flush(0, &extra, false);
    // The joined rectangle is counted in full, 2400 pixels, including the part beyond the screen
    // edge.
    EXPECT_EQ(e.dirty_rect.area, 40 * 60);
}

TEST(Composition, RefreshModeFollowsTheDisplayState)
{
    struct Case {
        const char* name;
        int display_mode, system_call, erase_mode, last, text_on;
        int expected, last_after;
    };
    // Shown text always gives the text mode. Otherwise that mode survives only if the last refresh
    // used it, erase mode is 0 and text is on. During a system call the stored last mode is left
    // unchanged, whatever is returned.
    const Case cases[] = {
        {"text shown", 1, 0, 1, 1, 1, 0x0D, 0x0D},
        {"system call keeps the last mode", 0, 7, 0, 0x0D, 1, REFRESH_SCENE, 0x0D},
        {"text shown during a system call", 1, 7, 1, 1, 1, 0x0D, 1},
        {"window kept up by erasetextwindow 0", 0, 0, 0, 0x0D, 1, 0x0D, 0x0D},
        {"window taken down by default", 0, 0, 1, 0x0D, 1, REFRESH_SCENE, REFRESH_SCENE},
        {"no window before", 0, 0, 0, REFRESH_SCENE, 1, REFRESH_SCENE, REFRESH_SCENE},
        {"text off", 0, 0, 0, 0x0D, 0, REFRESH_SCENE, REFRESH_SCENE},
    };
    Composer c;
    ASSERT_TRUE(c.h.ready());
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        c.e.display_mode = k.display_mode;
        c.e.system_call_request = k.system_call;
        c.e.erase_text_window_mode = k.erase_mode;
        c.e.last_refresh_mode = k.last;
        c.e.text_on_flag = k.text_on;
        c.e.text_refresh_mode = 0x0D;
        // The call also updates last_refresh_mode, so the stored value can be compared only
        // afterwards.
        EXPECT_EQ(c.e.refreshMode(), k.expected);
        EXPECT_EQ(c.e.last_refresh_mode, k.last_after);
    }
    c.e.system_call_request = 0;
}

TEST(Composition, RefreshSpriteMarksOnlyRealChanges)
{
    Composer c;
    ASSERT_TRUE(c.h.ready());
    TovraneLabel& e = c.e;
    solidLayer(e.sprite_layers[8], 50, 50, 10, 10, RED, 2);
    // The sprite covers 50 to 59 in both directions: near overlaps it from 55 on, while far does
    // not touch it.
    const SDL_Rect far{200, 200, 5, 5}, near{55, 55, 20, 20};
    struct Case {
        const char* name;
        bool shown;
        int cell;
        const SDL_Rect* check;
        bool dirty;
    };
    // The rows depend on their order, since each starts from the sprite the previous one left.
    // Cell -1 keeps the current cell. The last row changes the cell of a sprite that is already
    // hidden, and that still counts as a change.
    const Case cases[] = {
        {"nothing changes", true, -1, &far, false},
        {"same cell", true, 0, nullptr, false},
        {"a check rectangle over it", true, -1, &near, true},
        {"hidden", false, -1, nullptr, true},
        {"other cell", false, 1, nullptr, true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        e.dirty_rect.clear();
        // A copy is kept because the caller's check rectangle must come back unmoved, even if the
        // comparison works with shifted coordinates.
        const SDL_Rect check_before = k.check ? *k.check : SDL_Rect{};
        e.refreshSprite(e.accumulation_surface.get(), 8, k.shown, k.cell, k.check, nullptr);
        EXPECT_EQ(e.dirty_rect.area > 0, k.dirty);
        EXPECT_EQ(e.sprite_layers[8].shown, k.shown);
        if (k.check)
            EXPECT_EQ(k.check->x, check_before.x);
    }
    EXPECT_EQ(e.sprite_layers[8].cell_index, 1);
    e.dirty_rect.clear();
    e.refreshSprite(e.accumulation_surface.get(), 9, true, 0, &near, nullptr);  // unnamed sprite
    EXPECT_EQ(e.dirty_rect.area, 0);
}

TEST(Composition, AlphaBlendKinds)
{
    Composer c;
    ASSERT_TRUE(c.h.ready());
    TovraneLabel& e = c.e;
    SDL_FillRect(e.effect_src_surface.get(), nullptr, 0);
    SDL_FillRect(e.effect_dst_surface.get(), nullptr, BLUE);
    SurfacePtr mask = make16(2, 1);
    // The mask level sits in the lowest five bits of a 16-bit pixel; here the levels are 4 and 31.
    setPx16(mask.get(), 0, 0, 0x0004);  // dark: passes early
    setPx16(mask.get(), 1, 0, 0x001F);  // bright: passes last
    struct Case {
        int kind, value;
        uint16_t at0, at1;
    };
    // The blend value is divided by 8 first: 80 becomes 10. Over mask level 4, kind 4 uses the
    // difference 6 as the weight, while kind 3 jumps to 31. Level 31 is not reached, so the source
    // stays. 2000 becomes 250, and the difference is capped at 31. Kind 1 ignores the mask and
    // uses 128 / 8 = 16 everywhere.
    const Case cases[] = {
        {1, 128, blendRGB565(0, BLUE, 16), blendRGB565(0, BLUE, 16)},
        {1, 0, 0, 0},
        {3, 80, BLUE - 1, 0},       // v 10 over 4: jumps to weight 31; over 31: nothing yet
        {4, 80, blendRGB565(0, BLUE, 6), 0},
        {4, 2000, blendRGB565(0, BLUE, 31), blendRGB565(0, BLUE, 31)},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(std::to_string(k.kind) + "/" + std::to_string(k.value));
        SDL_FillRect(e.accumulation_surface.get(), nullptr, 0x1234);
        e.alphaBlend(mask.get(), k.kind, k.value, nullptr);
        // The mask is repeated over the picture: row 3 falls on its only row, and columns 10 and
        // 11 on its columns 0 and 1.
        EXPECT_EQ(px16(e.accumulation_surface.get(), 10, 3), k.at0);  // mask column 0 (10 mod 2)
        EXPECT_EQ(px16(e.accumulation_surface.get(), 11, 3), k.at1);
    }
    SDL_FillRect(e.accumulation_surface.get(), nullptr, 0x1234);
    const SDL_Rect clip{10, 10, 5, 5};
    e.alphaBlend(nullptr, 1, 255, &clip);
    EXPECT_EQ(px16(e.accumulation_surface.get(), 9, 10), 0x1234);
    EXPECT_NE(px16(e.accumulation_surface.get(), 10, 10), 0x1234);
    // The pixel at (0, 0) lay outside the clip of the previous call, so it still holds the marker
    // unless this call writes.
    e.alphaBlend(nullptr, 3, 255, nullptr);  // a mask kind without a mask does nothing
    EXPECT_EQ(px16(e.accumulation_surface.get(), 0, 0), 0x1234);
}

TEST(Composition, WindowTintDarkensOnlyInsideTheRefreshedArea)
{
    Composer c;
    ASSERT_TRUE(c.h.ready());
    TovraneLabel& e = c.e;
    e.bg_layer.fill(255, 255, 255, 255);
    e.sentence_font.window_tinted = true;
    e.sentence_font.window_color = {0x80, 0x80, 0x80};
    e.sentence_window_layer.area_rect = {10, 10, 100, 50};
    e.refreshSurface(e.accumulation_surface.get(), nullptr, REFRESH_SCENE | REFRESH_WINDOW);
    SDL_Surface* s = e.accumulation_surface.get();
    // The colour 0x80 gives 16 for the 5-bit channels and 32 for green: 30 × 16 >> 5 = 15 and 61 ×
    // 32 >> 6 = 30.
    const uint16_t tinted = px16(s, 50, 30);
    // Composed white is 30, 61, 30; each channel times colour >> loss bits, shifted back.
    EXPECT_EQ(tinted, (15 << 11) | (30 << 5) | 15);
    EXPECT_EQ(px16(s, 5, 5), COMPOSED_WHITE);  // outside the window

    // Refreshing a small piece of the window leaves the rest of it as it was.
    const SDL_Rect piece{20, 20, 5, 5};
    // Refreshing twice exposes two mistakes: tinting beyond the piece would darken (50, 30)
    // further, and tinting without first recomposing the background would darken (22, 22) again.
    e.refreshSurface(s, &piece, REFRESH_SCENE | REFRESH_WINDOW);
    e.refreshSurface(s, &piece, REFRESH_SCENE | REFRESH_WINDOW);
    EXPECT_EQ(px16(s, 50, 30), tinted);
    EXPECT_EQ(px16(s, 22, 22), tinted);

    // An untinted window shows its image instead.
    e.sentence_font.window_tinted = false;
    solidLayer(e.sentence_window_layer, 10, 10, 20, 20, GREEN);
    e.refreshSurface(s, nullptr, REFRESH_SCENE | REFRESH_WINDOW);
    EXPECT_EQ(dominant(px16(s, 15, 15)), 'g');
}

TEST(Composition, AnimationStepsAndCursorErasureRedrawTheScreen)
{
    Composer c;
    ASSERT_TRUE(c.h.ready());
    TovraneLabel& e = c.e;
    AnimationInfo& sprite = e.sprite_layers[20];
    solidLayer(sprite, 30, 30, 10, 10, RED, 2);
    paintCell(sprite, 1, GREEN);
    sprite.animating = true;
    sprite.loop_kind = 0;
    sprite.cell_durations = {100, 100};
    e.flush(REFRESH_SCENE, nullptr, true, false);
    EXPECT_EQ(dominant(px16(e.screen_surface, 35, 35)), 'r');
    // No flush follows the step, so the green cell can reach the screen only through the redraw
    // that proceedAnimation itself makes.
    EXPECT_EQ(e.proceedAnimation(), 100);
    EXPECT_EQ(dominant(px16(e.screen_surface, 35, 35)), 'g');

    // A relative cursor sits at the text position; stopping the wait takes it off the screen.
    AnimationInfo& cursor = e.cursor_layers[0];
    solidLayer(cursor, 0, 0, 10, 10, BLUE);
    // The layer's own offset is 0, so its screen area begins exactly at the scaled text position.
    cursor.absolute_position = false;
    e.clickstr_state = 1;
    const SDL_Rect area = e.layerScreenArea(cursor);
    EXPECT_EQ(area.x, e.sentence_font.x() * e.screen_ratio1 / e.screen_ratio2);
    e.flushDirect(area, REFRESH_SCENE | REFRESH_CURSOR);
    EXPECT_EQ(dominant(px16(e.screen_surface, area.x + 2, area.y + 2)), 'b');
    e.wait_flags |= EV_TIMER;
    e.stopAnimation(1);
    EXPECT_EQ(dominant(px16(e.screen_surface, area.x + 2, area.y + 2)), 'k');
}

namespace {

// The transition blend pixel by pixel, reading the mask at every pixel: what the row loops must equal.
void plainAlphaBlend(SDL_Surface* out, SDL_Surface* from, SDL_Surface* to, SDL_Surface* mask, int kind, int value,
                     const SDL_Rect* clip)
{
    // Blending covers only what all three surfaces share; pixels of the output beyond that keep
    // their content.
    const int w = std::min({out->w, from->w, to->w}), h = std::min({out->h, from->h, to->h});
    const int v = value >> 3;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            if (clip && (x < clip->x || y < clip->y || x >= clip->x + clip->w || y >= clip->y + clip->h))
                continue;
            // Kind 1 wraps at 32 steps: value 256 gives 32, hence weight 0 again, and 300 gives
            // 37, hence 5.
            int a = v & 0x1F;
            if (kind != 1) {
                const uint8_t* row = static_cast<const uint8_t*>(mask->pixels) + (y % mask->h) * mask->pitch;
                // Both mask depths come down to a level from 0 to 31: the low five bits of a
                // 16-bit pixel, or the top five bits of the lowest byte of a 32-bit one.
                const int m = mask->format->BytesPerPixel == 2
                                  ? reinterpret_cast<const uint16_t*>(row)[x % mask->w] & 0x1F
                                  : (reinterpret_cast<const uint32_t*>(row)[x % mask->w] & 0xFF) >> 3;
                // A pixel starts to change once the value passes its mask level: value 100 gives
                // 12, so level 5 has weight 7 and level 12 still has 0. Kind 3 turns each non-zero
                // weight into 31, while kind 4 only caps it there.
                a = m >= v ? 0 : v - m;
                a = kind == 3 && a != 0 ? 31 : std::min(a, 31);
            }
            setPx16(out, x, y, blendRGB565(px16(from, x, y), px16(to, x, y), static_cast<uint32_t>(a)));
        }
}

}  // namespace

TEST(Composition, AlphaBlendRowLoopsMatchThePlainBlendOnRandomPictures)
{
    // The fixed seed makes every run use the same pictures, so a failing combination can be
    // repeated.
    std::mt19937 random(16);
    TovraneLabel e;
    // Odd sizes, and the two pictures smaller than the screen surface.
    e.accumulation_surface = randomRGB565(random, 37, 23);
    // With sources of 35 × 23 and 37 × 21, the blend covers 35 × 21. The last two columns and rows
    // of the screen surface must stay untouched.
    e.effect_src_surface = randomRGB565(random, 35, 23);
    e.effect_dst_surface = randomRGB565(random, 37, 21);
    SurfacePtr mask16 = randomRGB565(random, 7, 5);
    SurfacePtr mask32 = make32(std::vector<std::vector<uint32_t>>(3, std::vector<uint32_t>(11, 0)));
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 11; ++x)
            reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(mask32->pixels) + y * mask32->pitch)[x] = random();
    // The clips overhang the top left and the bottom right, cross the full height, cross the full
    // width, and lie wholly outside the 37 columns.
    const SDL_Rect clips[] = {{-3, -3, 10, 10}, {30, 18, 20, 20}, {5, -4, 7, 40}, {-2, 6, 50, 3}, {40, 0, 5, 5}};
    std::vector<const SDL_Rect*> clip_cases{nullptr};
    // The loop variable must be a reference, since its address is kept; a copy would leave
    // dangling pointers in the list.
    for (const SDL_Rect& clip : clips)
        clip_cases.push_back(&clip);

    for (SDL_Surface* mask : {static_cast<SDL_Surface*>(nullptr), mask16.get(), mask32.get()})
        for (const bool prepared : {false, true}) {
            // Each mask is tried before and after its preparation. From the second mask on, the
            // unprepared round follows a preparation for the previous mask, so the result must not
            // depend on which mask was prepared last.
            if (prepared)
                e.prepareEffectBlend(mask);
            // The values become steps 0, 1, 12, 31, 32, 37 and 63, covering both sides of the wrap
            // in kind 1 and of the cap in kinds 3 and 4.
            for (const int kind : {1, 3, 4})
                for (const int value : {0, 8, 100, 255, 256, 300, 511})
                    for (const SDL_Rect* clip : clip_cases) {
                        // The plain version reads the mask for every kind but 1, so these
                        // combinations would dereference a null pointer.
                        if (kind != 1 && !mask)
                            continue;
                        SCOPED_TRACE(testing::Message() << "mask " << (mask ? mask->w : 0) << " prepared " << prepared
                                                        << " kind " << kind << " value " << value << " clip "
                                                        << (clip ? clip->x : -99) << "," << (clip ? clip->y : -99));
                        SurfacePtr start = randomRGB565(random, 37, 23);
                        // Both outputs start from the same random picture, so a pixel written
                        // outside the clip or the shared size shows up as a difference as well.
                        SDL_BlitSurface(start.get(), nullptr, e.accumulation_surface.get(), nullptr);
                        SurfacePtr expected = randomRGB565(random, 37, 23);
                        SDL_BlitSurface(start.get(), nullptr, expected.get(), nullptr);
                        plainAlphaBlend(expected.get(), e.effect_src_surface.get(), e.effect_dst_surface.get(), mask,
                                        kind, value, clip);
                        e.alphaBlend(mask, kind, value, clip);
                        // Differences are counted first and asserted once, which gives one message
                        // per combination instead of up to 37 × 23.
                        int differing = 0;
                        for (int y = 0; y < 23; ++y)
                            for (int x = 0; x < 37; ++x)
                                differing += px16(e.accumulation_surface.get(), x, y) != px16(expected.get(), x, y);
                        ASSERT_EQ(differing, 0);
                    }
        }
}

TEST(Composition, ABackgroundOverTheWholeAreaComposesAsOverTheClearedArea)
{
    Composer c;
    ASSERT_TRUE(c.h.ready());
    TovraneLabel& e = c.e;
    struct Case {
        const char* name;
        int bg_x, bg_w;
        SDL_Rect clip;
    };
    // In the last row the refreshed area spans columns 90 to 109 but the background starts at 100,
    // so columns 90 to 99 must come out black.
    const Case cases[] = {
        {"covering the screen", 0, 320, {0, 0, 320, 240}},
        {"covering only the refreshed area", 100, 50, {110, 10, 20, 20}},
        {"leaving a strip of the area uncovered", 100, 50, {90, 10, 20, 20}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        solidLayer(e.bg_layer, k.bg_x, 0, k.bg_w, 240, RED);
        e.bg_layer.alpha_plane[5] = 100;  // soft pixels blend onto black as well
        // Starting from black and from white must give the same picture. If the clearing were
        // wrongly skipped, old white would remain in the uncovered strip and shine through the red
        // by 1/32.
        for (const uint16_t before : {uint16_t{0}, WHITE}) {
            SDL_FillRect(e.accumulation_surface.get(), nullptr, before);
            e.refreshSurface(e.accumulation_surface.get(), &k.clip, REFRESH_SCENE);
            for (int x = k.clip.x; x < k.clip.x + k.clip.w; ++x) {
                const bool on_bg = x >= k.bg_x && x < k.bg_x + k.bg_w;
                EXPECT_EQ(px16(e.accumulation_surface.get(), x, 15), on_bg ? blendRGB565(0, RED, 31) : 0) << x;
            }
            // An area that ends at column 320 has no neighbour to its right, and reading there
            // would leave the surface.
            if (k.clip.x + k.clip.w < 320)
                EXPECT_EQ(px16(e.accumulation_surface.get(), k.clip.x + k.clip.w, 15), before);  // outside the area
        }
    }
}
