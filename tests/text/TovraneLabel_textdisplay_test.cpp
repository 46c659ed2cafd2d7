// Text display run from scripts in the engine: characters on the screen and in the page ring,
// click and page waits, the in-text controls, skipping, automode, line ends and the page ring.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "graphics/SurfaceFixtures.h"
#include "support/EngineHarness.h"
#include "support/ScriptRunner.h"
#include "text/Encoding.h"
#include "text/TextTestSupport.h"

namespace {

// Tests compare wait_flags with this set for equality, so a wait that also carries EV_VOICE or
// EV_SLEEP fails just as one that lacks a flag does.
constexpr unsigned CLICK_WAIT = EV_TEXT | EV_TIMER | EV_INPUT;  // 0x12C

using namespace text_test;

// The last command of the game proper parks the script; `labels` follow it.
std::string game(const std::string& start_body, const std::string& define = "", const std::string& labels = "")
{
    // Nothing is inserted between the parts, so `define`, `start_body` and `labels` must each be
    // empty or end with their own newline. The first wait keeps the script from running on into
    // `labels`, the second from running off the end.
    return "*define\n" + define + "game\n*start\n" + start_body + "wait 1000000\n" + labels + "wait 1000000\n";
}

int opaqueCells(const AnimationInfo& layer)
{
    // Any non-zero alpha counts as one, however faint, so the soft edges of a glyph are included.
    int n = 0;
    for (uint8_t a : layer.alpha_plane)
        n += a != 0;
    return n;
}

int litPixels(SDL_Surface* s)
{
    // A pixel value of 0 is black, so only something drawn in another colour raises the count.
    int n = 0;
    for (int y = 0; y < s->h; ++y)
        for (int x = 0; x < s->w; ++x)
            n += px16(s, x, y) != 0;
    return n;
}

// The button release is queued before the engine runs on, so callers first run until the wait is
// up. The result tells whether `done` came true within timeout_ms.
bool click(EngineHarness& h, const std::function<bool()>& done, int timeout_ms = 3000)
{
    h.push(mouseButtonEvent(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT));
    return h.runUntil(done, timeout_ms);
}

}  // namespace

TEST(TextDisplay, ClickWaitShowsTheTextRecordsItAndGoesOnAfterAClick)
{
    // The mov behind the text line works as a flag: %2 stays 0 for as long as the script is held
    // inside the line.
    EngineHarness h(game(A() + B() + "@" + C() + "\nmov %2,1\n"));
    ASSERT_TRUE(h.ready());
    TovraneLabel& e = h.engine();
    h.start();
    ASSERT_TRUE(h.runUntil([&] { return e.clickstr_state == 1; }));
    EXPECT_EQ(e.wait_flags, CLICK_WAIT);
    EXPECT_TRUE(e.click_cursor_shown);
    EXPECT_EQ(e.window_shown, 1);
    EXPECT_EQ(e.display_mode, 1);
    EXPECT_EQ(pageText(e.current_text_page), A() + B());
    EXPECT_GT(opaqueCells(e.text_window_layer), 0);
    EXPECT_GT(litPixels(e.accumulation_surface.get()), 0);
    EXPECT_GT(litPixels(e.screen_surface), 0) << "each character is shown as it is drawn";
    // Running on for 100 ms gives a wait that ends by itself the time to reach the mov, which the
    // next check would then notice.
    h.runFor(100);
    EXPECT_EQ(h.var(2), 0) << "the click wait holds without a click";

    ASSERT_TRUE(click(h, [&] { return h.var(2) == 1; }));
    EXPECT_EQ(pageText(e.current_text_page), A() + B() + C() + "\n");
    EXPECT_EQ(e.clickstr_state, 0);
    EXPECT_FALSE(e.click_cursor_shown);
    EXPECT_TRUE(e.sentence_font.isLineEmpty());
    EXPECT_EQ(e.current_label_info.name, "start");
    EXPECT_EQ(e.current_line, 3) << "the text line counts once its line end is reached";
}

TEST(TextDisplay, APageWaitStartsANewPageAfterTheClick)
{
    EngineHarness h(game(A() + "\\" + B() + "\nmov %2,1\n"));
    ASSERT_TRUE(h.ready());
    TovraneLabel& e = h.engine();
    h.start();
    ASSERT_TRUE(h.runUntil([&] { return e.clickstr_state == 2; }));
    EXPECT_EQ(e.wait_flags, CLICK_WAIT);
    // The pointer is taken before the click because current_text_page moves on to the next page of
    // the ring once the wait ends.
    TextBuffer* first = e.current_text_page;
    EXPECT_EQ(pageText(first), A());

    ASSERT_TRUE(click(h, [&] { return h.var(2) == 1; }));
    EXPECT_EQ(e.current_text_page, first->next);
    EXPECT_EQ(e.lookback_page, e.current_text_page);
    EXPECT_EQ(pageText(e.current_text_page), B() + "\n");
    EXPECT_EQ(pageText(first), A()) << "the earlier page is kept for the lookback";
}

