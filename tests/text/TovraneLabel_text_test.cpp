// Glyph drawing with the Debian font of each program: where glyphs land (coverage and position,
// not exact font pixels), vertical writing, wrapping, recording, strings and screen updates.
#include <gtest/gtest.h>

#include <SDL_ttf.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "engine/TovraneLabel.h"
#include "graphics/Clip.h"
#include "graphics/SurfaceFixtures.h"
#include "support/TestSupport.h"
#include "text/Encoding.h"
#include "text/sjis2utf16.h"

namespace {

// A full-width character the program's font has, and its UTF-16 value.
struct WideChar {
    const char* bytes;
    uint16_t unicode;
};

WideChar wideChar()
{
    switch (buildEncoding().kind) {
    case EncodingKind::ShiftJis:
        return {"\x82\xA0", 0x3042};  // hiragana a
    case EncodingKind::OneByte:
        return {"\x83\x9F", 0x0391};  // Greek capital alpha
    case EncodingKind::Korean:
        break;
    }
    return {"\xB0\xA1", 0xAC00};  // hangul ga
}

// Bounding box of the pixels that differ from `background`; w = 0 when none do.
IntRect changedArea(SDL_Surface* s, uint16_t background = 0)
{
    // The box starts inside out, minimum at the far edge and maximum at -1, so the first differing
    // pixel sets all four sides. Changed columns 3 to 5 give a width of 5 - 3 + 1 = 3. If x1 is
    // still -1, nothing differed.
    int x0 = s->w, y0 = s->h, x1 = -1, y1 = -1;
    for (int y = 0; y < s->h; ++y)
        for (int x = 0; x < s->w; ++x)
            if (px16(s, x, y) != background) {
                x0 = std::min(x0, x);
                y0 = std::min(y0, y);
                x1 = std::max(x1, x);
                y1 = std::max(y1, y);
            }
    return x1 < 0 ? IntRect{} : IntRect{x0, y0, x1 - x0 + 1, y1 - y0 + 1};
}

// Right and bottom edges are exclusive, so a box that ends exactly where the outer one ends still
// counts as inside.
bool contains(const SDL_Rect& outer, const IntRect& inner)
{
    return inner.x >= outer.x && inner.y >= outer.y && inner.x + inner.w <= outer.x + outer.w &&
           inner.y + inner.h <= outer.y + outer.h;
}

// The window surface of SDL's dummy video driver: screen updates need a real video surface.
SDL_Surface* videoScreen()
{
    // Initialised only once per process; later tests get the same surface back. It belongs to SDL
    // and is not freed here.
    if (!SDL_WasInit(SDL_INIT_VIDEO) && SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
        return nullptr;
    SDL_Surface* screen = SDL_GetVideoSurface();
    if (!screen)
        screen = SDL_SetVideoMode(320, 240, 16, SDL_SWSURFACE);
    // Cleared for each caller, so that whatever is not black afterwards was copied by the code
    // under test.
    if (screen)
        SDL_FillRect(screen, nullptr, 0);
    return screen;
}

// Each test gets a new engine object with a 320 by 240 accumulation surface, a text window and a
// recording page. After a drawing call a test can look at four results: the pixels, the dirty
// rectangle, the cursor in info.xy and the recorded bytes. No font is opened in SetUp; it is
// opened by the first draw, so a test may still change the font size, path or screen ratio
// beforehand.
class TextDrawing : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(TTF_WasInit() || TTF_Init() == 0);
        // Sizes opened by an earlier engine of this process would come back at that engine's ratio.
        resetFontCache();
        initSJIS2UTF16();
        label.accumulation_surface = make16(320, 240);
        label.screen_ratio1 = label.screen_ratio2 = 1;  // script coordinates are screen pixels here
        label.resolved_font_file = encodingFontPath();
        // Script coordinates are screen pixels unless a test says otherwise.
        label.screen_ratio1 = label.screen_ratio2 = 1;
        // A cell is 26 by 28 pixels with its first corner at (20, 30). Ten columns are 20
        // half-width units.
        info.font_size = {26, 26};
        info.pitch = {26, 28};
        info.top_left = {20, 30};
        info.grid = {10, 6};
        // Without a shadow the changed pixels are the glyph alone; tests of the shadow switch it
        // on themselves.
        info.shadow_on = false;
        page.buffer.resize(64);
        label.current_text_page = &page;
    }
    SDL_Surface* accumulation() { return label.accumulation_surface.get(); }
    std::string recorded() const { return std::string(page.buffer.data(), page.length); }
    // Calls drawGlyph directly, so there is no wrapping, cursor movement or recording. With the
    // default null target it only reports in `out` where the glyph would land, which gives other
    // tests an expected rectangle. drawGlyph itself expects an open font, hence the check.
    void drawAt(FontInfo& f, const char* text, SDL_Rect& out, SDL_Surface* target = nullptr)
    {
        if (!f.font_handle)
            f.openFont(label.resolved_font_file.c_str(), 1, 1);
        label.drawGlyph(target, f, {255, 255, 255}, text, {f.x(), f.y()}, false, nullptr, nullptr, out);
    }

