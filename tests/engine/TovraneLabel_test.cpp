// The real programs on small games: start-up messages, the define section, the end of the game,
// start-up failures, and the files written when the game ends.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <thread>

#include "script/ScriptHandler.h"
#include "engine/ButtonTestSupport.h"
#include "support/EngineHarness.h"
#include "support/Process.h"
#include "support/TestSupport.h"

namespace {

ProgramRun play(const TempDir& game, std::vector<std::string> extra = {})
{
    std::vector<std::string> args = {"-r", game.str(), "-f", encodingFontPath()};
    args.insert(args.end(), extra.begin(), extra.end());
    return runProgram(args, game.str(), 60);
}

bool contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

// Variable n's record in the global variables file: its number, then its text and a NUL.
std::string globalRecord(int value, const std::string& text = "")
{
    std::string record(4, '\0');
    for (int i = 0; i < 4; ++i)
        record[i] = static_cast<char>((static_cast<unsigned>(value) >> (8 * i)) & 0xFF);
    return record + text + '\0';
}

}  // namespace

TEST(Engine, RunsTheDefineSectionAndTheGameToItsEnd)
{
    TempDir game;
    game.write("0.txt",
               "*define\n"
               "globalon\n"
               "game\n"
               "*start\n"
               "mov %200,0\n"
               "for %0=1 to 10\n"
               "add %200,%0\n"
               "next\n"
               "gosub *twice\n"
               "wait 10\n"
               "end\n"
               "*twice\n"
               "mul %200,2\n"
               "return\n");
    ProgramRun run = play(game);
    EXPECT_EQ(run.exit_status, 0) << run.output;
    // A game written for 640 x 480: the desktop composes it at that size, the handheld at its own.
    const char* display = windowSizeOptionsApply() ? "Display: 640 x 480 (16 bpp)\n" : "Display: 320 x 240 (16 bpp)\n";
    EXPECT_TRUE(contains(run.output, display)) << run.output;
    std::string global = game.read("gloval.sav");
    ASSERT_EQ(global.size(), (4096u - 200u) * 5u);
    EXPECT_EQ(global.substr(0, 5), globalRecord(110));
}

TEST(Engine, TheEndOfTheScriptEndsTheGame)
{
    TempDir game;
    game.write("0.txt", "*define\ngame\n*start\nmov %0,1\n*last\nmov %1,2\n");
    ProgramRun run = play(game);
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_TRUE(contains(run.output, " ***** End *****\n")) << run.output;
}

TEST(Engine, StartUpFailures)
{
    struct Case {
        const char* name;
        const char* script;  // null: no script at all
        std::vector<std::string> args;
        const char* message;
    };
    const Case cases[] = {
        {"text in the define section", "*define\n`hello\ngame\n*start\nend\n", {}, "text cannot be displayed in define section."},
        {"missing font", "*define\ngame\n*start\nend\n", {"-f", "/nonexistent/font.ttf"}, "can't open font file: /nonexistent/font.ttf\n"},
        {"no script", nullptr, {}, "can't open any of 0.txt, 00.txt, kavomain.dat and kavomain.___\n"},
    };
    for (const Case& c : cases) {
        TempDir game;
        if (c.script) {
            std::string script = c.script;
            // The one-byte text marker is only text in the builds that know it; a full-width
            // character is text in every build.
            if (script.find('`') != std::string::npos)
                script.replace(script.find('`'), 6, "\x82\xa0\x82\xa2");
            game.write("0.txt", script);
        }
        ProgramRun run = play(game, c.args);
        EXPECT_EQ(run.exit_status, 255) << c.name << ": " << run.output;
        EXPECT_TRUE(contains(run.output, c.message)) << c.name << ": " << run.output;
    }
}

TEST(Engine, CDAudioIsOnlyTriedWhenAskedAndAMissingDriveIsNotFatal)
{
    struct Case {
        const char* name;
        std::vector<std::string> args;
        bool cd_message;
    };
    const Case cases[] = {
        {"no --cdaudio: no CD-ROM at all", {"--cdnumber", "99"}, false},
        {"a drive number beyond the drives", {"--cdaudio", "--cdnumber", "99"}, true},
        {"a negative drive number", {"--cdaudio", "--cdnumber", "-1"}, true},
    };
    for (const Case& c : cases) {
        TempDir game;
        game.write("0.txt", "*define\nglobalon\ngame\n*start\nmov %200,5\nend\n");
        ProgramRun run = play(game, c.args);
        ASSERT_EQ(run.exit_status, 0) << c.name << ": " << run.output;
        EXPECT_EQ(contains(run.output, "Couldn't open default CD-ROM: "), c.cd_message) << c.name << ": " << run.output;
        if (!c.cd_message)
            EXPECT_FALSE(contains(run.output, "CD-ROM")) << c.name << ": " << run.output;
        // The game went on to its end.
        EXPECT_EQ(game.read("gloval.sav").substr(0, 5), globalRecord(5)) << c.name;
    }
}