TEST(TextDisplay, SkippingPassesClickPageAndTimedWaits)
{
    // The leading wait of 60 ms leaves room to change the engine from outside before the first
    // character: the test runs 20 ms, sets the mode, and the text starts after that. Many tests
    // below use the same opening.
    EngineHarness h(game("wait 60\n" + A() + "@" + B() + "\\" + C() + "!w5000" + D() + "\nmov %2,1\n"));
    ASSERT_TRUE(h.ready());
    TovraneLabel& e = h.engine();
    h.start();
    h.runFor(20);
    e.skip_mode = true;
    // No click is pushed, and the limit of 1500 ms lies well below the 5000 ms of !w5000, so a
    // single wait that is not passed makes this time out.
    ASSERT_TRUE(h.runUntil([&] { return h.var(2) == 1; }, 1500));
    EXPECT_EQ(pageText(e.current_text_page), C() + D() + "\n");
    EXPECT_EQ(pageText(e.current_text_page->previous), A() + B());
    EXPECT_TRUE(e.skip_mode);
}

// The only click comes after state 2 has been seen. Reaching that state with A and B on the page
// therefore proves that the @ between them did not hold the script.
TEST(TextDisplay, PageAtOnceModePassesClickWaitsButStopsAtThePageWait)
{
    EngineHarness h(game("wait 60\n" + A() + "@" + B() + "\\" + C() + "\nmov %2,1\n"));
    ASSERT_TRUE(h.ready());
    TovraneLabel& e = h.engine();
    h.start();
    h.runFor(20);
    e.draw_one_page_mode = true;
    ASSERT_TRUE(h.runUntil([&] { return e.clickstr_state == 2; }));
    EXPECT_EQ(e.wait_flags, CLICK_WAIT);
    EXPECT_EQ(pageText(e.current_text_page), A() + B());
    // The mode is switched off before the click, so C is printed in the ordinary way on the new
    // page.
    e.draw_one_page_mode = false;
    ASSERT_TRUE(click(h, [&] { return h.var(2) == 1; }));
}

TEST(TextDisplay, TimedWaitsInText)
{
    // The bounds are milliseconds read by gettimer after the line. They include the time the
    // characters themselves take, so the upper bound of 250 leaves room for that and still lies
    // below the 300 of the control.
    struct Case {
        const char* code;
        bool click, skip;
        Uint32 at_least, below;
    };
    const Case cases[] = {
        {"!w300", true, false, 290, 3000},  // a click does not shorten it
        {"!d300", true, false, 0, 250},     // a click ends it
        {"!d300", false, false, 290, 3000},
        {"!w300", false, true, 0, 250},     // skipping passes both
        {"!d300", false, true, 0, 250},
    };
    for (const Case& c : cases) {
        // A fresh engine for each case keeps the mode, the timer and the page of one case out of
        // the next.
        EngineHarness h(game("wait 60\nresettimer\n" + A() + c.code + B() + "\ngettimer %1\nmov %2,1\n"));
        ASSERT_TRUE(h.ready());
        TovraneLabel& e = h.engine();
        h.start();
        h.runFor(20);
        e.skip_mode = c.skip;
        if (c.click) {
            // The click must land inside the timed wait, not on the character before it. EV_SLEEP
            // with a remaining_time that is not negative shows that the wait has begun.
            ASSERT_TRUE(h.runUntil([&] { return (e.wait_flags & EV_SLEEP) && e.remaining_time >= 0; }));
            h.runFor(20);
            h.push(mouseButtonEvent(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT));
        }
        ASSERT_TRUE(h.runUntil([&] { return h.var(2) == 1; })) << c.code;
        EXPECT_GE(static_cast<Uint32>(h.var(1)), c.at_least) << c.code << " click " << c.click;
        EXPECT_LT(static_cast<Uint32>(h.var(1)), c.below) << c.code << " click " << c.click;
        EXPECT_EQ(pageText(e.current_text_page), A() + B() + "\n") << "controls are not recorded";
    }
}

