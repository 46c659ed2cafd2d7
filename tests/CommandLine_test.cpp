// The command line of the real programs: banner, usage text, unknown options, missing values.
#include <gtest/gtest.h>

#include <memory>

#include "CommandLine.h"
#include "engine/TovraneLabel.h"
#include "platform/ScreenOutput.h"
#include "support/TestSupport.h"

namespace {

const std::string usage_text =
    "Usage: tovrane [option ...]\n"
    "      --cdaudio\t\tuse CD audio if available\n"
    "      --cdnumber no\tchoose the CD-ROM drive number\n"
    "  -f, --font file\tset a TTF font file\n"
    "      --registry file\tset a registry file\n"
    "      --dll file\tset a dll file\n"
    "  -r, --root path\tset the root path to the archives\n"
    "      --fullscreen\tstart in fullscreen mode\n"
    "      --window\t\tstart in window mode\n"
    "      --force-button-shortcut\tignore useescspc and getenter command\n"
    "      --enable-wheeldown-advance\tadvance the text on mouse wheeldown event\n"
    "      --disable-rescale\tdo not rescale the images in the archives when compiled with -DPDA\n"
    "      --edit\t\tenable editing the volumes and the variables when 'z' is pressed\n"
    "      --key-exe file\tset a file (*.EXE) which contains a key table\n"
    "  -h, --help\t\tshow this help and exit\n"
    "  -v, --version\t\tshow the version information and exit\n"
    // Options added later come after the sixteen lines above, which stay as they are.
    "      --save-dir dir\tkeep the saves, global variables, logs and settings in dir\n"
    "      --scale N\t\tshow the picture N times as large in the window (1 to 8)\n"
    "      --native\t\tcompose the picture at the size the game is written for (the default)\n"
    "      --handheld-size\tcompose the picture at 320 x 240, as the handheld does\n"
    "      --self-voicing\tread the text aloud (v switches it on and off)\n"
    "      --speech-command cmd\tsay each text by running cmd with the text on its standard input\n"
    "      --check\t\tcheck the game's script and files without playing, then exit\n"
    "      --no-rollback\tkeep no earlier pages to step back to (Backspace, Page Up)\n";

// main prints this line before it parses anything, so each expected output below starts with it,
// even when an option is refused.
std::string banner()
{
    return std::string("Tovrane version ") + versionString() + "\n";
}

// Runs the parser in-process and returns the engine it filled.
std::unique_ptr<TovraneLabel> parsed(std::vector<std::string> words, CommandLineAction* action = nullptr)
{
    // The program name goes in first, because argv below holds pointers into these strings and a
    // later insertion could move them.
    words.insert(words.begin(), "tovrane");
    std::vector<char*> argv;
    for (std::string& word : words)
        argv.push_back(word.data());
    auto engine = std::make_unique<TovraneLabel>();
    CommandLineAction result = parseCommandLine(*engine, static_cast<int>(argv.size()), argv.data());
    if (action)
        *action = result;
    return engine;
}

}  // namespace

TEST(CommandLine, HelpPrintsBannerAndUsageExactly)
{
    for (const char* spelling : {"-h", "--help"}) {
        ProgramRun run = runProgram({spelling});
        EXPECT_EQ(run.exit_status, 0) << spelling;
        EXPECT_EQ(run.output, banner() + usage_text) << spelling;
    }
}

TEST(CommandLine, HelpAfterOtherOptionsStillPrintsUsage)
{
    // The option before -r and the value after it are consumed without output. --help then ends
    // the run, so --window behind it changes nothing.
    ProgramRun run = runProgram({"--edit", "-r", "somewhere", "--help", "--window"});
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_EQ(run.output, banner() + usage_text);
}

TEST(CommandLine, WordThatIsNoOptionPrintsUsageAndExitsZero)
{
    // A word without a dash gets the same answer as --help, with status 0 rather than a failure.
    ProgramRun run = runProgram({"game"});
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_EQ(run.output, banner() + usage_text);
}