    TovraneLabel label;
    FontInfo info;
    TextBuffer page;
};

TEST_F(TextDrawing, DrawCharPlacesTheGlyphInItsCellAndAdvances)
{
    const WideChar wide = wideChar();
    label.drawChar(wide.bytes, info, false, true, accumulation(), nullptr);
    EXPECT_EQ(label.glyph_cache.mostRecent(0).code, wide.unicode);
    // A full-width character is two half-width units.
    EXPECT_EQ(info.xy, (FontInfo::Pair{2, 0}));
    EXPECT_EQ(recorded(), wide.bytes);

    const IntRect lit = changedArea(accumulation());
    ASSERT_GT(lit.w, 10);
    EXPECT_GT(lit.h, 10);
    // The allowed box is the cell plus two pixels each way, as the exact outline depends on the
    // font.
    EXPECT_TRUE(contains(SDL_Rect{20, 30, 28, 30}, lit)) << lit.x << "," << lit.y << " " << lit.w << "x" << lit.h;
    ASSERT_EQ(label.dirty_rect.count, 1);
    EXPECT_TRUE(contains(label.dirty_rect.bounding_box, lit));

    // A one-byte character goes half a cell further.
    label.drawChar("A", info, false, true, accumulation(), nullptr);
    EXPECT_EQ(info.xy, (FontInfo::Pair{3, 0}));
    EXPECT_EQ(recorded(), std::string(wide.bytes) + "A");
    // The A starts at 20 + 2 * 13 = 46, to the right of the first glyph, so the common box must
    // grow.
    EXPECT_GT(changedArea(accumulation()).w, lit.w + 5);
}

TEST_F(TextDrawing, CellCornersAreScaledToTheScreen)
{
    // With a ratio of 1/2 the script position (200, 100) becomes (100, 50) on the surface.
    label.screen_ratio1 = 1;
    label.screen_ratio2 = 2;
    info.top_left = {200, 100};
    label.drawChar("A", info, false, false, accumulation(), nullptr);
    const IntRect lit = changedArea(accumulation());
    ASSERT_GT(lit.w, 0);
    EXPECT_TRUE(contains(SDL_Rect{100, 50, 28, 30}, lit)) << lit.x << "," << lit.y;
}

TEST_F(TextDrawing, TheShadowIsDrawnButOnlyTheGlyphIsMarkedDirty)
{
    // On a mid-grey ground both a white glyph and a dark shadow differ from the background; on
    // black the shadow could not be seen.
    const uint16_t grey = 0x8410;
    SDL_FillRect(accumulation(), nullptr, grey);
    SDL_Rect glyph_rect;
    // Measured with the shadow still off, so this is the glyph's own rectangle.
    drawAt(info, wideChar().bytes, glyph_rect);

    info.shadow_on = true;
    label.drawChar(wideChar().bytes, info, false, false, accumulation(), nullptr);
    const SDL_Rect& dirty = label.dirty_rect.bounding_box;
    EXPECT_EQ((std::vector<int>{dirty.x, dirty.y, dirty.w, dirty.h}),
              (std::vector<int>{glyph_rect.x, glyph_rect.y, glyph_rect.w, glyph_rect.h}));
    const IntRect changed = changedArea(accumulation(), grey);
    EXPECT_EQ(changed.x + changed.w, glyph_rect.x + glyph_rect.w + 1);  // the shadow reaches one further
}