TEST(TextDisplay, AStoredTextSpeedOutOfRangeUsesTheNearestDelay)
{
    // The three delays of defaultspeed are the choices. Speed 7 lies past the last one and takes
    // its 0 ms; speed -3 lies before the first one and takes its 300 ms. The bound of 580 is two
    // such delays less 20 ms of slack.
    struct Case {
        int speed;  // as an environment file may hold it
        Uint32 at_least, below;
    };
    const Case cases[] = {{7, 0, 250}, {-3, 580, 5000}};
    for (const Case& c : cases) {
        EngineHarness h(game("wait 60\nresettimer\n" + A() + "!sd" + B() + C() + "\ngettimer %1\nmov %2,1\n",
                             "defaultspeed 300,300,0\n"));
        ASSERT_TRUE(h.ready());
        h.engine().text_speed_no = c.speed;
        h.start();
        // The limit of 6000 ms is above the largest `below`, so a slow run can still report its
        // measured time instead of only timing out.
        ASSERT_TRUE(h.runUntil([&] { return h.var(2) == 1; }, 6000)) << c.speed;
        EXPECT_GE(static_cast<Uint32>(h.var(1)), c.at_least) << c.speed;
        EXPECT_LT(static_cast<Uint32>(h.var(1)), c.below) << c.speed;
        EXPECT_EQ(h.engine().text_speed_no, c.speed) << "the stored value is kept";
    }
}

// Two flags split the script so that the font can be inspected halfway. At %2 the !s0 and the
// colour of the first line are in force; at %3 the !sd of the second line has been read as well.
TEST(TextDisplay, SpeedColourAndNoClickControls)
{
    EngineHarness h(game(A() + "!s0" + B() + "#FF0000" + C() + "\nmov %2,1\n" + D() + "!sd" + A() + "\nmov %3,1\n"));
    ASSERT_TRUE(h.ready());
    TovraneLabel& e = h.engine();
    h.start();
    ASSERT_TRUE(h.runUntil([&] { return h.var(2) == 1; }));
    EXPECT_EQ(e.sentence_font.char_wait, 0);
    EXPECT_EQ(e.sentence_font.text_color, (ColorRGB{255, 0, 0}));
    // A colour control sets the ruby font along with the sentence font, so readings printed later
    // match their body text.
    EXPECT_EQ(e.ruby_font.text_color, (ColorRGB{255, 0, 0}));
    ASSERT_TRUE(h.runUntil([&] { return h.var(3) == 1; }));
    EXPECT_EQ(e.sentence_font.char_wait, -1) << "back to the player's speed";
    EXPECT_EQ(e.sentence_font.text_color, (ColorRGB{255, 0, 0})) << "the colour stays";
    EXPECT_EQ(pageText(e.current_text_page), A() + B() + C() + "\n" + D() + A() + "\n");
}

// B is declared a click character and stands twice in the line. The underscore covers only the B
// right behind it, so the first wait comes after the second B, which is printed before the script
// stops.
TEST(TextDisplay, AnUnderscoreMakesTheNextClickCharacterPrintWithoutWaiting)
{
    EngineHarness h(game(A() + "_" + B() + C() + B() + "\nmov %2,1\n", "clickstr \"" + B() + "\",0\n"));
    ASSERT_TRUE(h.ready());
    TovraneLabel& e = h.engine();
    h.start();
    ASSERT_TRUE(h.runUntil([&] { return e.clickstr_state == 1; }));
    EXPECT_EQ(pageText(e.current_text_page), A() + B() + C() + B()) << "only the second one waits";
    ASSERT_TRUE(click(h, [&] { return h.var(2) == 1; }));
    EXPECT_EQ(pageText(e.current_text_page), A() + B() + C() + B() + "\n");
}

// The 3 in clickstr is a limit on the lines left: with 3 lines left the click character starts a
// page wait (state 2), with 4 an ordinary click wait (state 1). The text is handed to processText
// directly, so the cursor can be put on an exact line.
TEST(TextDisplay, AClickCharacterNearTheBottomStartsAPageWait)
{
    EngineHarness h(game("", "clickstr \"" + B() + "\",3\n"));
    ASSERT_TRUE(h.ready());
    TovraneLabel& e = h.engine();
    h.start();
    h.runFor(20);
    struct Case {
        int lines_left;
        int state;
    };
    for (const Case c : {Case{3, 2}, Case{4, 1}}) {
        // The wait left by the previous case has to be cleared first, or the second case would
        // start from its state and flags.
        e.clickstr_state = 0;
        e.wait_flags = EV_IDLE;
        e.sentence_font.clear();
        // Positions count half cells, hence the factor 2. With 3 lines left the cursor stands
        // (grid[1] - 3) * 2 half cells down, and getRemainingLine gives 3 again.
        e.sentence_font.xy[1] = (e.sentence_font.grid[1] - c.lines_left) * 2;
        ASSERT_EQ(e.sentence_font.getRemainingLine(), c.lines_left);
        // These three assignments present B as a token just read, to be processed from its first
        // byte.
        e.script_h.string_buffer = B() + "\n";
        e.script_h.end_status = 0;
        e.string_buffer_offset = 0;
        EXPECT_EQ(e.processText(), RESULT_WAIT | RESULT_NO_READ);
        EXPECT_EQ(e.clickstr_state, c.state) << c.lines_left << " lines left";
    }
    // The waits above were started by hand and not run to their end, so the tick timer is
    // cancelled before the harness goes away.
    tickTimer().cancel();
}

