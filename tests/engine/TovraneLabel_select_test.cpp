// Selection menus run from scripts: the choice that is clicked decides the jump, the call or the
// number; arguments over several lines; empty choices; clicks that do not choose; the custom
// selection; and the script errors.
#include <gtest/gtest.h>

#include "engine/ButtonTestSupport.h"
#include "graphics/ImageFiles.h"
#include "graphics/SurfaceFixtures.h"
#include "sound/SoundFixtures.h"
#include "support/ScriptRunner.h"

namespace {

// Pixels of the composed picture inside the rectangle whose colour is dominated by `channel`.
int pixelsOf(TovraneLabel& e, const SDL_Rect& r, char channel)
{
    // The rectangle is walked as given, without clipping, so it has to lie inside the composed
    // surface. An empty rectangle gives 0.
    int n = 0;
    for (int y = r.y; y < r.y + r.h; ++y)
        for (int x = r.x; x < r.x + r.w; ++x)
            n += dominant(px16(e.accumulation_surface.get(), x, y)) == channel;
    return n;
}

// Each branch ends in a very long wait that holds the script there. Without it *first would run on
// into *second and %1 would end as 2 whichever choice was clicked.
const char* const TWO_BRANCHES = "*first\nmov %1,1\nwait 1000000\n*second\nmov %1,2\nwait 1000000\n";

}  // namespace

TEST(Select, TheClickedChoiceDecidesWhereTheScriptGoes)
{
    struct Case {
        const char* name;
        std::string body;
        // Button numbers start at 1, while selnum stores the choice counted from 0, so a click on
        // button 2 leaves 1 in %3.
        int click;
        int v1, v2, v3;  // %1 (branch), %2 (after the command), %3 (selnum's variable)
    };
    // A jump away leaves %2 at 0 because the line after select is not reached. selgosub with
    // button 2 runs *sub2 (%1 = 2), returns and then sets %2 to 1. selnum takes no branch, so %1
    // stays 0.
    const Case cases[] = {
        {"select first", "select \"One\",*first,\"Two\",*second\nmov %2,1\n", 1, 1, 0, 0},
        {"select second", "select \"One\",*first,\"Two\",*second\nmov %2,1\n", 2, 2, 0, 0},
        // The subroutine returns to just after the command.
        {"selgosub", "selgosub \"One\",*sub1,\"Two\",*sub2\nmov %2,1\n", 2, 2, 1, 0},
        {"selnum", "selnum %3,\"One\",\"Two\"\nmov %2,1\n", 2, 0, 1, 1},
    };
    for (const Case& c : cases) {
        const std::string subs = "*sub1\nmov %1,1\nreturn\n*sub2\nmov %1,2\nreturn\n";
        EngineHarness h(buttonGame(c.body, "", TWO_BRANCHES + subs));
        ASSERT_TRUE(h.ready()) << c.name;
        h.start();
        ASSERT_TRUE(runToButtonWait(h)) << c.name;
        // The timer bit may or may not be set at this moment, so it is masked out; what remains
        // must be exactly the button and text waits.
        EXPECT_EQ(h.engine().wait_flags & ~EV_TIMER, static_cast<unsigned>(EV_BUTTON | EV_TEXT)) << c.name;
        EXPECT_EQ(countButtons(h.engine()), 2) << c.name;
        ASSERT_TRUE(clickButton(h, c.click)) << c.name;
        // Besides the three values, the flags must equal EV_TIMER. That holds once the script sits
        // in a plain wait, so the checks below look at a settled engine with no button or text
        // wait left over.
        ASSERT_TRUE(h.runUntil([&] { return h.var(1) == c.v1 && h.var(2) == c.v2 && h.var(3) == c.v3 &&
                                            h.engine().wait_flags == EV_TIMER; }))
            << c.name << " %1=" << h.var(1) << " %2=" << h.var(2) << " %3=" << h.var(3);
        // The selection is over: no buttons, no choices.
        EXPECT_EQ(countButtons(h.engine()), 0) << c.name;
        EXPECT_TRUE(h.engine().select_links.empty()) << c.name;
    }
}

