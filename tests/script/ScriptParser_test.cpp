// Dispatch and the execution loop: user commands, line counting, falling through labels, the end
// of the script, the parse-error format and the interpreter's reset.
#include <gtest/gtest.h>

#include "engine/TovraneLabel.h"
#include "text/Encoding.h"
#include "text/Utf8Text.h"
#include "text/sjis2utf16.h"
#include "support/ScriptRunner.h"
#include "support/TestSupport.h"

namespace {

// For scripts that begin at *define. Without options, runScript begins at *start, even when
// another label comes first.
ScriptOptions defineSection()
{
    return ScriptOptions{"define", DEFINE_MODE};
}

// `line` counts from the label, whose own line is 0. The text must match the whole output,
// including the spaces and the line end.
std::string parseError(const char* label, int line, const std::string& message)
{
    return " *** Parse error at " + std::string(label) + ":" + std::to_string(line) + " [" + message + "] ***\n";
}

// A log entry as its file holds it: quoted, every byte scrambled.
std::string scrambled(const std::string& name)
{
    // The quotes stay outside the scrambling. XOR with the same mask undoes itself, so one
    // operation serves both writing and reading.
    std::string entry = "\"";
    for (char c : name)
        entry += static_cast<char>(c ^ ScriptHandler::script_mask);
    return entry + "\"";
}

}  // namespace

TEST(ScriptParser, UserCommandWinsAndUnderscoreReachesTheBuiltIn)
{
    ScriptRun run = runScript(
        "*define\n"
        "defsub inc\n"
        "inc 10\n"
        "inc 5 : _inc %1\n"
        "end\n"
        "*inc\n"
        "getparam %6\n"
        "add %5,%6\n"
        "return\n",
        defineSection());
    EXPECT_EQ(run.exit_status, 0) << run.output;
    // The first call adds 10 and the second 5. The underscore form goes past the user command to
    // the built-in, which raises %1 from 0 to 1 and leaves %5 alone.
    EXPECT_EQ(run.var(5), 15);
    EXPECT_EQ(run.var(1), 1);
    // Each return has closed the call that entered *inc.
    EXPECT_EQ(run.nest_depth, 0);
}

TEST(ScriptParser, ColonDoesNotCountALineButTheLineEndDoes)
{
    // The label line is line 0 and execution starts on line 1, so return stands on line 2.
    ScriptRun run = runScript("*start\nmov %0,1 : mov %1,2\nreturn\n");
    EXPECT_EQ(run.exit_status, 255);
    EXPECT_EQ(run.output, parseError("start", 2, "return: not in gosub"));
    // The command behind the colon ran before the error, while the line count did not move for it.
    EXPECT_EQ(run.var(1), 2);
}

TEST(ScriptParser, LabelOnALineWithCommandsCountsTheRestAsALine)
{
    ScriptRun run = runScript("*start mov %0,1\nreturn\n");
    EXPECT_EQ(run.output, parseError("start", 1, "return: not in gosub"));
    EXPECT_EQ(run.var(0), 1);
}

TEST(ScriptParser, ExecutionFallsThroughIntoTheNextLabel)
{
    TempDir dir;
    // The script has no end command: it runs off its last line, which counts as a normal end with
    // status 0. The directory is passed in so that the label log can be read after the run.
    ScriptRun run = runScript(dir,
                              "*define\n"
                              "labellog\n"
                              "mov %0,1\n"
                              "*second\n"
                              "mov %1,2\n"
                              "*third\n"
                              "mov %2,3\n",
                              defineSection());
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_EQ(run.output, " ***** End *****\n");
    // The sum 1 + 2 + 3 is reached only if all three sections ran.
    EXPECT_EQ(run.var(0) + run.var(1) + run.var(2), 6);
    // The labels reached by the jump and by falling through, written by the end command.
    EXPECT_EQ(dir.read("Kavollog.dat"), "3\n" + scrambled("DEFINE") + scrambled("SECOND") + scrambled("THIRD"));
}

TEST(ScriptParser, ScriptEndsAfterALastLabelThatHoldsCommands)
{
    // The scripts end in different ways: a command with no line end after it, a label followed by
    // just a comment, and a last label that is not the first one in the script.
    for (const char* script : {"*start mov %0,1", "*start ;comment\n", "*first\n*start mov %0,1 : mov %1,1\n"}) {
        ScriptRun run = runScript(script);
        EXPECT_EQ(run.exit_status, 0) << script;
        EXPECT_EQ(run.output, " ***** End *****\n") << script;
    }
}