TEST(TextDisplay, OneByteLetterBeforeAnAtSignWaitsThenPassesBoth)
{
    // Where backquotes mark one-byte text, the whole line can be one-byte. Elsewhere a two-byte A
    // has to open the text, and Q and R follow inside it.
    const std::string line = buildEncoding().backquote_text ? "`Q@R`\n" : A() + "Q@R\n";
    const std::string before = buildEncoding().backquote_text ? "Q" : A() + "Q";
    EngineHarness h(game(line + "mov %2,1\n"));
    ASSERT_TRUE(h.ready());
    TovraneLabel& e = h.engine();
    h.start();
    ASSERT_TRUE(h.runUntil([&] { return e.clickstr_state == 1; }));
    EXPECT_EQ(pageText(e.current_text_page), before);
    ASSERT_TRUE(click(h, [&] { return h.var(2) == 1; }));
    // The @ leaves no trace on the page: "Q" before the click becomes "QR" and the line end after
    // it.
    EXPECT_EQ(pageText(e.current_text_page), before + "R\n");
}

TEST(TextDisplay, OneByteTextKeepsControlsAsCharacters)
{
    if (!buildEncoding().backquote_text)
        GTEST_SKIP() << "no one-byte text tokens here";
    // The line holds a speed control, a colour sign and ruby markup, and in a backquoted token
    // each of them must come out as plain characters.
    EngineHarness h(game("`a!s0#(b/c)`\nmov %2,1\n"));
    ASSERT_TRUE(h.ready());
    TovraneLabel& e = h.engine();
    h.start();
    ASSERT_TRUE(h.runUntil([&] { return h.var(2) == 1; }));
    EXPECT_EQ(pageText(e.current_text_page), "a!s0#(b/c)\n");
    // Had !s0 been taken as a control, char_wait would be 0 now, so this checks its effect and not
    // only the recorded text.
    EXPECT_NE(e.sentence_font.char_wait, 0);
}

// A slash at the end of a line joins the next line to it: A and B share one line of the page and
// no break is recorded between them, while the end of B's line is recorded as usual.
TEST(TextDisplay, LineContinuationAndLineEnds)
{
    EngineHarness h(game(A() + "/\n" + B() + "\n" + C() + "\nmov %2,1\n"));
    ASSERT_TRUE(h.ready());
    TovraneLabel& e = h.engine();
    h.start();
    ASSERT_TRUE(h.runUntil([&] { return h.var(2) == 1; }));
    EXPECT_EQ(pageText(e.current_text_page), A() + B() + "\n" + C() + "\n");
}

TEST(TextDisplay, ASlashFollowedByMoreTextIsFatal)
{
    EngineHarness h(game(""));
    ASSERT_TRUE(h.ready());
    TovraneLabel& e = h.engine();
    h.start();
    h.runFor(20);
    // The error ends the process, so the call runs in a child whose exit status and output can be
    // checked while the test itself goes on.
    ChildRun run = runInChild([&] {
        e.script_h.string_buffer = A() + "/" + B() + "\n";
        e.script_h.end_status = 0;
        // A takes two bytes, so offset 2 starts the processing right at the slash.
        e.string_buffer_offset = 2;
        // The engine is parked in the script's long wait; the flags go back to idle so that
        // processText works on the text put in here.
        e.wait_flags = EV_IDLE;
        e.processText();
    });
    EXPECT_EQ(run.exit_status, 255);
    EXPECT_NE(run.output.find("'new line' must follow '/'."), std::string::npos) << run.output;
}