TEST_F(TextDrawing, AFlushedCharacterIsCopiedToTheScreenWithItsShadow)
{
    SDL_Surface* screen = videoScreen();
    ASSERT_NE(screen, nullptr) << SDL_GetError();
    label.screen_surface = screen;
    // The accumulation surface is grey and the screen black, so every pixel copied shows up,
    // including those the glyph did not touch.
    SDL_FillRect(accumulation(), nullptr, 0x8410);
    SDL_Rect glyph_rect;
    drawAt(info, "A", glyph_rect);

    info.shadow_on = true;
    label.shade_distance = {2, 1};
    label.drawChar("A", info, true, false, accumulation(), nullptr);
    // Flushing consumes the dirty area, so nothing is left for a later update.
    EXPECT_EQ(label.dirty_rect.count, 0);
    const IntRect shown = changedArea(screen);
    // The copied area is the glyph's box extended by shade_distance, 2 to the right and 1 down,
    // although the dirty rectangle alone would not include the shadow.
    EXPECT_EQ((std::vector<int>{shown.x, shown.y, shown.w, shown.h}),
              (std::vector<int>{glyph_rect.x, glyph_rect.y, glyph_rect.w + 2, glyph_rect.h + 1}));
    for (int y = shown.y; y < shown.y + shown.h; ++y)
        for (int x = shown.x; x < shown.x + shown.w; ++x)
            ASSERT_EQ(px16(screen, x, y), px16(accumulation(), x, y));
}

TEST_F(TextDrawing, VerticalWritingTurnsOneByteCharacters)
{
    SDL_Rect across, down;
    drawAt(info, "l", across);
    FontInfo vertical = info;
    vertical.tateyoko_mode = 1;
    drawAt(vertical, "l", down);
    // A precondition on the font: if the glyph were nearly square, swapped sides would not prove
    // that it was turned.
    ASSERT_GT(across.h, 2 * across.w);  // a tall glyph
    EXPECT_EQ(down.w, across.h);
    EXPECT_EQ(down.h, across.w);
}

TEST_F(TextDrawing, VerticalWritingTurnsTheLongVowelMark)
{
    if (!buildEncoding().isShiftJis())
        GTEST_SKIP() << "needs the Japanese font";
    SDL_Rect across, down;
    drawAt(info, "\x81\x5B", across);
    FontInfo vertical = info;
    vertical.tateyoko_mode = 1;
    drawAt(vertical, "\x81\x5B", down);
    // The mark must be clearly flat, or the swapped width and height below would say nothing.
    ASSERT_GT(across.w, 2 * across.h);  // a flat glyph
    EXPECT_EQ(down.w, across.h);
    EXPECT_EQ(down.h, across.w);
}

TEST_F(TextDrawing, VerticalWritingMovesFullStopsToTheUpperRight)
{
    SDL_Rect across, down;
    drawAt(info, "\x81\x42", across);
    FontInfo vertical = info;
    vertical.tateyoko_mode = 1;
    drawAt(vertical, "\x81\x42", down);
    ASSERT_GT(across.w, 0);
    EXPECT_EQ(down.w, across.w);  // not turned
    EXPECT_EQ(down.h, across.h);
    // Half a 26-pixel character to the right and up, while the unchanged size shows that the glyph
    // was moved and not rotated.
    EXPECT_EQ(down.x, across.x + 13);
    EXPECT_EQ(down.y, across.y - 13);
}

TEST_F(TextDrawing, HalfWidthKatakanaIsOneByte)
{
    if (buildEncoding().isKorean())
        GTEST_SKIP() << "0xB1 starts a two-byte character here";
    label.drawChar("\xB1", info, false, false, accumulation(), nullptr);
    // The single byte is converted to its UTF-16 code before the cache lookup, and takes one
    // half-width unit.
    EXPECT_EQ(label.glyph_cache.mostRecent(0).code, 0xFF71);
    EXPECT_EQ(info.xy[0], 1);
}

TEST_F(TextDrawing, ACursorAtTheLineEndWrapsAndIndentsFirst)
{
    // Five columns are ten units, so a cursor at 10 is already at the line end. The draw first
    // moves to the next line (y = 2), then adds two full-width indent spaces (x = 4), then the
    // character (x = 6).
    info.grid = {5, 6};
    info.xy = {10, 0};
    label.indent_count = 2;
    label.drawChar(wideChar().bytes, info, false, true, accumulation(), nullptr);
    EXPECT_EQ(info.xy, (FontInfo::Pair{6, 2}));
    // The break and the indent are recorded too, so the page holds the text as it was laid out.
    EXPECT_EQ(recorded(), std::string("\n\x81\x40\x81\x40") + wideChar().bytes);
    const IntRect lit = changedArea(accumulation());
    // The glyph's cell starts at 20 + 4 * 13 = 72 across and 30 + 28 = 58 down.
    EXPECT_TRUE(contains(SDL_Rect{20 + 4 * 13, 30 + 28, 28, 30}, lit)) << lit.x << "," << lit.y;
}