TEST(CommandLine, VersionPrintsThreeLines)
{
    ProgramRun run = runProgram({"--version"});
    EXPECT_EQ(run.exit_status, 0);
    // rfind from position 0 can match only at the very start, so this is a prefix test. It has to
    // be an ASSERT: substr below throws if the output is shorter than the banner.
    ASSERT_EQ(run.output.rfind(banner(), 0), 0u);
    std::string notice = run.output.substr(banner().size());
    EXPECT_EQ(std::count(notice.begin(), notice.end(), '\n'), 3);
    EXPECT_EQ(notice.find("Usage"), std::string::npos);
}

TEST(CommandLine, UnknownOptionsAreReportedAndSkipped)
{
    // A single dash does not stand for two: -cdaudio is unknown although --cdaudio exists. Parsing
    // goes on after each report, so the usage text still follows.
    ProgramRun run = runProgram({"-cdaudio", "--nonsense", "--help"});
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_EQ(run.output, banner() + " unknown option -cdaudio\n unknown option --nonsense\n" + usage_text);
}

TEST(CommandLine, OptionWithoutItsValueIsReportedLikeAnUnknownOne)
{
    // -f is the last word, so there is no value left to take. The run is not stopped by this and
    // may print more while starting, so only the beginning of the output is compared.
    ProgramRun run = runProgram({"--window", "-f"});
    EXPECT_EQ(run.output.rfind(banner() + " unknown option -f\n", 0), 0u) << run.output;

    // The same words again in-process: the option before the faulty one keeps its effect, and the
    // font stays unset rather than becoming an empty name.
    auto engine = parsed({"--window", "-f"});
    EXPECT_TRUE(engine->window_mode);
    EXPECT_FALSE(engine->font_file.has_value());
}

TEST(CommandLine, SettersReceiveTheirValues)
{
    CommandLineAction action;
    auto engine = parsed({"--cdaudio", "--cdnumber", "3", "-f", "a.ttf", "--registry", "reg.txt",
                                  "--dll", "d.txt", "-r", "/mnt/game", "--fullscreen", "--window",
                                  "--enable-wheeldown-advance", "--disable-rescale", "--edit",
                                  "--key-exe", "game.exe", "--force-button-shortcut", "--save-dir", "/var/saves",
                          "--no-rollback"},
                                 &action);
    EXPECT_EQ(action, CommandLineAction::Run);
    EXPECT_TRUE(engine->cdaudio_flag);
    EXPECT_EQ(engine->cdrom_drive_number, 3);
    EXPECT_EQ(engine->font_file, "a.ttf");
    EXPECT_EQ(engine->registry_file, "reg.txt");
    EXPECT_EQ(engine->dll_file, "d.txt");
    EXPECT_EQ(engine->archive_path, "/mnt/game/");
    EXPECT_TRUE(engine->fullscreen_mode);
    EXPECT_TRUE(engine->window_mode);
    EXPECT_TRUE(engine->enable_wheeldown_advance_flag);
    EXPECT_TRUE(engine->disable_rescale_flag);
    EXPECT_TRUE(engine->edit_flag);
    EXPECT_EQ(engine->key_exe_file, "game.exe");
    EXPECT_TRUE(engine->force_button_shortcut_flag);
    EXPECT_EQ(engine->save_directory, "/var/saves");
    EXPECT_FALSE(engine->rollback_flag);
    EXPECT_TRUE(parsed({})->rollback_flag);
}