// The line holds 24 characters for 23 cells, so the last one moves to a new line. The page must
// record that break and the blank of the indent, since it is the source from which the text is
// drawn again.
TEST(TextDisplay, AnAutomaticBreakRecordsTheBreakAndTheIndent)
{
    std::string line;
    for (int i = 0; i < 24; ++i)
        line += A();
    EngineHarness h(game("wait 60\n" + line + "\n" + B() + "\nmov %2,1\n"));
    ASSERT_TRUE(h.ready());
    TovraneLabel& e = h.engine();
    h.start();
    h.runFor(20);
    e.skip_mode = true;
    e.indent_count = 1;
    ASSERT_TRUE(h.runUntil([&] { return h.var(2) == 1; }));
    // The expected text below is built for 23 cells, so another grid stops the test here with a
    // clear message.
    ASSERT_EQ(e.sentence_font.grid[0], 23);
    std::string expected;
    for (int i = 0; i < 23; ++i)
        expected += A();
    // With an indent_count of 1, one two-byte blank stands between the automatic break and the
    // 24th character.
    expected += "\n\x81\x40" + A() + "\n" + B() + "\n";
    EXPECT_EQ(pageText(e.current_text_page), expected);
    EXPECT_EQ(e.indent_count, 0) << "the line end ends the indent";
}

TEST(TextDisplay, AMarkThatMustNotStartALineTakesThePreviousCharacterAlong)
{
    if (buildEncoding().isKorean())
        GTEST_SKIP() << "the marks are Shift_JIS codes";
    // The rule looks at B together with the whole run of marks behind it. With 22 characters
    // ahead, B would take cell 23 and the mark would start a line, so the break goes before B.
    // With 20 ahead, B and two marks take cells 21 to 23 and nothing moves.
    struct Case {
        int before;         // characters ahead of B on the 23-cell line
        const char* marks;  // that must not start a line
        bool breaks;
    };
    const Case cases[] = {
        {22, "\x81\x42", true},           // B on the last cell: the full stop would start the next line
        {21, "\x81\x42", false},          // the full stop takes the last cell
        {20, "\x81\x42\x81\x5B", false},  // two marks fill the line
        {21, "\x81\x42\x81\x5B", true},   // the second mark would start the next line
    };
    for (const Case& c : cases) {
        std::string ahead;
        for (int i = 0; i < c.before; ++i)
            ahead += A();
        EngineHarness h(game("wait 60\n" + ahead + B() + c.marks + "\nmov %2,1\n"));
        ASSERT_TRUE(h.ready());
        TovraneLabel& e = h.engine();
        h.start();
        h.runFor(20);
        e.skip_mode = true;
        ASSERT_TRUE(h.runUntil([&] { return h.var(2) == 1; }));
        ASSERT_EQ(e.sentence_font.grid[0], 23);
        // When a break is needed it lies between `ahead` and B, so B and its marks stay together
        // on the next line.
        EXPECT_EQ(pageText(e.current_text_page), ahead + (c.breaks ? "\n" : "") + B() + c.marks + "\n")
            << c.before << " characters ahead";
    }
}

// Sixteen characters fill the first column, so B is pushed into the second by an automatic break
// and C starts the third after a line end. The line end behind C then moves the cursor to the top
// of the fourth.
TEST(TextDisplay, VerticalTextRunsDownColumnsFromRightToLeft)
{
    std::string column;
    for (int i = 0; i < 16; ++i)
        column += A();
    EngineHarness h(game("wait 60\ntateyoko 1\n" + column + B() + "\n" + C() + "\nmov %2,1\n"));
    ASSERT_TRUE(h.ready());
    TovraneLabel& e = h.engine();
    h.start();
    h.runFor(20);
    e.skip_mode = true;
    ASSERT_TRUE(h.runUntil([&] { return h.var(2) == 1; }));
    const FontInfo& f = e.sentence_font;
    ASSERT_EQ(f.grid, (FontInfo::Pair{23, 16})) << "23 columns of 16 characters";
    EXPECT_EQ(pageText(e.current_text_page), column + "\n" + B() + "\n" + C() + "\n");
    // The rightmost column starts at (23 - 1) * 2 = 44 half cells, and three columns further left
    // gives 38. Columns 0 to 19 are still free, which makes 20 remaining lines.
    EXPECT_EQ(f.xy, (FontInfo::Pair{(23 - 1 - 3) * 2, 0})) << "three columns used, from the rightmost";
    EXPECT_EQ(f.getRemainingLine(), 20);

    // The first column lies at the right of the area, the third one two columns further left.
    auto litColumns = [&](int left, int right) {
        // The range is clipped to the layer, so a column that reaches over the edge does not index
        // outside the alpha plane.
        const AnimationInfo& layer = e.text_window_layer;
        const int w = layer.image->w;
        int n = 0;
        for (int y = 0; y < layer.image->h; ++y)
            for (int x = std::max(left, 0); x < std::min(right, w); ++x)
                n += layer.alpha_plane[static_cast<size_t>(y * w + x)] != 0;
        return n;
    };
    auto screenX = [&](int column_index) {
        // Column 0 is the rightmost and lies at cell 22 from the left. The product comes before
        // the integer division, which keeps script pixels from being rounded before they are
        // scaled.
        return (f.top_left[0] + (22 - column_index) * f.pitch[0]) * e.screen_ratio1 / e.screen_ratio2;
    };
    const int cell = f.pitch[0] * e.screen_ratio1 / e.screen_ratio2;
    EXPECT_GT(litColumns(screenX(0), screenX(0) + cell), 0);
    EXPECT_GT(litColumns(screenX(2), screenX(2) + cell), 0);
    EXPECT_EQ(litColumns(0, screenX(2)), 0) << "nothing left of the third column";
}