TEST(ScriptParser, TextInTheDefineSectionIsAParseError)
{
    ScriptRun run = runScript("*define\nmov %0,1\n@\n", defineSection());
    EXPECT_EQ(run.exit_status, 255);
    EXPECT_EQ(run.output, parseError("define", 2, "text cannot be displayed in define section."));
}

TEST(ScriptParser, UnknownCommandIsReportedAndItsArgumentsSkipped)
{
    // The colon inside the quotes must not end the unknown command's arguments, while the one
    // after them must. %1 becomes 1 only if the mov behind the second colon was run. The leading
    // underscore is kept in the reported name.
    ScriptRun run = runScript("*start\nfrobnicate 1,\"a:b\" : mov %0,1\n_frob\nmov %1,%0\nend\n");
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_EQ(run.output, " command [frobnicate] is not supported yet!!\n command [_frob] is not supported yet!!\n");
    EXPECT_EQ(run.var(1), 1);
}

TEST(ScriptParser, CommandNamesAreCaseInsensitive)
{
    ScriptRun run = runScript("*start\nMOV %0,3\nAdd %0,4\nend\n");
    EXPECT_EQ(run.var(0), 7);
}

TEST(ScriptParser, ResetDefinesEffectOneAndTheDefaults)
{
    TempDir dir;
    dir.write("0.txt", "*define\nend\n");
    TovraneLabel engine;
    engine.setArchivePath(dir.str());
    ASSERT_EQ(engine.open(), 0);
    engine.script_h.reset();
    engine.humanz = 5;
    engine.user_commands.push_back("x");
    engine.ScriptParser::reset();
    ASSERT_EQ(engine.effect_links.size(), 2u);
    EXPECT_EQ(engine.effect_links[0].number, 0);
    EXPECT_EQ(engine.effect_links[0].effect, 0);
    EXPECT_EQ(engine.effect_links[1].number, 1);
    EXPECT_EQ(engine.effect_links[1].effect, 1);
    EXPECT_EQ(engine.effect_links[1].duration, 0);
    EXPECT_EQ(engine.window_effect.effect, 1);
    EXPECT_EQ(engine.humanz, 499);
    EXPECT_TRUE(engine.user_commands.empty());
    EXPECT_EQ(engine.current_mode, DEFINE_MODE);
    // The save and load menus and their slots are named in the program's own language.
    struct Names {
        EncodingKind kind;
        const char *save_menu, *load_menu, *save_item;  // as UTF-8
    };
    const Names names[] = {
        {EncodingKind::ShiftJis, "＜セーブ＞", "＜ロード＞", "しおり"},
        {EncodingKind::OneByte, "<Save>", "<Load>", "Slot"},
        {EncodingKind::Korean, "＜저장＞", "＜불러오기＞", "기록"},
    };
    initSJIS2UTF16();  // the conversion's table, which the engine fills at start-up
    for (const Names& n : names) {
        if (n.kind != buildEncoding().kind)
            continue;
        EXPECT_EQ(toUtf8(engine.save_menu_name), n.save_menu);
        EXPECT_EQ(toUtf8(engine.load_menu_name), n.load_menu);
        EXPECT_EQ(toUtf8(engine.save_item_name), n.save_item);
    }
}

TEST(ScriptParser, ScreenRatioFollowsTheHeader)
{
    struct Case {
        const char* header;
        int ratio1, ratio2;  // at the handheld's 320 x 240
        int width, height;   // the game's own size
    };
    const Case cases[] = {{"", 1, 2, 640, 480},
                          {";mode800\n", 2, 5, 800, 600},
                          {";mode400\n", 4, 5, 400, 300},
                          {";mode320\n", 1, 1, 320, 240}};
    for (const Case& c : cases) {
        TempDir dir;
        dir.write("0.txt", std::string(c.header) + "*define\n");
        TovraneLabel handheld_size;
        handheld_size.setArchivePath(dir.str());
        handheld_size.useHandheldSize();
        ASSERT_EQ(handheld_size.open(), 0);
        EXPECT_EQ(handheld_size.screen_ratio1, c.ratio1) << c.header;
        EXPECT_EQ(handheld_size.screen_ratio2, c.ratio2) << c.header;
        EXPECT_EQ(handheld_size.screen_width, 320) << c.header;
        EXPECT_EQ(handheld_size.screen_height, 240) << c.header;

        // Unasked, a desktop composes at the game's own size; the handheld always at its screen's.
        TovraneLabel unasked;
        unasked.setArchivePath(dir.str());
        ASSERT_EQ(unasked.open(), 0);
        const bool own_size = windowSizeOptionsApply();
        EXPECT_EQ(unasked.screen_ratio1, own_size ? 1 : c.ratio1) << c.header;
        EXPECT_EQ(unasked.screen_ratio2, own_size ? 1 : c.ratio2) << c.header;
        EXPECT_EQ(unasked.screen_width, own_size ? c.width : 320) << c.header;
        EXPECT_EQ(unasked.screen_height, own_size ? c.height : 240) << c.header;
    }
}

