// The environment file "envdata": its bytes after a save, each item loaded back, the defaults
// without a file, damaged files, save-all, and the real program writing it at the end and reading
// it at the next start (the full-screen preference in a real window).
#include <gtest/gtest.h>

#include <climits>
#include <ostream>

#include "engine/TovraneLabel.h"
#include "support/Process.h"
#include "support/TestSupport.h"
#include "support/VirtualDisplay.h"

namespace {

// "ＭＳ ゴシック" in Shift_JIS, in every build.
const std::string MS_GOTHIC = "\x82\x6C\x82\x72\x20\x83\x53\x83\x56\x83\x62\x83\x4E";

// Encodes an int as four bytes, lowest first. Going through unsigned keeps negative values well
// defined: -20 becomes EC FF FF FF.
std::string le(int value)
{
    std::string bytes(4, '\0');
    for (int i = 0; i < 4; ++i)
        bytes[i] = static_cast<char>((static_cast<unsigned>(value) >> (8 * i)) & 0xFF);
    return bytes;
}

// The file's items as stored (volumes as 100 - volume), written with the test's own encoder.
struct Items {
    // The fields stand in file order and the tests fill them by position, so a field moved or
    // inserted here shifts the meaning of every initialiser below it.
    int fullscreen, flag1, speed, one_page;
    std::string font;
    int flag2;
    std::string env_text;
    int voice, se, music, kidoku, last;
};

std::string envFile(const Items& i)
{
    // Ten ints and two terminating NULs make 42 bytes, to which the two texts are added. With the
    // 13-byte default font name and an empty text that gives 55.
    return le(i.fullscreen) + le(i.flag1) + le(i.speed) + le(i.one_page) + i.font + '\0' + le(i.flag2) +
           i.env_text + '\0' + le(i.voice) + le(i.se) + le(i.music) + le(i.kidoku) + le(i.last);
}

// The members the file keeps.
struct Preferences {
    // Holds values as the engine uses them, so a volume of 70 here corresponds to a stored 30 in
    // Items.
    bool fullscreen, flag1;
    int speed;
    bool one_page;
    std::string font;
    bool flag2;
    std::string env_text;
    int voice, se, music;
    bool kidoku;
    // Compares member by member, so one EXPECT_EQ covers a whole load and a field added later is
    // included without further code.
    bool operator==(const Preferences&) const = default;
};

// Lets a failed comparison print the fields by name instead of the object's raw bytes.
std::ostream& operator<<(std::ostream& out, const Preferences& p)
{
    return out << "{fullscreen " << p.fullscreen << ", flag1 " << p.flag1 << ", speed " << p.speed << ", one page "
               << p.one_page << ", font [" << p.font << "], flag2 " << p.flag2 << ", text [" << p.env_text
               << "], volumes " << p.voice << "/" << p.se << "/" << p.music << ", kidoku " << p.kidoku << "}";
}

// Sets the members that current() reads back. A preference added to the struct has to be added to
// both functions, or the tests would not carry it to or from the engine.
void apply(TovraneLabel& e, const Preferences& p)
{
    e.fullscreen_mode = p.fullscreen;
    e.env_flag1 = p.flag1;
    e.text_speed_no = p.speed;
    e.draw_one_page_mode = p.one_page;
    e.default_font_name = p.font;
    e.env_flag2 = p.flag2;
    e.env_text = p.env_text;
    e.voice_volume = p.voice;
    e.se_volume = p.se;
    e.music_volume = p.music;
    e.kidokumode_flag = p.kidoku;
}

Preferences current(const TovraneLabel& e)
{
    // The values are matched by position, so their order must follow the declaration of
    // Preferences. Several neighbours share a type, and swapping two of them would still compile.
    return {e.fullscreen_mode, e.env_flag1, e.text_speed_no, e.draw_one_page_mode, e.default_font_name,
            e.env_flag2, e.env_text, e.voice_volume, e.se_volume, e.music_volume, e.kidokumode_flag};
}

// What a run without a file ends up with.
const Preferences DEFAULTS = {false, true, 1, false, MS_GOTHIC, true, "", 100, 100, 100, true};
// Values unlike every default, so a test sees which members a load set.
const Preferences STALE = {false, false, 0, true, "stale", false, "stale", 55, 55, 55, false};

// An engine that is not started: its files go to a temporary game directory.
struct EnvEngine {
    // Declared before the engine, so the directory is created first and removed last, after the
    // engine has been destroyed.
    TempDir game;
    TovraneLabel engine;
    // The file name is appended directly to this path, so the closing slash is needed to land
    // inside the directory.
    EnvEngine() { engine.archive_path = game.str() + "/"; }
};

}  // namespace