TEST(Select, ChoicesStackLineUnderLineAndThePenComesBack)
{
    EngineHarness h(buttonGame("selnum %3,\"One\",\"Two\",\"Three\"\n"));
    ASSERT_TRUE(h.ready());
    h.start();
    ASSERT_TRUE(runToButtonWait(h));
    TovraneLabel& e = h.engine();
    ButtonLink *one = findButton(e, 1), *two = findButton(e, 2), *three = findButton(e, 3);
    ASSERT_TRUE(one && two && three);
    EXPECT_EQ(one->button_type, BTN_TEXT);
    EXPECT_EQ(one->select_rect.x, two->select_rect.x);
    EXPECT_EQ(two->select_rect.x, three->select_rect.x);
    EXPECT_LT(one->select_rect.y, two->select_rect.y);
    EXPECT_LT(two->select_rect.y, three->select_rect.y);
    EXPECT_GT(one->select_rect.w, 0);
    // Laying out three lines moves the pen down. It has to be back at the start of the page, or
    // text shown after the selection would begin below the choices.
    EXPECT_EQ(e.sentence_font.xy, (FontInfo::Pair{0, 0}));
    // The newest button heads the list.
    EXPECT_EQ(e.root_button_link.next.get(), three);
}

TEST(Select, ArgumentsContinueOverLines)
{
    struct Case {
        const char* name;
        const char* command;
    };
    // A comma may end one line or begin the next, and blank lines and indentation between
    // arguments do not count. A comma in both places is an error, which ScriptErrors covers.
    const Case cases[] = {
        {"trailing commas", "selnum %3,\"One\",\n\"Two\",\n\t\"Three\"\n"},
        {"leading commas", "selnum %3,\"One\"\n , \"Two\"\n,\"Three\"\n"},
        {"blank line between", "selnum %3,\"One\",\n\n  \n\"Two\"\n,\"Three\"\n"},
        {"labels over lines", "select \"One\",*first,\n\"Two\",*second\n,\"Three\",*third\n"},
    };
    for (const Case& c : cases) {
        // The line after the arguments runs once the choice is made (selnum only).
        EngineHarness h(buttonGame(std::string(c.command) + "mov %2,7\n", "",
                                   "*first\n*second\n*third\nmov %1,3\nwait 1000000\n"));
        ASSERT_TRUE(h.ready()) << c.name;
        h.start();
        ASSERT_TRUE(runToButtonWait(h)) << c.name;
        // This has to stop the test on failure, since the next line indexes the third element.
        ASSERT_EQ(h.engine().select_links.size(), 3u) << c.name;
        EXPECT_EQ(h.engine().select_links[2].text, "Three") << c.name;
        ASSERT_TRUE(clickButton(h, 3)) << c.name;
        // The selnum cases go on to the next line and set %2 to 7, while the select case jumps to
        // a label and sets %1 to 3. Either one shows that the selection has ended.
        ASSERT_TRUE(h.runUntil([&] { return h.var(2) == 7 || h.var(1) == 3; })) << c.name;
        if (h.var(2) == 7)
            EXPECT_EQ(h.var(3), 2) << c.name;
    }
}

TEST(Select, SelnumGoesOnAfterTheArgumentsOnTheSameLine)
{
    EngineHarness h(buttonGame("selnum %3,\"One\",\"Two\" : mov %2,5\nmov %4,1\n"));
    ASSERT_TRUE(h.ready());
    h.start();
    ASSERT_TRUE(runToButtonWait(h));
    ASSERT_TRUE(clickButton(h, 1));
    // %4 is set on the line after the selection, so once it is 1 the rest of the selnum line has
    // had its turn and %2 can be checked.
    ASSERT_TRUE(h.runUntil([&] { return h.var(4) == 1; }));
    EXPECT_EQ(h.var(2), 5);
    EXPECT_EQ(h.var(3), 0);
}