TEST(ScriptParser, MissingScriptFailsToOpen)
{
    TempDir dir;
    TovraneLabel engine;
    engine.setArchivePath(dir.str());
    // The child turns the expected -1 into exit status 0 and anything else into 1, while the error
    // message is caught in its output.
    ChildRun run = runInChild([&] { exit(engine.open() == -1 ? 0 : 1); });
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_NE(run.output.find("can't open any of 0.txt"), std::string::npos);
}

TEST(ScriptParser, LinepageModeOneEndsEveryTextLineWithAPageWait)
{
    TempDir dir;
    dir.write("0.txt", "*start\n@a\n");
    TovraneLabel engine;
    engine.setArchivePath(dir.str());
    ASSERT_EQ(engine.open(), 0);
    // Set directly, since no script command is run here to choose the mode.
    engine.linepage_mode = 1;
    // readToken reads from the current position, so the label has to be set first.
    engine.setCurrentLabel("start");
    engine.readToken();
    // The page wait is the backslash, put in between the text and its line end: "@a" and a newline
    // come back as "@a\" and a newline.
    EXPECT_EQ(engine.script_h.string_buffer, "@a\\\n");
}

namespace {

// atexit takes a plain function without arguments, so the handler reaches the engine through this
// pointer. It is set in the child before the handler is registered.
TovraneLabel* skip_engine = nullptr;

// Prints the flag as the process exits, when the end command has stopped the run and control no
// longer returns to the test body.
void printSkipMode()
{
    printf("skip_mode=%d\n", skip_engine->skip_mode ? 1 : 0);
}

}  // namespace

TEST(ScriptParser, SkipModeStopsAtTextNotReadBefore)
{
    struct Case {
        const char* what;
        bool already_read;
        bool kidokumode;
        const char* skip_mode_after;
    };
    const Case cases[] = {
        {"unread text stops skipping", false, true, "skip_mode=0\n"},
        {"read text is skipped", true, true, "skip_mode=1\n"},
        {"kidokumode off: nothing stops skipping", false, false, "skip_mode=1\n"},
    };
    for (const Case& c : cases) {
        TempDir dir;
        dir.write("0.txt", "*start\nmov %0,1\nend\n");
        ChildRun run = runInChild([&] {
            // Static, so the engine is still alive during exit. Handlers and static destructors
            // run in reverse order, and since atexit is called after this construction,
            // printSkipMode runs before the engine is destroyed.
            static TovraneLabel engine;
            engine.setArchivePath(dir.str());
            if (engine.open() != 0)
                exit(1);
            engine.script_h.reset();
            engine.ScriptParser::reset();
            // These settings come after both resets, because ScriptParser::reset puts current_mode
            // back to DEFINE_MODE and restores other defaults.
            engine.current_mode = NORMAL_MODE;
            engine.kidokuskip_flag = true;
            engine.kidokumode_flag = c.kidokumode;
            engine.skip_mode = true;
            // The script handler has its own flag of the same name, and both are switched on.
            engine.script_h.kidokuskip_flag = true;
            // One bit for each script byte, with one byte added so that a remainder still has
            // room: a length of 20 gives 20 / 8 + 1 = 3 bytes. 0xFF marks the whole script as
            // read, 0x00 none of it.
            engine.script_h.kidoku_buffer.assign(static_cast<size_t>(engine.script_h.script_buffer_length / 8 + 1),
                                                 c.already_read ? 0xFF : 0x00);
            skip_engine = &engine;
            atexit(printSkipMode);
            engine.setCurrentLabel("start");
            // Fetches the first token of the label before executeLabel starts its loop.
            engine.readToken();
            engine.executeLabel();
        });
        EXPECT_EQ(run.exit_status, 0) << c.what;
        // The handler's line must be the entire output, so a parse error or an unsupported-command
        // message would also fail the case.
        EXPECT_EQ(run.output, c.skip_mode_after) << c.what;
    }
}