TEST(EnvData, SavedBytesFollowTheMembers)
{
    struct Case {
        const char* name;
        Preferences members;
        std::string bytes;
    };
    // The first row spells out its bytes instead of calling envFile, which keeps a mistake in that
    // encoder from hiding. The lengths 16 and 26 are explicit because the literals contain NULs;
    // with the 13-byte font name they add up to 55. In the second row the volumes 70, 120 and 0
    // are stored as 30, -20 and 100. In the last, 100 - (INT_MIN + 100) does not fit an int and
    // wraps to INT_MIN.
    const Case cases[] = {
        {"defaults: 55 bytes", DEFAULTS,
         std::string("\0\0\0\0" "\1\0\0\0" "\1\0\0\0" "\0\0\0\0", 16) + MS_GOTHIC +
             std::string("\0" "\1\0\0\0" "\0" "\0\0\0\0" "\0\0\0\0" "\0\0\0\0" "\1\0\0\0" "\0\0\0\0", 26)},
        {"every item changed", {true, false, 2, true, "abc", false, "note", 70, 120, 0, false},
         envFile({1, 0, 2, 1, "abc", 0, "note", 30, -20, 100, 0, 0})},
        {"no font name: the NUL alone", {false, true, 0, false, "", true, "", 100, 100, 100, true},
         envFile({0, 1, 0, 0, "", 1, "", 0, 0, 0, 1, 0})},
        {"a volume far out of range wraps instead of overflowing",
         {false, true, 1, false, "f", true, "", INT_MIN + 100, 100, 100, true},
         envFile({0, 1, 1, 0, "f", 1, "", INT_MIN, 0, 0, 1, 0})},
    };
    for (const Case& c : cases) {
        EnvEngine env;
        env.game.write("envdata", std::string(80, '\x7f'));  // an older, longer file is replaced whole
        apply(env.engine, c.members);
        env.engine.saveEnvData();
        EXPECT_EQ(env.game.read("envdata"), c.bytes) << c.name;
    }
    EXPECT_EQ(cases[0].bytes.size(), 55u);
}