TEST(TextDisplay, AutomodeWaitsItsTimePerCharacter)
{
    EngineHarness h(game("wait 60\n" + A() + B() + C() + A() + B() + C() + "@" + D() + "\nmov %2,1\n"));
    ASSERT_TRUE(h.ready());
    TovraneLabel& e = h.engine();
    h.start();
    h.runFor(20);
    e.automode = true;
    // A negative time counts per character: -50 with the six characters ahead of the @ gives 6 *
    // 50 = 300 ms.
    e.automode_time = -50;
    ASSERT_TRUE(h.runUntil([&] { return e.clickstr_state == 1; }));
    // EV_TIMER is masked out because the check is about the other flags: unlike a plain click
    // wait, automode also listens for the end of a voice.
    EXPECT_EQ(e.wait_flags & ~EV_TIMER, EV_TEXT | EV_VOICE | EV_INPUT);
    // The clock starts only once the wait has been seen, a little after it began, so the bound is
    // 290 and not the full 300.
    const Uint32 started = SDL_GetTicks();
    ASSERT_TRUE(h.runUntil([&] { return h.var(2) == 1; }));
    EXPECT_GE(SDL_GetTicks() - started, 290u) << "six characters at 50 ms";
}

TEST(TextDisplay, AutoclickEndsClickWaitsByItself)
{
    EngineHarness h(game("wait 60\n" + A() + "@" + B() + "\\" + C() + "\nmov %2,1\n"));
    ASSERT_TRUE(h.ready());
    TovraneLabel& e = h.engine();
    h.start();
    h.runFor(20);
    // No click is pushed in this test, so both the @ and the page wait have to end through the 30
    // ms set here.
    e.autoclick_time = 30;
    ASSERT_TRUE(h.runUntil([&] { return h.var(2) == 1; }));
    EXPECT_EQ(pageText(e.current_text_page), C() + "\n");
}

TEST(TextDisplay, TheRingKeepsItsPagesAndOverwritesTheOldest)
{
    EngineHarness h(game(""));
    ASSERT_TRUE(h.ready());
    TovraneLabel& e = h.engine();
    h.start();
    h.runFor(20);
    ASSERT_EQ(e.text_pages.size(), 17u);
    TextBuffer* first = e.current_text_page;
    // newPage moves on only from a page that holds text; the loop therefore records a character on
    // each page before it turns.
    e.newPage(true);
    EXPECT_EQ(e.current_text_page, first) << "an empty page is reused";
    // With 17 pages in the ring, 17 turns lead back to the first page. It is emptied for new text,
    // and the oldest page still kept is then the one after it.
    for (int page = 1; page <= 17; ++page) {
        e.recordText('x');
        e.newPage(true);
    }
    EXPECT_EQ(e.current_text_page, first) << "the 18th page is the first one again";
    EXPECT_EQ(e.oldest_text_page, first->next);
    EXPECT_EQ(e.current_text_page->length, 0);
    EXPECT_EQ(e.current_text_page->capacity(), e.textPageCapacity());
}

TEST(TextDisplay, RestoringThePageRedrawsTheSameText)
{
    EngineHarness h(game("wait 60\n" + A() + B() + "\n" + C() + "@" + D() + "\n"));
    ASSERT_TRUE(h.ready());
    TovraneLabel& e = h.engine();
    h.start();
    h.runFor(20);
    e.skip_mode = true;
    // A, B, the line end and C make 2 + 2 + 1 + 2 = 7 bytes, so a size above 6 means that both
    // lines have text on the page.
    ASSERT_TRUE(h.runUntil([&] { return pageText(e.current_text_page).size() > 6; }));
    const std::vector<uint8_t> drawn = e.text_window_layer.alpha_plane;
    ASSERT_GT(opaqueCells(e.text_window_layer), 0);
    // Clearing the layer first ensures that what is compared below comes from the page's record
    // and not from the earlier drawing. Only the coverage is compared, not the colour.
    e.text_window_layer.fill(0, 0, 0, 0);
    e.restoreTextBuffer();
    EXPECT_EQ(e.text_window_layer.alpha_plane, drawn);
}