TEST_F(TextDrawing, CodesOutsideTheTableStillAdvanceAndRecord)
{
    // The test needs a two-byte code that has no entry, and which codes those are depends on the
    // encoding.
    const char* outside = buildEncoding().isKorean() ? "\xFE\xA1" : "\xFC\xFD";
    label.drawChar(outside, info, false, true, accumulation(), nullptr);
    EXPECT_EQ(info.xy[0], 2);
    EXPECT_EQ(recorded(), outside);
}

TEST_F(TextDrawing, ARecordingPageThatIsFullDropsBytes)
{
    // Room for one byte only: the first half of the character is stored, the second is dropped,
    // and the length does not run past the buffer.
    page.buffer.resize(1);
    label.drawChar(wideChar().bytes, info, false, true, accumulation(), nullptr);
    EXPECT_EQ(recorded(), std::string(1, wideChar().bytes[0]));
}

TEST_F(TextDrawing, GlyphsOutsideTheClipMarkNothing)
{
    // The clip lies far from the cell at (20, 30). Drawing is suppressed, but the cursor still
    // advances, so the layout does not depend on what is visible.
    const SDL_Rect clip{200, 200, 50, 30};
    label.drawChar("A", info, false, false, accumulation(), nullptr, &clip);
    EXPECT_EQ(label.dirty_rect.count, 0);
    EXPECT_EQ(changedArea(accumulation()).w, 0);
    EXPECT_EQ(info.xy[0], 1);
}

TEST_F(TextDrawing, DrawDoubleCharsDrawsTwoOneByteCharacters)
{
    label.drawDoubleChars("AB", info, false, true, accumulation(), nullptr);
    EXPECT_EQ(info.xy[0], 2);
    EXPECT_EQ(recorded(), "AB");
    // Two bytes forming one character are drawn once and advance by two units, the same distance
    // as the pair AB.
    label.drawDoubleChars(wideChar().bytes, info, false, true, accumulation(), nullptr);
    EXPECT_EQ(info.xy[0], 4);
    // A lone byte followed by the terminator is drawn singly, and the terminator is not recorded.
    label.drawDoubleChars("C", info, false, true, accumulation(), nullptr);
    EXPECT_EQ(recorded(), std::string("AB") + wideChar().bytes + "C");
}

TEST_F(TextDrawing, DrawStringSpacesAndBackquotesFollowTheProgram)
{
    const struct {
        std::string text;
        int sjis, en, ko;  // cursor after drawing, in half-width units
    } cases[] = {
        {"  A B", 3, 3, 5},  // leading spaces skipped; "A " drawn as a pair
        {"  `A", 2, 1, 3},   // a unit-start backquote: drawn, dropped with skipping off, dropped
        {"` A B", 5, 4, 4},
        {"A\nB", 1, 1, 1},   // a newline starts the next line
    };
    const Encoding& encoding = buildEncoding();
    for (const auto& c : cases) {
        // A new copy for each row, so that every count starts at zero.
        FontInfo f = info;
        // With neither a surface nor a layer nothing is painted, and only the cursor movement
        // remains to be checked.
        label.drawString(c.text, {255, 255, 255}, f, false, nullptr, nullptr, nullptr);
        const int expected = encoding.isKorean() ? c.ko : encoding.isOneByte() ? c.en : c.sjis;
        EXPECT_EQ(f.xy[0], expected) << '"' << c.text << '"';
    }
}

TEST_F(TextDrawing, DrawStringBreaksBeforeACharacterFollowedByAFullStop)
{
    // Two columns make four units, room for two full-width characters. If the second stayed on the
    // first line, the full stop would begin the next one, so both move down and end at (4, 2).
    // Without a stop only the third character wraps, ending at (2, 2).
    info.grid = {2, 6};
    FontInfo with_stop = info, without = info;
    label.drawString("\x82\xA0\x82\xA2\x81\x42", {255, 255, 255}, with_stop, false, nullptr);
    EXPECT_EQ(with_stop.xy, (FontInfo::Pair{4, 2}));
    label.drawString("\x82\xA0\x82\xA2\x82\xA4", {255, 255, 255}, without, false, nullptr);
    EXPECT_EQ(without.xy, (FontInfo::Pair{2, 2}));
}