TEST(EnvData, LoadsEachItem)
{
    // The stored volumes 30, -20 and 0 must come back as 70, 120 and 100.
    const std::string full = envFile({0, 0, 2, 1, "abc", 0, "note", 30, -20, 0, 0, 0});
    struct Case {
        const char* name;
        std::string file;
        Preferences expected;
    };
    // An empty file is not the same as no file. Its items read as zeros, so the speed is 0 and the
    // flags are off, while the volumes become 100 - 0 = 100 and the empty font name still gives
    // the default. In the half-int row the bytes 02 00 are taken as a font name of one character
    // ended by its NUL, and the items after it are missing.
    const Case cases[] = {
        {"every item", full, {false, false, 2, true, "abc", false, "note", 70, 120, 100, false}},
        {"ends after item 11", full.substr(0, full.size() - 4),
         {false, false, 2, true, "abc", false, "note", 70, 120, 100, false}},
        {"the flags are cleared only by 0, one page set only by 1",
         envFile({0, 2, 0, 2, "abc", -1, "", 0, 0, 0, 7, 0}), {false, true, 0, false, "abc", true, "", 100, 100, 100, true}},
        {"an empty font name gives the default", envFile({0, 1, 1, 0, "", 1, "", 0, 0, 0, 1, 0}), DEFAULTS},
        // Out of range is kept as stored (the delay table is indexed clamped).
        {"a text speed above 2 is kept", envFile({0, 1, 3, 0, "", 1, "", 0, 0, 0, 1, 0}),
         {false, true, 3, false, MS_GOTHIC, true, "", 100, 100, 100, true}},
        {"a negative text speed is kept", envFile({0, 1, -1, 0, "", 1, "", 0, 0, 0, 1, 0}),
         {false, true, -1, false, MS_GOTHIC, true, "", 100, 100, 100, true}},
        {"a stored volume far out of range wraps", envFile({0, 1, 1, 0, "", 1, "", INT_MIN, 0, 0, 1, 0}),
         {false, true, 1, false, MS_GOTHIC, true, "", INT_MIN + 100, 100, 100, true}},
        // Missing items read as zeros and empty texts.
        {"ends after item 3", le(0) + le(1) + le(2), {false, true, 2, false, MS_GOTHIC, false, "", 100, 100, 100, false}},
        {"empty file", "", {false, false, 0, false, MS_GOTHIC, false, "", 100, 100, 100, false}},
        {"font name cut off without its NUL", le(0) + le(1) + le(0) + le(0) + "ab",
         {false, true, 0, false, "ab", false, "", 100, 100, 100, false}},
        // The short int is not consumed, so its bytes become the font name.
        {"half an int at the end", le(0) + le(1) + std::string("\x02\x00", 2),
         {false, true, 0, false, "\x02", false, "", 100, 100, 100, false}},
    };
    for (const Case& c : cases) {
        EnvEngine env;
        env.game.write("envdata", c.file);
        // Starting from stale values makes a member that the load skipped show up as a difference.
        apply(env.engine, STALE);
        env.engine.loadEnvData();
        EXPECT_EQ(current(env.engine), c.expected) << c.name;
    }
}

TEST(EnvData, MissingFileGivesTheDefaultsAndKeepsTheScreenMode)
{
    // Both modes are tried because one alone could not tell keeping the mode from setting it to a
    // fixed value.
    for (bool fullscreen : {false, true}) {
        EnvEngine env;
        Preferences stale = STALE;
        stale.fullscreen = fullscreen;
        apply(env.engine, stale);
        env.engine.loadEnvData();
        Preferences expected = DEFAULTS;
        expected.fullscreen = fullscreen;
        EXPECT_EQ(current(env.engine), expected);
        EXPECT_FALSE(env.game.exists("envdata")) << "loading writes nothing";
    }
}

TEST(EnvData, AFileThatCannotBeWrittenIsReportedAndSkipped)
{
    EnvEngine env;
    // Joining an empty name adds the closing separator. The directory "missing" is not created, so
    // opening the file inside it fails.
    env.engine.archive_path = (env.game.path() / "missing" / "").string();
    testing::internal::CaptureStdout();
    env.engine.saveEnvData();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "can't write envdata: No such file or directory\n");
    EXPECT_FALSE(env.game.exists("missing/envdata"));
}

TEST(EnvData, SaveAllWritesWhatTheDefineSectionAskedFor)
{
    struct Case {
        bool globalon, labellog, filelog;
    };
    // Covers neither, either and both of two groups: the global variables alone, and the two logs
    // switched together. The environment file is expected in every case.
    const Case cases[] = {{false, false, false}, {true, false, false}, {false, true, true}, {true, true, true}};
    for (const Case& c : cases) {
        EnvEngine env;
        env.engine.globalon_flag = c.globalon;
        env.engine.labellog_flag = c.labellog;
        env.engine.filelog_flag = c.filelog;
        // Gives the global file a recognisable start: the number 7 of variable 200 as four bytes,
        // then the single NUL of its empty text.
        env.engine.script_h.variable_data[200].num = 7;
        env.engine.saveAll();
        EXPECT_TRUE(env.game.exists("envdata"));
        EXPECT_EQ(env.game.exists("gloval.sav"), c.globalon);
        EXPECT_EQ(env.game.exists("Kavollog.dat"), c.labellog);
        EXPECT_EQ(env.game.exists("Kavoflog.dat"), c.filelog);
        if (c.globalon)
            EXPECT_EQ(env.game.read("gloval.sav").substr(0, 5), le(7) + '\0');
    }
}