TEST(TextDisplay, RubyIsRecordedAndDrawnAboveItsBody)
{
    if (buildEncoding().isOneByte())
        GTEST_SKIP() << "ruby markup needs two-byte text here";
    EngineHarness h(game("wait 60\n" + D() + "(" + A() + "/" + B() + C() + ")" + D() + "\nmov %2,1\n", "rubyon\n"));
    ASSERT_TRUE(h.ready());
    TovraneLabel& e = h.engine();
    h.start();
    h.runFor(20);
    e.skip_mode = true;
    ASSERT_TRUE(h.runUntil([&] { return h.var(2) == 1; }));
    // The page keeps the markup itself, brackets and slash included, because the redraw needs it
    // to place the reading again.
    EXPECT_EQ(pageText(e.current_text_page), D() + "(" + A() + "/" + B() + C() + ")" + D() + "\n");
    EXPECT_EQ(e.ruby_state, 0);
    EXPECT_EQ(e.ruby_font.font_size[0], e.sentence_font.font_size[0] / 2);

    // The reading lies above the body's line: rows above the first line's cells are covered.
    const int top = e.sentence_font.top_left[1] * e.screen_ratio1 / e.screen_ratio2;
    int above = 0;
    const int w = e.text_window_layer.image->w;
    for (int y = 0; y < top + 4 && y < e.text_window_layer.image->h; ++y)
        for (int x = 0; x < w; ++x)
            above += e.text_window_layer.alpha_plane[static_cast<size_t>(y * w + x)] != 0;
    EXPECT_GT(above, 0);

    const std::vector<uint8_t> drawn = e.text_window_layer.alpha_plane;
    e.restoreTextBuffer();
    EXPECT_EQ(e.text_window_layer.alpha_plane, drawn) << "the page redraws the ruby too";
}

// Each subroutine counts its calls, *pre in %4 and *tg in %5. No click is pushed: the return from
// *tg is what lets the script go on past the @, and that single wait gives a count of exactly 1.
TEST(TextDisplay, PretextgosubRunsBeforeTheLineAndTextgosubAtItsClick)
{
    EngineHarness h(game(A() + "@" + B() + "\nmov %2,1\n", "pretextgosub *pre\ntextgosub *tg\n",
                         "*pre\nadd %4,1\nreturn\n*tg\nadd %5,1\nreturn\n"));
    ASSERT_TRUE(h.ready());
    TovraneLabel& e = h.engine();
    h.start();
    ASSERT_TRUE(h.runUntil([&] { return h.var(2) == 1; }));
    EXPECT_GE(h.var(4), 1);
    EXPECT_EQ(h.var(5), 1);
    EXPECT_FALSE(e.saveon_flag) << "a textgosub wait freezes the save point";
    EXPECT_NE(e.textgosub_wait_state & 1, 0);
}

TEST(TextDisplay, OneByteTextMovesAWordThatDoesNotFitToTheNextLine)
{
    if (!buildEncoding().isOneByte())
        GTEST_SKIP() << "words are wrapped in the one-byte program only";
    // 46 half-width cells a line: 40 letters, a space, then a word of 8 that no longer fits.
    const std::string first(40, 'a');
    EngineHarness h(game("wait 60\n`" + first + " bbbbbbbb`\nmov %2,1\n"));
    ASSERT_TRUE(h.ready());
    TovraneLabel& e = h.engine();
    h.start();
    h.runFor(20);
    e.skip_mode = true;
    ASSERT_TRUE(h.runUntil([&] { return h.var(2) == 1; }));
    ASSERT_EQ(e.sentence_font.grid[0], 23);
    // 40 + 1 + 8 = 49 cells exceed the 46 of the line. The break goes in front of the space, which
    // moves down with its word.
    EXPECT_EQ(pageText(e.current_text_page), first + "\n bbbbbbbb\n");
}

TEST(TextDisplay, AOneByteCharacterBeforeTheLineEndIsDrawnAlone)
{
    // In a two-byte text token one-byte characters go in pairs; an odd last one must not take
    // the line end along.
    EngineHarness h(game("wait 60\n" + A() + "xyz\n" + B() + "\nmov %2,1\n"));
    ASSERT_TRUE(h.ready());
    TovraneLabel& e = h.engine();
    h.start();
    ASSERT_TRUE(h.runUntil([&] { return h.var(2) == 1; }));
    EXPECT_EQ(pageText(e.current_text_page), A() + "xyz\n" + B() + "\n");
    EXPECT_EQ(e.current_line, 5);
}