TEST_F(TextDrawing, DrawStringStopsAtACutOffCharacter)
{
    label.drawString("\x82", {255, 255, 255}, info, false, nullptr);
    EXPECT_EQ(info.xy[0], 0);
    // The explicit length keeps the embedded null in the string; drawing ends there, so only B
    // advances the cursor.
    label.drawString(std::string("B\0C", 3), {255, 255, 255}, info, false, nullptr);
    EXPECT_EQ(info.xy[0], 1);
}

TEST_F(TextDrawing, DrawStringMeasuresAndPaintsALayer)
{
    info.shadow_on = true;
    info.text_color = {1, 2, 3};
    FontInfo measure = info;
    SDL_Rect measured;
    label.drawString("AB", {255, 0, 0}, measure, false, nullptr, &measured, nullptr);
    // Two one-byte characters are 26 pixels, the area includes one more full character, and the
    // shadow adds one pixel each way: 53 by 29.
    EXPECT_EQ((std::vector<int>{measured.x, measured.y, measured.w, measured.h}),
              (std::vector<int>{20, 30, 2 * 26 + 1, 28 + 1}));
    // The colour argument applies to this call only; the record's own colour is back afterwards.
    EXPECT_EQ(measure.text_color, (ColorRGB{1, 2, 3}));
    EXPECT_EQ(changedArea(accumulation()).w, 0);

    AnimationInfo layer;
    layer.cell_count = 1;
    layer.allocImage(320, 240);
    // Alpha starts at zero everywhere, so any pixel with alpha above zero was painted by the text.
    layer.fill(0, 0, 0, 0);
    SDL_Rect painted;
    label.drawString("AB", {255, 0, 0}, info, false, nullptr, &painted, &layer);
    int opaque = 0, red = 0, outside = 0;
    for (int y = 0; y < 240; ++y)
        for (int x = 0; x < 320; ++x) {
            const uint8_t a = layer.alpha_plane[static_cast<size_t>(y) * 320 + x];
            const bool inside = contains(painted, IntRect{x, y, 1, 1});
            // Counts painted pixels the reported rectangle misses; a caller redrawing just that
            // rectangle would leave them stale.
            outside += a > 0 && !inside;
            opaque += a == 255;
            // 0xF800 is full red in the 16-bit 5-6-5 format. Only fully opaque pixels are
            // compared, as edges and shadow blend.
            red += a == 255 && px16(layer.image.get(), x, y) == 0xF800;
        }
    EXPECT_EQ(outside, 0);
    EXPECT_GT(opaque, 20);
    EXPECT_GT(red, 10);  // full coverage on a clear layer gives exactly the colour
}

TEST_F(TextDrawing, DrawStringFlushShowsTheDirtyArea)
{
    SDL_Surface* screen = videoScreen();
    ASSERT_NE(screen, nullptr) << SDL_GetError();
    label.screen_surface = screen;
    SDL_FillRect(accumulation(), nullptr, 0x1234);
    // A change unrelated to the text is already waiting. The flush must show it as well, which the
    // pixel at (302, 202) proves, while (0, 0) lies in neither area and stays black.
    label.dirty_rect.add({300, 200, 5, 5});
    label.drawString("AB", {255, 255, 255}, info, true, accumulation());
    EXPECT_EQ(label.dirty_rect.count, 0);
    EXPECT_EQ(px16(screen, 302, 202), 0x1234);
    EXPECT_EQ(px16(screen, 20, 30), px16(accumulation(), 20, 30));
    EXPECT_EQ(px16(screen, 0, 0), 0);
}

TEST_F(TextDrawing, AFontThatCannotBeOpenedEndsTheProgram)
{
    TempDir game;
    // Points the engine's files at the temporary directory, where the envdata check below looks
    // for them.
    label.setArchivePath(game.str());
    label.resolved_font_file = "/no/such/font.ttf";
    info.font_size = {63, 63};
    // The statement runs in a child process, and the pattern is matched against its standard error
    // only, so standard output is redirected there first. An exit status of -1 arrives as 255.
    EXPECT_EXIT(
        {
            dup2(STDERR_FILENO, STDOUT_FILENO);
            label.drawChar("A", info, false, false, accumulation(), nullptr);
        },
        ::testing::ExitedWithCode(255), "can't open font file: /no/such/font.ttf");
    // The file was written by the child. Its exit does not run the destructor of the local
    // TempDir, so the directory is still there for the parent to inspect.
    EXPECT_TRUE(game.exists("envdata")) << "the engine is shut down as at its end, settings written";
}

}  // namespace