namespace {

// Replaces only the script in the given directory. The environment file stays there between calls,
// which lets one run read what the run before it wrote.
ProgramRun play(const TempDir& game, const std::string& script)
{
    game.write("0.txt", script);
    return runProgram({"-r", game.str(), "-f", encodingFontPath()}, game.str(), 60);
}

}  // namespace

TEST(EnvData, TheProgramWritesItAtTheEndAndReadsItAtTheNextStart)
{
    const std::string plain = "*define\ngame\n*start\nend\n";
    TempDir game;
    ProgramRun first = play(game, plain);
    ASSERT_EQ(first.exit_status, 0) << first.output;
    // The directory had no such file at the first start, so these are the defaults, with volumes
    // of 100 stored as 0.
    EXPECT_EQ(game.read("envdata"), envFile({0, 1, 1, 0, MS_GOTHIC, 1, "", 0, 0, 0, 1, 0}));

    const std::string stored = envFile({0, 0, 2, 1, "abc", 0, "note", 30, -20, 0, 0, 0});
    game.write("envdata", stored);
    ProgramRun second = play(game, plain);
    ASSERT_EQ(second.exit_status, 0) << second.output;
    EXPECT_EQ(game.read("envdata"), stored) << "every preference read at the start is written back";

    // The define section runs after the file was read, so its settings win.
    ProgramRun third = play(game, "*define\ndefvoicevol 40\ndefaultfont \"xyz\"\ngame\n*start\nend\n");
    ASSERT_EQ(third.exit_status, 0) << third.output;
    // This run starts from the file the second one left. Only the font name and the voice volume
    // change, the latter stored as 100 - 40 = 60; the other items are carried over.
    EXPECT_EQ(game.read("envdata"), envFile({0, 0, 2, 1, "xyz", 0, "note", 60, -20, 0, 0, 0}));
}

TEST(EnvData, StoredFullScreenIsAppliedUnlessWindowModeIsGiven)
{
    // Declared outside the loop so that one display serves all the cases and outlives the programs
    // that connect to it.
    VirtualDisplay x;
    ASSERT_NE(x.display(), nullptr) << "Xvfb did not start (is the xvfb package installed?)";
    struct Case {
        const char* name;
        int stored;
        std::vector<std::string> extra_args;
        int written;
    };
    // The stored and the written value differ only where an option was given: it overrides the
    // file for the run and is also what the next start will find.
    const Case cases[] = {
        {"stored full screen is applied", 1, {}, 1},
        {"--window keeps the window and stores it", 1, {"--window"}, 0},
        {"stored window stays a window", 0, {}, 0},
        {"--fullscreen starts full screen whatever was stored", 0, {"--fullscreen"}, 1},
    };
    for (const Case& c : cases) {
        TempDir game;
        game.write("0.txt", "*define\ngame\n*start\nend\n");
        game.write("envdata", envFile({c.stored, 1, 1, 0, "f", 1, "", 0, 0, 0, 1, 0}));
        std::vector<std::string> args = {"-r", game.str(), "-f", encodingFontPath()};
        args.insert(args.end(), c.extra_args.begin(), c.extra_args.end());
        std::string output = (game.path() / "stdout.txt").string();
        // The x11 driver makes the program open a real window on the virtual display, and the
        // dummy audio driver spares it a sound device. Its output goes to a file so that a failed
        // run can quote it.
        ChildProcess program(programPath(), args, game.str(),
                             {"DISPLAY=" + x.name(), "SDL_VIDEODRIVER=x11", "SDL_AUDIODRIVER=dummy"}, output);
        ASSERT_TRUE(program.started());
        ASSERT_EQ(program.wait(20000), 0) << c.name << ": " << readFile(output);
        // The screen mode is the first item, so four bytes are enough to judge it and the rest of
        // the file does not matter here.
        EXPECT_EQ(game.read("envdata").substr(0, 4), le(c.written)) << c.name;
    }
}