TEST(TextDisplay, ALeadByteCutOffByTheEndOfTheTextIsDropped)
{
    EngineHarness h(game(""));
    ASSERT_TRUE(h.ready());
    TovraneLabel& e = h.engine();
    h.start();
    h.runFor(20);
    e.skip_mode = true;
    // \x82 opens a two-byte character, but the text ends there, so the byte read as its second
    // half would be the terminator.
    e.script_h.string_buffer = A() + "\x82";
    e.script_h.end_status = 0;
    e.string_buffer_offset = 0;
    e.wait_flags = EV_IDLE;
    int result = 0;
    // The limit of 8 calls turns a text that does not come to its end into a failed check instead
    // of an endless loop.
    for (int step = 0; step < 8 && result != RESULT_CONTINUE; ++step)
        result = e.processText();
    EXPECT_EQ(result, RESULT_CONTINUE);
    EXPECT_EQ(pageText(e.current_text_page), A()) << "no NUL byte is recorded";
    e.restoreTextBuffer();
}

TEST(TextWindowEffect, TheWindowAppearsThroughTheWindowEffect)
{
    struct Case {
        const char* define;
        Uint32 at_least;
    };
    const Case cases[] = {{"windoweffect 10,300\n", 290}, {"", 0}};
    // The line is spelled for the encoding of the program under test, so that in each one it is
    // read as text and brings up the window.
    const std::string line = buildEncoding().isOneByte() ? "`ab\n" : "\x82\xa0\x82\xa2\n";
    for (const Case& c : cases) {
        EngineHarness h(std::string("*define\n") + c.define + "game\n*start\nresettimer\n" + line +
                        "gettimer %1\nmov %2,1\nwait 1000000\n");
        ASSERT_TRUE(h.ready());
        h.start();
        ASSERT_TRUE(h.runUntil([&] { return h.var(2) == 1; }, 5000)) << c.define;
        // With a 300 ms effect the text line cannot finish before about that time. The case
        // without an effect has 0 as its bound and rests on the run finishing and the window being
        // shown.
        EXPECT_GE(static_cast<Uint32>(h.var(1)), c.at_least) << c.define;
        EXPECT_EQ(h.engine().window_shown, 1) << c.define;
    }
}

namespace {

// The rightmost opaque column of the text layer, -1 when nothing is drawn.
int rightmostInkColumn(const AnimationInfo& layer)
{
    // Without an image the width is 0, so the alpha plane has to be empty then: the loop body
    // takes the remainder by w. Cells are stored row by row, which makes n % w the column.
    const int w = layer.image ? layer.image->w : 0;
    int right = -1;
    for (size_t n = 0; n < layer.alpha_plane.size(); ++n)
        if (layer.alpha_plane[n] != 0)
            right = std::max(right, static_cast<int>(n % static_cast<size_t>(w)));
    return right;
}

struct ShownLine {
    std::string page;
    int pitch;      // pixels from one full-width cell to the next
    int ink_right;
};

// A failed run returns an empty result whose ink_right is 0, so the caller's check that it is
// above 0 reports it.
ShownLine showLine(const std::string& line)
{
    // At 320 x 240 script pixels are screen pixels.
    EngineHarness h(";mode320\n" + game(line + "\nmov %2,1\n"));
    if (!h.ready())
        return {};
    TovraneLabel& e = h.engine();
    h.start();
    if (!h.runUntil([&] { return h.var(2) == 1; }))
        return {};
    const TextBuffer* page = e.current_text_page;
    return {pageText(page), e.sentence_font.pitch[0], rightmostInkColumn(e.text_window_layer)};
}

}  // namespace

// Korean separates words with spaces: there a blank inside text is a half-width character; the
// other programs take blanks between two-byte characters as layout and drop them.
TEST(TextDisplay, ABlankBetweenWordsIsAHalfWidthCellOnlyInTheKoreanProgram)
{
    const ShownLine joined = showLine(A() + B() + C());
    const ShownLine spaced = showLine(A() + B() + " " + C());
    ASSERT_GT(joined.ink_right, 0);
    ASSERT_GT(spaced.ink_right, 0);
    // C is the last character in both lines, so the distance between the two right ink edges is
    // exactly how far the blank pushed it: half a full-width pitch or nothing.
    const int half_cell = joined.pitch / 2;
    ASSERT_GT(half_cell, 0);
    if (buildEncoding().isKorean()) {
        EXPECT_EQ(spaced.page, A() + B() + " " + C() + "\n");
        EXPECT_EQ(spaced.ink_right - joined.ink_right, half_cell);
    } else {
        EXPECT_EQ(spaced.page, joined.page);
        EXPECT_EQ(spaced.ink_right, joined.ink_right);
    }
}