TEST(Engine, KeyExeGivesTheTableThatDecodesTheScript)
{
    // The executable carries the table's inverse as a run of 256 distinct bytes.
    std::string inverse;
    for (int i = 0; i < 256; ++i)
        inverse.push_back(static_cast<char>(255 - i));
    const std::string plain = "*define\nglobalon\ngame\n*start\nmov %200,42\nend\n";
    std::string scrambled;
    for (char c : plain)
        scrambled.push_back(inverse[static_cast<unsigned char>(c) ^ ScriptHandler::script_mask]);

    TempDir game;
    game.write("game.exe", "MZ" + inverse + "rest");
    game.write("kavomain.___", scrambled);
    ProgramRun run = play(game, {"--key-exe", game.str() + "/game.exe"});
    ASSERT_EQ(run.exit_status, 0) << run.output;
    EXPECT_EQ(game.read("gloval.sav").substr(0, 5), globalRecord(42));

    ProgramRun without = play(game);
    EXPECT_EQ(without.exit_status, 255) << without.output;
    EXPECT_TRUE(contains(without.output, "the EXE file must be specified with --key-exe option.")) << without.output;
}

TEST(Engine, GlobalVariablesComeBackFromGlovalOrElseGlobal)
{
    struct Case {
        const char* name;
        bool gloval, global;
        int expected;
    };
    const Case cases[] = {
        {"gloval.sav alone", true, false, 7},
        {"global.sav alone", false, true, 9},
        {"both: gloval.sav wins", true, true, 7},
        {"neither", false, false, 0},
    };
    for (const Case& c : cases) {
        TempDir game;
        // The game doubles %200 and stores it back, so the value read at start shows in the file.
        game.write("0.txt", "*define\nglobalon\ngame\n*start\nmul %200,2\nend\n");
        if (c.gloval)
            game.write("gloval.sav", globalRecord(7));
        if (c.global)
            game.write("global.sav", globalRecord(9));
        ProgramRun run = play(game);
        ASSERT_EQ(run.exit_status, 0) << c.name << ": " << run.output;
        EXPECT_EQ(game.read("gloval.sav").substr(0, 5), globalRecord(2 * c.expected)) << c.name;
    }
}