TEST(CommandLine, ValuesAreTakenUnchangedAndLaterOccurrencesWin)
{
    struct Case {
        std::vector<std::string> words;
        std::string archive_path;
        int cdrom_drive_number;
    };
    // A drive number is read up to the first character that does not fit: "12abc" gives 12, and
    // "x", with no digits at all, gives 0. Nothing is rejected here, unlike with --scale.
    const Case cases[] = {
        {{"-r", "game"}, "game/", 0},
        {{"--root", "game/"}, "game//", 0},  // a second slash is harmless to the file system
        {{"-r", "-edit"}, "-edit/", 0},      // a value may begin with '-'
        {{"-r", "a", "--root", "b"}, "b/", 0},
        {{"--cdnumber", "x"}, "", 0},
        {{"--cdnumber", "12abc"}, "", 12},
        {{"--cdnumber", "-2"}, "", -2},
    };
    for (const Case& c : cases) {
        auto engine = parsed(c.words);
        // The path is unset when no root option was given; value_or turns that into the empty
        // string the --cdnumber rows expect.
        EXPECT_EQ(engine->archive_path.value_or(""), c.archive_path) << c.words[0] << " " << c.words[1];
        EXPECT_EQ(engine->cdrom_drive_number, c.cdrom_drive_number) << c.words[1];
    }
}

TEST(CommandLine, WindowScaleAndPictureSizeAreTakenOnTheDesktop)
{
    if (!windowSizeOptionsApply())
        GTEST_SKIP() << "no window on this target";
    struct Case {
        std::vector<std::string> words;
        int scale;
        bool own_size;
    };
    const Case cases[] = {
        {{}, 0, true},  // the desktop chooses the scale; the game's own size
        {{"--scale", "1"}, 1, true},
        {{"--scale", "8"}, 8, true},
        {{"--scale", "2", "--scale", "3"}, 3, true},
        {{"--native"}, 0, true},
        {{"--handheld-size"}, 0, false},
        {{"--handheld-size", "--scale", "4"}, 4, false},
        {{"--handheld-size", "--native"}, 0, true},  // the last word wins
        {{"--native", "--handheld-size"}, 0, false},
    };
    for (const Case& c : cases) {
        CommandLineAction action;
        auto engine = parsed(c.words, &action);
        EXPECT_EQ(action, CommandLineAction::Run);
        EXPECT_EQ(engine->window_scale, c.scale) << ::testing::PrintToString(c.words);
        EXPECT_EQ(engine->native_resolution, c.own_size) << ::testing::PrintToString(c.words);
    }
}

TEST(CommandLine, AScaleThatIsNoWholeNumberFromOneToEightEndsTheProgram)
{
    if (!windowSizeOptionsApply())
        GTEST_SKIP() << "no window on this target";
    // 0 and 9 lie just outside the range. The others catch a lenient number parser: trailing
    // characters, an empty value, a leading space, a fraction, and a number too large for 64 bits.
    for (const char* value : {"0", "9", "-1", "2x", "", " 3", "3.0", "99999999999999999999", "x"}) {
        // --help comes after the bad value to show that parsing stops at once: the expected output
        // has no usage text.
        ProgramRun run = runProgram({"--scale", value, "--help"});
        // main leaves with exit(-1), and the system keeps only the low eight bits of that, which
        // makes 255.
        EXPECT_EQ(run.exit_status, 255) << "'" << value << "'";
        EXPECT_EQ(run.output, banner() + " --scale needs a whole number from 1 to 8, not \"" + value + "\"\n")
            << "'" << value << "'";
    }
    // A missing value is treated as an empty one and ends the program, whereas -f without its
    // value is merely reported.
    ProgramRun missing = runProgram({"--scale"});
    EXPECT_EQ(missing.exit_status, 255);
    EXPECT_EQ(missing.output, banner() + " --scale needs a whole number from 1 to 8, not \"\"\n");
}

TEST(CommandLine, WindowSizeOptionsAreIgnoredWhereThereIsNoWindow)
{
    if (windowSizeOptionsApply())
        GTEST_SKIP() << "this target has a window";
    ProgramRun run = runProgram({"--scale", "3", "--native", "--handheld-size", "--help"});
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_EQ(run.output, banner() + " --scale has no effect on this target and is ignored\n"
                                     " --native has no effect on this target and is ignored\n"
                                     " --handheld-size has no effect on this target and is ignored\n" + usage_text);
    auto engine = parsed({"--scale", "3", "--native"});
    EXPECT_EQ(engine->window_scale, 0);
    EXPECT_FALSE(engine->native_resolution);
}