TEST(Select, AnEmptyChoiceHasNoButtonButKeepsItsNumber)
{
    EngineHarness h(buttonGame("selnum %3,\"One\",\"\",\"Three\"\nmov %2,1\n"));
    ASSERT_TRUE(h.ready());
    h.start();
    ASSERT_TRUE(runToButtonWait(h));
    EXPECT_EQ(countButtons(h.engine()), 2);
    EXPECT_TRUE(findButton(h.engine(), 1));
    EXPECT_FALSE(findButton(h.engine(), 2));
    // The gap is not closed up: "Three" stays button 3 and gives 2. Numbering just the visible
    // choices would have made it button 2 with the result 1.
    ASSERT_TRUE(clickButton(h, 3));
    ASSERT_TRUE(h.runUntil([&] { return h.var(2) == 1; }));
    EXPECT_EQ(h.var(3), 2);
}

TEST(Select, ClicksThatChooseNothingKeepTheSelectionOpen)
{
    // Button 9 is made before the selection and can still be clicked during it. With two choices
    // its number matches none of them. Its 600,440 in script pixels is 300,220 on the half-size
    // screen, well away from the clicks at 310,5.
    EngineHarness h(buttonGame("btn 9,600,440,20,20,0,0\nselnum %3,\"One\",\"Two\"\nmov %2,1\n"));
    ASSERT_TRUE(h.ready());
    h.start();
    ASSERT_TRUE(runToButtonWait(h));
    // Outside every button, a right click, the wheel, and a button left from before that no choice
    // has: none of them chooses.
    clickAt(h, 310, 5);
    h.push(mouseButtonEvent(SDL_MOUSEBUTTONUP, SDL_BUTTON_RIGHT, 310, 5));
    h.push(mouseButtonEvent(SDL_MOUSEBUTTONUP, SDL_BUTTON_WHEELUP, 310, 5));
    ASSERT_TRUE(clickButton(h, 9));
    // There is no event to wait for when nothing should happen, so the engine runs for a fixed
    // time. Had one of these inputs chosen, the script would have gone on and set %2.
    h.runFor(150);
    EXPECT_EQ(h.var(2), 0);
    EXPECT_TRUE(h.engine().wait_flags & EV_BUTTON);
    EXPECT_EQ(h.engine().select_links.size(), 2u);
    // A real choice must still work afterwards, which shows that the ignored input left the
    // selection usable and not merely open.
    ASSERT_TRUE(clickButton(h, 2));
    ASSERT_TRUE(h.runUntil([&] { return h.var(2) == 1; }));
    EXPECT_EQ(h.var(3), 1);
}

TEST(Select, TheReturnKeyTakesTheChoiceUnderThePointer)
{
    EngineHarness h(buttonGame("selnum %3,\"One\",\"Two\"\nmov %2,1\n"));
    ASSERT_TRUE(h.ready());
    h.start();
    ASSERT_TRUE(runToButtonWait(h));
    ButtonLink* two = findButton(h.engine(), 2);
    ASSERT_TRUE(two);
    pointAt(h, two->select_rect.x + 1, two->select_rect.y + 1);
    // A key event carries no position, so Return depends on this remembered button number. It must
    // be set before the key is pushed.
    EXPECT_EQ(h.engine().current_over_button, 2);
    h.push(keyEvent(SDL_KEYUP, SDLK_RETURN));
    ASSERT_TRUE(h.runUntil([&] { return h.var(2) == 1; }));
    EXPECT_EQ(h.var(3), 1);
}