// A closed terminal sends SIGHUP, Ctrl+C SIGINT, a session's end or kill SIGTERM: each ends a
// waiting game through its quit path.
TEST(Engine, EveryQuitSignalSavesAndEndsCleanly)
{
    for (int signal_number : {SIGTERM, SIGINT, SIGHUP}) {
        TempDir game;
        game.write("0.txt", "*define\nglobalon\ngame\n*start\nmov %201,5\nwait 60000\nend\n");
        std::string output = (game.path() / "out.txt").string();
        ChildProcess program(programPath(), {"-r", game.str(), "-f", encodingFontPath()}, game.str(),
                             {"SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy"}, output);
        ASSERT_TRUE(program.started());
        // Wait for the program to reach its wait: the banner and the display line are out by then.
        for (int i = 0; i < 200 && !contains(readFile(output), "Display:"); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        program.signal(signal_number);
        EXPECT_EQ(program.wait(20000), 0) << strsignal(signal_number) << ": " << readFile(output);
        std::string global = game.read("gloval.sav");
        ASSERT_EQ(global.size(), (4096u - 200u) * 5u) << strsignal(signal_number);
        EXPECT_EQ(global.substr(5, 5), globalRecord(5)) << strsignal(signal_number);
    }
}

// The handlers come before anything else: a signal as soon as the program says its name ends it
// at once and cleanly, before it has read anything worth keeping.
TEST(Engine, AQuitSignalAtTheVeryStartEndsTheProgramCleanly)
{
    for (int signal_number : {SIGTERM, SIGHUP}) {
        TempDir game;
        game.write("0.txt", "*define\nglobalon\ngame\n*start\nwait 60000\nend\n");
        std::string output = (game.path() / "out.txt").string();
        ChildProcess program(programPath(), {"-r", game.str(), "-f", encodingFontPath()}, game.str(),
                             {"SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy"}, output);
        ASSERT_TRUE(program.started());
        for (int i = 0; i < 500 && !contains(readFile(output), "Tovrane version"); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        program.signal(signal_number);
        EXPECT_EQ(program.wait(20000), 0) << strsignal(signal_number) << ": " << readFile(output);
    }
}

TEST(Engine, AQuitSignalEndsAScriptThatNeverWaits)
{
    struct Case {
        const char* name;
        const char* loop;
        int signal_number;
    };
    const Case cases[] = {
        {"a goto loop", "*spin\ninc %202\ngoto *spin\n", SIGTERM},
        // Resetting the loop variable keeps the loop, and the run, inside the decoded statements.
        {"a decoded for loop", "for %0 = 1 to 10\nadd %202,1\nmov %0,1\nnext\n", SIGINT},
        {"a loop of subroutine calls", "*spin\ngosub *body\ngoto *spin\n*body\nadd %202,3\nreturn\n", SIGTERM},
        {"a goto loop when the terminal closes", "*spin\ninc %202\ngoto *spin\n", SIGHUP},
    };
    for (const Case& c : cases) {
        TempDir game;
        // The notice of an unknown command on standard output tells that the loop is reached.
        game.write("0.txt",
                   std::string("*define\nglobalon\ngame\n*start\nmov %201,5\nloop_starts\n") + c.loop + "end\n");
        std::string output = (game.path() / "out.txt").string();
        ChildProcess program(programPath(), {"-r", game.str(), "-f", encodingFontPath()}, game.str(),
                             {"SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy"}, output);
        ASSERT_TRUE(program.started()) << c.name;
        for (int i = 0; i < 500 && !contains(readFile(output), "[loop_starts]"); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        program.signal(c.signal_number);
        ASSERT_EQ(program.wait(20000), 0) << c.name << ": " << readFile(output);
        std::string global = game.read("gloval.sav");
        ASSERT_EQ(global.size(), (4096u - 200u) * 5u) << c.name;
        EXPECT_EQ(global.substr(5, 5), globalRecord(5)) << c.name;
        EXPECT_NE(global.substr(10, 5), globalRecord(0)) << c.name << ": the loop ran before the signal";
    }
}

TEST(Engine, WithoutGlobalonNoGlobalFileIsWritten)
{
    TempDir game;
    game.write("0.txt", "*define\ngame\n*start\nmov %200,3\nend\n");
    ProgramRun run = play(game);
    EXPECT_EQ(run.exit_status, 0) << run.output;
    EXPECT_FALSE(game.exists("gloval.sav"));
}

namespace {

// The entries of a label or file log: a count line, then each entry quoted and scrambled.
std::vector<std::string> logEntries(const std::string& file)
{
    std::vector<std::string> entries;
    size_t p = file.find('\n');
    while (p != std::string::npos && (p = file.find('"', p + 1)) != std::string::npos) {
        size_t end = file.find('"', p + 1);
        if (end == std::string::npos)
            break;
        std::string entry = file.substr(p + 1, end - p - 1);
        for (char& c : entry)
            c = static_cast<char>(c ^ ScriptHandler::script_mask);
        entries.push_back(entry);
        p = end;
    }
    return entries;
}

}  // namespace

TEST(Engine, TheEndWritesTheLabelLogAndTheReadState)
{
    TempDir game;
    game.write("0.txt",
               "*define\nlabellog\nkidokuskip\ngame\n"
               "*start\ngoto *after\n"
               "*skipped\nmov %1,1\nmov %2,2\nmov %3,3\n"
               "*after\nend\n");
    ProgramRun run = play(game);
    ASSERT_EQ(run.exit_status, 0) << run.output;
    std::vector<std::string> labels = logEntries(game.read("Kavollog.dat"));
    EXPECT_NE(std::find(labels.begin(), labels.end(), "START"), labels.end());
    EXPECT_NE(std::find(labels.begin(), labels.end(), "AFTER"), labels.end());
    EXPECT_EQ(std::find(labels.begin(), labels.end(), "SKIPPED"), labels.end());
    EXPECT_TRUE(game.exists("kidoku.dat"));
    EXPECT_FALSE(game.read("kidoku.dat").empty());
}

TEST(Engine, DefineresetKeepsTheLabelsLoggedBeforeIt)
{
    TempDir game;
    // %200 is global, so it survives the reset and the second pass takes the other way.
    game.write("0.txt",
               "*define\nlabellog\nglobalon\ngame\n"
               "*start\ninc %200\nif %200>1 goto *second\ngoto *first\n"
               "*first\ndefinereset\n"
               "*second\nend\n");
    ProgramRun run = play(game);
    ASSERT_EQ(run.exit_status, 0) << run.output;
    std::vector<std::string> labels = logEntries(game.read("Kavollog.dat"));
    EXPECT_NE(std::find(labels.begin(), labels.end(), "FIRST"), labels.end());
    EXPECT_NE(std::find(labels.begin(), labels.end(), "SECOND"), labels.end());
    EXPECT_EQ(game.read("gloval.sav").substr(0, 1), "\x02");
}

namespace {

uint32_t littleEndian32(const std::string& bytes, size_t at)
{
    uint32_t value = 0;
    for (size_t i = 0; i < 4; ++i)
        value |= static_cast<uint32_t>(static_cast<unsigned char>(bytes[at + i])) << (8 * i);
    return value;
}

}  // namespace

// The bundled demo shows what the engine can do; every command it uses must be one the engine
// knows. Told by its registry file that nobody is playing, it clicks by itself, takes the choice
// by the play count (so two plays see both endings) and saves its ending screen.
TEST(Engine, TheDemoGamePlaysUnattendedToItsEnd)
{
    TempDir game;
    std::filesystem::copy(std::string(TOVRANE_SOURCE_DIR) + "/demo", game.str(), std::filesystem::copy_options::recursive);
    for (int play_count = 1; play_count <= 2; ++play_count) {
        std::filesystem::remove(game.path() / "ending.bmp");
        ProgramRun run = play(game, {"--registry", "autoplay.txt"});
        ASSERT_EQ(run.exit_status, 0) << run.output;
        EXPECT_TRUE(contains(run.output, "$0 = yes")) << run.output;
        EXPECT_FALSE(contains(run.output, "not supported")) << run.output;
        EXPECT_FALSE(contains(run.output, "not implemented")) << run.output;
        EXPECT_FALSE(contains(run.output, "***")) << run.output;
        ASSERT_TRUE(game.exists("ending.bmp")) << "play " << play_count << ":\n" << run.output;
    }
    const std::string shot = game.read("ending.bmp");
    ASSERT_GT(shot.size(), 54u);
    EXPECT_EQ(shot.substr(0, 2), "BM");
    EXPECT_EQ(littleEndian32(shot, 18), 320u);
    EXPECT_EQ(littleEndian32(shot, 22), 240u);
    const size_t pixels = littleEndian32(shot, 10);
    ASSERT_LT(pixels, shot.size());
    EXPECT_TRUE(std::any_of(shot.begin() + static_cast<std::ptrdiff_t>(pixels), shot.end(), [](char c) { return c != 0; }))
        << "the ending screen shows its text";

    const std::string global = game.read("gloval.sav");
    ASSERT_GE(global.size(), 4 * 5u);
    EXPECT_EQ(global.substr(0, 5), globalRecord(2)) << "%200 counts the plays";
    EXPECT_EQ(global.substr(2 * 5, 5), globalRecord(1)) << "the night ending was seen";
    EXPECT_EQ(global.substr(3 * 5, 5), globalRecord(1)) << "the town ending was seen";
}

// With a player the demo waits on its title screen: the start button lights up under the pointer
// and a click on it starts the story, which waits for a click after its first line; there a right
// click opens the menu.
TEST(Engine, TheDemoGameStartsFromItsTitleScreen)
{
    const std::string demo = std::string(TOVRANE_SOURCE_DIR) + "/demo";
    EngineHarness h(readFile(demo + "/0.txt"));
    ASSERT_TRUE(h.ready());
    for (const auto& file : std::filesystem::directory_iterator(demo))
        if (file.path().filename() != "0.txt")
            std::filesystem::copy(file.path(), h.game().path() / file.path().filename());
    TovraneLabel& e = h.engine();
    h.start();
    ASSERT_TRUE(runToButtonWait(h));
    EXPECT_EQ(h.var(10), 0) << "a player is there";
    EXPECT_EQ(countButtons(e), 3);
    EXPECT_EQ(e.menu_link_num, 6) << "save, load, lookback, skip, auto and end";
    ButtonLink* start = findButton(e, 1);
    ASSERT_TRUE(start);
    AnimationInfo& start_sprite = e.sprite_layers[20];
    EXPECT_EQ(start_sprite.cell_index, 0);
    pointAt(h, start->select_rect.x + 4, start->select_rect.y + 4);
    EXPECT_EQ(start_sprite.cell_index, 1) << "the lit cell under the pointer";
    h.runFor(300);
    EXPECT_EQ(e.current_label_info.name, "title_wait") << "the title waits for the player";

    ASSERT_TRUE(clickButton(h, 1));
    ASSERT_TRUE(h.runUntil([&] { return e.clickstr_state == 1; }, 10000));
    EXPECT_EQ(e.current_label_info.name, "prologue");
    EXPECT_TRUE(e.click_cursor_shown);
    EXPECT_EQ(countButtons(e), 0) << "the title's buttons are gone";

    // A right click opens the menu of six entries; another one closes it and the text still waits.
    h.push(mouseButtonEvent(SDL_MOUSEBUTTONUP, SDL_BUTTON_RIGHT));
    ASSERT_TRUE(h.runUntil([&] { return e.in_system_call && (e.wait_flags & EV_BUTTON); }));
    EXPECT_EQ(countButtons(e), 6);
    h.push(mouseButtonEvent(SDL_MOUSEBUTTONUP, SDL_BUTTON_RIGHT));
    ASSERT_TRUE(h.runUntil([&] { return !e.in_system_call; }));
    EXPECT_EQ(e.clickstr_state, 1);
    EXPECT_EQ(e.current_label_info.name, "prologue");
}