TEST(Select, PointingAtAChoiceHighlightsIt)
{
    // Highlighted red, normal blue.
    EngineHarness h(buttonGame("selnum %3,\"One\",\"Two\"\n", "selectcolor \"#FF0000\",\"#0000FF\"\n"));
    ASSERT_TRUE(h.ready());
    h.start();
    ASSERT_TRUE(runToButtonWait(h));
    ButtonLink *one = findButton(h.engine(), 1), *two = findButton(h.engine(), 2);
    ASSERT_TRUE(one && two);
    TovraneLabel& e = h.engine();
    // The pointer starts away from both choices, so the first counts show the normal colour
    // whatever the pointer's earlier position was.
    pointAt(h, 310, 230);
    EXPECT_EQ(pixelsOf(e, one->image_rect, 'r'), 0);
    EXPECT_GT(pixelsOf(e, one->image_rect, 'b'), 0);
    pointAt(h, one->select_rect.x + 1, one->select_rect.y + 1);
    // Cell 1 is the highlighted picture and cell 0 the normal one. The pixel counts are checked as
    // well, because a changed index alone would not prove that the screen was redrawn.
    EXPECT_EQ(one->anim[0]->cell_index, 1);
    EXPECT_EQ(two->anim[0]->cell_index, 0);
    EXPECT_GT(pixelsOf(e, one->image_rect, 'r'), 0);
    EXPECT_EQ(pixelsOf(e, one->image_rect, 'b'), 0);
    EXPECT_EQ(pixelsOf(e, two->image_rect, 'r'), 0);
    // The pointer goes straight from one choice to the other, so a single move has to restore the
    // first and highlight the second.
    pointAt(h, two->select_rect.x + 1, two->select_rect.y + 1);
    EXPECT_EQ(one->anim[0]->cell_index, 0);
    EXPECT_EQ(two->anim[0]->cell_index, 1);
    EXPECT_EQ(pixelsOf(e, one->image_rect, 'r'), 0);
    EXPECT_GT(pixelsOf(e, two->image_rect, 'r'), 0);
    EXPECT_EQ(e.current_over_button, 2);
}

TEST(Select, SelectVoicesPlayOnOpeningPointingAndChoosing)
{
    EngineHarness h(buttonGame("selnum %3,\"One\",\"Two\"\nmov %2,1\n",
                               "selectvoice \"open.wav\",\"over.wav\",\"made.wav\"\n"));
    ASSERT_TRUE(h.ready());
    TovraneLabel& e = h.engine();
    if (!e.audio_open_flag)
        GTEST_SKIP() << "no audio device";
    // Told apart by their lengths; long enough to be still playing when looked at.
    h.game().write("open.wav", makeWaveMs(3000));
    h.game().write("over.wav", makeWaveMs(4000));
    h.game().write("made.wav", makeWaveMs(5000));
    // Gives the length in milliseconds of the sound loaded on the channel, or 0 if there is none.
    // At 22050 frames a second and 4 bytes a frame, 264600 bytes give 264600 * 1000 / 88200 =
    // 3000. The product is widened first because long sounds would overflow 32 bits.
    auto playing = [&]() -> int {
        Mix_Chunk* chunk = e.wave_sample[WAVE_CHANNEL];
        return chunk ? static_cast<int>(static_cast<long long>(chunk->alen) * 1000 / (22050 * 4)) : 0;
    };
    // The three sound files must exist before the script starts, since the first is wanted as soon
    // as the selection opens.
    h.start();
    ASSERT_TRUE(runToButtonWait(h));
    EXPECT_NEAR(playing(), 3000, 5);
    ButtonLink* two = findButton(e, 2);
    ASSERT_TRUE(two);
    pointAt(h, two->select_rect.x + 1, two->select_rect.y + 1);
    EXPECT_NEAR(playing(), 4000, 5);
    h.push(mouseButtonEvent(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, two->select_rect.x + 1, two->select_rect.y + 1));
    ASSERT_TRUE(h.runUntil([&] { return h.var(2) == 1; }));
    EXPECT_NEAR(playing(), 5000, 5);
}

TEST(Select, CustomSelectionHandsTheChoicesToTheScript)
{
    // csel continues at *customsel, where the script makes its own buttons. cselbtn takes the
    // choice, counted from 0, then the button number and the position. Choice 1 becomes button 11,
    // so a click puts 11 in %6, cselgoto gets 11 - 10 = 1, and the jump to *second sets %1 to 2.
    const std::string custom =
        "*customsel\n"
        "getcselnum %5\n"
        "getcselstr $1,1\n"
        "cselbtn 0,10,0,0\n"
        "cselbtn 1,11,0,100\n"
        "cselbtn 7,12,0,200\n"  // no such choice: nothing
        "btnwait %6\n"
        "cselgoto %6-10\n"
        "*first\nmov %1,1\nwait 1000000\n*second\nmov %1,2\nwait 1000000\n";
    EngineHarness h(buttonGame("csel \"One\",*first,\"Two\",*second\n", "", custom));
    ASSERT_TRUE(h.ready());
    h.start();
    ASSERT_TRUE(runToButtonWait(h));
    TovraneLabel& e = h.engine();
    EXPECT_EQ(h.var(5), 2);
    EXPECT_EQ(e.script_h.variable_data[1].str, "Two");
    EXPECT_FALSE(e.saveon_flag);
    EXPECT_EQ(countButtons(e), 2);
    ButtonLink* second = findButton(e, 11);
    ASSERT_TRUE(second);
    // The button keeps the choice's number here, apart from its own number 11, which is what
    // btnwait reports.
    EXPECT_EQ(second->sprite_no, 1);
    EXPECT_EQ(second->select_rect.y, 50);  // at the script's y, scaled
    ASSERT_TRUE(clickButton(h, 11));
    ASSERT_TRUE(h.runUntil([&] { return h.var(1) == 2; }));
    EXPECT_EQ(h.var(6), 11);
    // The choices have to outlive the csel command, because getcselstr, cselbtn and cselgoto read
    // them later. They are gone once the jump is made.
    EXPECT_TRUE(e.select_links.empty());
}

TEST(Select, ScriptErrors)
{
    struct Case {
        const char* name;
        std::string body;
        const char* message;
    };
    const Case cases[] = {
        {"no comma after a text", "select \"One\" *first\n", "select: comma is needed here."},
        {"comma at both ends of a line", "select \"One\",*first,\n,\"Two\",*second\n", "select: double comma."},
        {"getcselstr beyond the list", "csel \"One\",*first\n", "getcselstr: no select link"},
        {"cselgoto beyond the list", "csel \"One\",*first\n", "cselgoto: no select link"},
    };
    for (const Case& c : cases) {
        std::string labels = "*first\nwait 1000000\n";
        // The csel cases fail inside *customsel, so each gets a handler with the command its
        // message names. The list holds one choice, number 0, which puts both 1 and 3 beyond its
        // end.
        if (std::string(c.message).starts_with("getcselstr"))
            labels += "*customsel\ngetcselstr $1,1\nwait 1000000\n";
        else if (std::string(c.message).starts_with("cselgoto"))
            labels += "*customsel\ncselgoto 3\nwait 1000000\n";
        const std::string script = buttonGame(c.body, "", labels);
        // A script error ends the process with status 255, so each case runs in a child; otherwise
        // the first error would end the whole test program.
        ChildRun run = runInChild([&] {
            EngineHarness h(script);
            if (!h.ready())
                return;
            h.start();
            // The run is bounded: a script that raised no error would sit in its long wait, and
            // the child still has to finish so that the checks can report it.
            h.runFor(2000);
        });
        EXPECT_EQ(run.exit_status, 255) << c.name << "\n" << run.output;
        EXPECT_NE(run.output.find(std::string("[") + c.message + "]"), std::string::npos) << c.name << "\n"
                                                                                          << run.output;
    }
}
