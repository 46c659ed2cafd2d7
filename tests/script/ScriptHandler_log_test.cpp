// The read-state records on disk: "kidoku.dat" after runs, its length rule and damaged copies, the
// skip-mode stop at unread text, and the label and file logs byte for byte across runs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "engine/TovraneLabel.h"
#include "support/ScriptRunner.h"
#include "support/TestSupport.h"

namespace {

// A log entry as its file holds it.
std::string quoted(const std::string& name)
{
    // Only the name's bytes are masked, the quotes around them stay plain. XOR with the same mask
    // undoes itself, so one operation serves for writing and reading.
    std::string entry = "\"";
    for (char c : name)
        entry += static_cast<char>(c ^ ScriptHandler::script_mask);
    return entry + "\"";
}

// The count in decimal and a line end, then the entries back to back with nothing between them:
// two names give 2, a line end and four quotes.
std::string logFile(const std::vector<std::string>& names)
{
    std::string bytes = std::to_string(names.size()) + "\n";
    for (const std::string& name : names)
        bytes += quoted(name);
    return bytes;
}

// An engine on a script in `dir`, reset as at start-up.
struct OpenEngine {
    TovraneLabel engine;
    explicit OpenEngine(const TempDir& dir, const std::string& script = "*define\nend\n")
    {
        // The script has to be on disk before open() is called, since open() loads it from the
        // archive path.
        dir.write("0.txt", script);
        engine.setArchivePath(dir.str());
        // EXPECT and not ASSERT, because a failing ASSERT returns from the function and gtest does
        // not allow that in a constructor.
        EXPECT_EQ(engine.open(), 0);
        engine.script_h.reset();
        // The qualified call runs exactly ScriptParser's reset, even where the engine class has
        // one of its own.
        engine.ScriptParser::reset();
    }
};

// A script of exactly 100 bytes: the loader appends a line end to the file's 99.
const std::string hundred_bytes = "*define\n;" + std::string(89, 'x') + "\n";

// One bit for each script byte, lowest bit first: offset 10 is bit 2 of byte 1. Offsets behind the
// end of the bitmap count as not set.
bool bitSet(const std::string& bitmap, size_t offset)
{
    return offset / 8 < bitmap.size() && ((static_cast<unsigned char>(bitmap[offset / 8]) >> (offset % 8)) & 1);
}

// Lets the exit handler in runSkipping reach the engine: atexit takes a plain function, which
// cannot carry captures.
TovraneLabel* skip_engine = nullptr;

// Runs the script from "define" with skip mode on; the output ends in "skip 1" when skip mode
// was still on when the script ended.
ChildRun runSkipping(const TempDir& dir, const std::string& script)
{
    dir.write("0.txt", script);
    return runInChild([&] {
        // Static so that the engine is still alive when the script ends the process. The exit
        // handler is registered after this object is built, and exit() works in reverse order, so
        // skip_mode is printed before the engine is destroyed.
        static std::unique_ptr<TovraneLabel> engine = std::make_unique<TovraneLabel>();
        engine->setArchivePath(dir.str());
        if (engine->open() != 0)
            exit(1);
        engine->script_h.reset();
        engine->reset();
        engine->setCurrentLabel("define");
        engine->readToken();
        // Set after both resets, so neither of them can overwrite it.
        engine->skip_mode = true;
        skip_engine = engine.get();
        atexit([] { printf("skip %d\n", skip_engine->skip_mode ? 1 : 0); });
        engine->executeLabel();
    });
}

}  // namespace

TEST(ReadState, KidokuFileAfterARunThatJumpsOverCode)
{
    TempDir dir;
    // The comment keeps "end" out of the last partial byte, whose bits are not stored.
    const std::string script =
        "*define\nkidokuskip\ngoto *over\nmov %0,1\n*over\nend\n;" + std::string(20, '-') + "\n";
    ScriptRun run = runScript(dir, script, ScriptOptions{"define", DEFINE_MODE});
    ASSERT_EQ(run.exit_status, 0) << run.output;

    std::string bitmap = dir.read("kidoku.dat");
    // The script has 71 bytes and the appended line end makes 72, which is 9 whole bytes of bits.
    ASSERT_EQ(bitmap.size(), (script.size() + 1) / 8) << "the loader appends a line end";
    EXPECT_FALSE(bitSet(bitmap, script.find("kidokuskip"))) << "read before marking started";
    EXPECT_TRUE(bitSet(bitmap, script.find("\ngoto")));
    EXPECT_TRUE(bitSet(bitmap, script.find("goto")));
    EXPECT_TRUE(bitSet(bitmap, script.find("end")));
    size_t skipped = script.find("mov");
    for (size_t offset = skipped; offset < script.find("*over\n"); ++offset)
        EXPECT_FALSE(bitSet(bitmap, offset)) << "offset " << offset << " was jumped over";
    // The mov that goto passes over would have set %0 to 1.
    EXPECT_EQ(run.var(0), 0);
}

TEST(ReadState, KidokuFileKeepsOnlyWholeBytes)
{
    TempDir dir;
    {
        // The inner block destroys this engine before the second one opens the same directory, so
        // what the second one knows comes from the file.
        OpenEngine open(dir, hundred_bytes);
        ScriptHandler& script = open.engine.script_h;
        ASSERT_EQ(script.script_buffer_length, 100);
        script.loadKidokuData();
        // 100 bits need 13 bytes in memory, the last of them half used. The file gets 100 / 8 = 12
        // of them.
        ASSERT_EQ(script.kidoku_buffer.size(), 13u);
        // Both sides of the cut: 0 is bit 0 of byte 0 (01), 9 and 10 are bits 1 and 2 of byte 1
        // (02 + 04 = 06), 95 is bit 7 of byte 11 (80). 96 and 99 fall into byte 12, which is not
        // written.
        for (int offset : {0, 9, 10, 95, 96, 99})
            script.markAsKidoku(script.getAddress(offset));
        script.saveKidokuData();
    }
    std::string bitmap = dir.read("kidoku.dat");
    ASSERT_EQ(bitmap.size(), 12u);
    EXPECT_EQ(bitmap[0], '\x01');
    EXPECT_EQ(bitmap[1], '\x06');
    EXPECT_EQ(bitmap[11], '\x80');

    OpenEngine again(dir, hundred_bytes);
    ScriptHandler& script = again.engine.script_h;
    script.loadKidokuData();
    // isKidoku() answers for the offset marked last and tells whether it was read before that
    // call, so each check needs its own markAsKidoku first.
    script.markAsKidoku(script.getAddress(95));
    EXPECT_TRUE(script.isKidoku());
    script.markAsKidoku(script.getAddress(96));
    EXPECT_FALSE(script.isKidoku()) << "offsets 96 to 99 are not kept across runs";
    script.markAsKidoku(script.getAddress(1));
    EXPECT_FALSE(script.isKidoku());
}

TEST(ReadState, ShortLongAndJunkKidokuFilesLoad)
{
    struct Case {
        const char* what;
        std::string file;
        std::string expected;  // the 13 bytes of the bitmap after loading
    };
    const std::string zeros(13, '\0');
    // At most the 12 whole bytes are taken from a file: 1000 bytes of AA fill those and leave the
    // 13th at zero, and a short file leaves the rest zero.
    const Case cases[] = {
        {"missing", "", zeros},
        {"short", "\xFF\x01\x02", "\xFF\x01\x02" + std::string(10, '\0')},
        {"long", std::string(1000, '\xAA'), std::string(12, '\xAA') + '\0'},
        {"exact", std::string(12, '\x55'), std::string(12, '\x55') + '\0'},
    };
    for (const Case& c : cases) {
        TempDir dir;
        // An empty text stands for no file at all, and loading must still turn the marking on.
        if (!c.file.empty())
            dir.write("kidoku.dat", c.file);
        OpenEngine open(dir, hundred_bytes);
        open.engine.script_h.loadKidokuData();
        const std::vector<unsigned char>& bitmap = open.engine.script_h.kidoku_buffer;
        EXPECT_EQ(std::string(bitmap.begin(), bitmap.end()), c.expected) << c.what;
        EXPECT_TRUE(open.engine.script_h.kidokuskip_flag) << c.what;
    }
}

TEST(ReadState, ASecondKidokuskipKeepsWhatThisRunRead)
{
    TempDir dir;
    // Only offset 0 is marked as read on disk.
    dir.write("kidoku.dat", std::string("\x01") + std::string(11, '\0'));
    OpenEngine open(dir, hundred_bytes);
    ScriptHandler& script = open.engine.script_h;
    script.loadKidokuData();
    script.markAsKidoku(script.getAddress(40));
    // definereset and its define section run kidokuskip again; the file still lacks offset 40.
    script.reset();
    script.loadKidokuData();
    script.markAsKidoku(script.getAddress(40));
    EXPECT_TRUE(script.isKidoku()) << "read in this run";
    script.markAsKidoku(script.getAddress(0));
    EXPECT_TRUE(script.isKidoku()) << "read in an earlier run";
    // Offset 41 shares byte 5 with offset 40, so this also shows that a single bit is kept and not
    // the whole byte.
    script.markAsKidoku(script.getAddress(41));
    EXPECT_FALSE(script.isKidoku());
}

TEST(ReadState, UnwritableKidokuFileIsReportedAndTheRunGoesOn)
{
    TempDir dir;
    OpenEngine open(dir, hundred_bytes);
    ScriptHandler& script = open.engine.script_h;
    script.loadKidokuData();
    // Changed only after loading, so that just the save meets the directory that does not exist.
    script.save_path = dir.str() + "/missing/";
    ChildRun run = runInChild([&] {
        script.saveKidokuData();
        printf("after\n");
    });
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_EQ(run.output, "can't write kidoku.dat: No such file or directory\nafter\n");
}

TEST(ReadState, SkipModeStopsAtUnreadText)
{
    const std::string padding = ";" + std::string(20, '-') + "\n";
    const std::string script = "*define\nkidokuskip\nmov %0,1\nmov %1,2\nend\n" + padding;
    // Offsets 0 to 31 hold the lines up to the kidokumode line; "mov" starts at 32.
    const std::string mode_0 = "*define\nkidokuskip\nkidokumode 0\nmov %0,1\nend\n" + padding;
    const std::string mode_1 = "*define\nkidokuskip\nkidokumode 1\nmov %0,1\nend\n" + padding;
    // Four full bytes mark exactly offsets 0 to 31 as read, which makes the mov the first unread
    // text and leaves the kidokumode setting to decide.
    const std::string up_to_mov = std::string(4, '\xFF');
    const std::string no_marking = "*define\nmov %0,1\nend\n";
    struct Case {
        const char* what;
        const std::string& script;
        std::string kidoku_file;
        int runs_before;
        const char* output;
    };
    const Case cases[] = {
        {"unread text stops skipping", script, "", 0, "skip 0\n"},
        {"text read in an earlier run is skipped", script, "", 1, "skip 1\n"},
        {"kidokumode 0 skips unread text", mode_0, up_to_mov, 0, "skip 1\n"},
        {"kidokumode 1 stops at it", mode_1, up_to_mov, 0, "skip 0\n"},
        {"without kidokuskip nothing is checked", no_marking, "", 0, "skip 1\n"},
    };
    for (const Case& c : cases) {
        // A new directory for each case, since a kidoku.dat left by one case would count as read
        // text in the next.
        TempDir dir;
        if (!c.kidoku_file.empty())
            dir.write("kidoku.dat", c.kidoku_file);
        // These runs stop skipping at the unread text but go on to the end and save it as read;
        // the checked run then finds nothing unread.
        for (int i = 0; i < c.runs_before; ++i)
            runSkipping(dir, c.script);
        ChildRun run = runSkipping(dir, c.script);
        EXPECT_EQ(run.exit_status, 0) << c.what;
        EXPECT_EQ(run.output, c.output) << c.what;
    }
}

TEST(ReadState, LabelLogIsWrittenAtExitAndGrowsAcrossRuns)
{
    TempDir dir;
    const ScriptOptions define{"define", DEFINE_MODE};
    ScriptRun first = runScript(dir, "*define\nlabellog\ngoto *start\n*start\nend\n", define);
    ASSERT_EQ(first.exit_status, 0) << first.output;
    EXPECT_EQ(dir.read("Kavollog.dat"), logFile({"DEFINE", "START"}));

    ScriptRun second = runScript(dir, "*define\nlabellog\ngoto *gallery\n*gallery\nend\n", define);
    ASSERT_EQ(second.exit_status, 0) << second.output;
    // Old entries stay in front although this script has no *start, and DEFINE, reached again, is
    // not added twice.
    EXPECT_EQ(dir.read("Kavollog.dat"), logFile({"DEFINE", "START", "GALLERY"}));

    // Without labellog the log is kept in memory only.
    ScriptRun third = runScript(dir, "*define\ngoto *other\n*other\nend\n", define);
    ASSERT_EQ(third.exit_status, 0) << third.output;
    EXPECT_EQ(dir.read("Kavollog.dat"), logFile({"DEFINE", "START", "GALLERY"}));
    EXPECT_FALSE(dir.exists("Kavoflog.dat"));
    EXPECT_FALSE(dir.exists("kidoku.dat"));
}

TEST(ReadState, FileLogIsReadByFilelogAndWrittenAtExit)
{
    TempDir dir;
    // The first name is not mentioned in the script and must survive the run. The second shows
    // that a name already logged keeps its place and is not repeated.
    dir.write("Kavoflog.dat", logFile({"CG\\A.BMP", "UONCUR.BMP"}));
    ScriptRun run = runScript(dir, "*define\nfilelog\nlookbacksp 1,2\nend\n", ScriptOptions{"define", DEFINE_MODE});
    ASSERT_EQ(run.exit_status, 0) << run.output;
    EXPECT_EQ(dir.read("Kavoflog.dat"),
              logFile({"CG\\A.BMP", "UONCUR.BMP", "UOFFCUR.BMP", "DONCUR.BMP", "DOFFCUR.BMP"}));
    EXPECT_FALSE(dir.exists("Kavollog.dat"));
}

// Entries are quoted without an escape. Entries are kept upper-cased and the mask scrambles
// only 'w' into a double quote, so no entry's bytes can close its quote early.
TEST(ReadState, AnyEntryRoundTripsThroughTheLogFile)
{
    TempDir dir;
    OpenEngine open(dir);
    TovraneLabel& engine = open.engine;
    std::string every_byte;
    // Starts at 1 because names are passed as C strings, which a zero byte would end.
    for (int c = 1; c < 256; ++c)
        every_byte += static_cast<char>(c);
    for (const std::string& name : {every_byte, std::string(10000, 'i'), std::string("kiwi\"w")})
        engine.script_h.findAndAddLog(engine.script_h.file_log, name.c_str(), true);
    // A copy, so that the list after readLog can be compared with the one before it.
    const std::vector<std::string> entries = engine.script_h.file_log.entries;
    engine.writeLog(engine.script_h.file_log);

    std::string bytes = dir.read("Kavoflog.dat");
    EXPECT_EQ(bytes, logFile(entries));
    std::string body = bytes.substr(bytes.find('\n') + 1);
    // Three entries with two quotes each. The quote inside the third name does not count: the mask
    // turns w into a quote, so it also turns a quote into w.
    EXPECT_EQ(std::count(body.begin(), body.end(), '"'), 6) << "only the quotes around the entries";

    engine.readLog(engine.script_h.file_log);
    EXPECT_EQ(engine.script_h.file_log.entries, entries);
}

TEST(ReadState, DamagedLogFilesLoadWhatTheyHold)
{
    struct Case {
        const char* what;
        std::string file;
        std::vector<std::string> entries;
    };
    // The count is an upper limit and the data may end earlier: with a count of 2, an opening
    // quote and one masked letter still give A. Names are brought into the log's form on loading,
    // upper case with backslashes, so x and X become one entry and a/b becomes A\B.
    const Case cases[] = {
        {"empty", "", {}},
        {"no count", "abc", {}},
        {"count only", "1\n", {}},
        {"negative count", "-3\n" + quoted("A"), {}},
        {"fewer entries than counted", "2\n\"" + quoted("A").substr(1, 1), {"A"}},
        {"more entries than counted", "1\n" + quoted("A") + quoted("B"), {"A"}},
        {"duplicates and lower case", "3\n" + quoted("x") + quoted("X") + quoted("a/b"), {"X", "A\\B"}},
    };
    for (const Case& c : cases) {
        TempDir dir;
        dir.write("Kavoflog.dat", c.file);
        OpenEngine open(dir);
        open.engine.readLog(open.engine.script_h.file_log);
        EXPECT_EQ(open.engine.script_h.file_log.entries, c.entries) << c.what;
    }
}

TEST(ReadState, ALongLogFindsEveryNameOnceAndForgetsThemWhenReset)
{
    ScriptHandler script;
    LogInfo& log = script.label_log;
    for (int i = 0; i < 5000; ++i)
        script.findAndAddLog(log, ("label" + std::to_string(i)).c_str(), true);
    ASSERT_EQ(log.num_logs(), 5000);

    // With false as the last argument the call only looks: it returns a pointer to the stored
    // entry, or null for an unknown name. The pointer can be compared below because nothing is
    // added in between.
    const std::string* first = script.findAndAddLog(log, "LABEL17", false);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(*first, "LABEL17");
    EXPECT_EQ(script.findAndAddLog(log, "Label17", true), first) << "found, not added again";
    EXPECT_EQ(script.findAndAddLog(log, "label4999", false), &log.entries.back());
    EXPECT_EQ(script.findAndAddLog(log, "label5000", false), nullptr);
    EXPECT_EQ(log.num_logs(), 5000);

    script.resetLog(log);
    // Resetting has to clear whatever speeds up the lookup along with the entries; a leftover
    // would report label17 as present and keep it from being added again.
    EXPECT_EQ(script.findAndAddLog(log, "label17", false), nullptr);
    script.findAndAddLog(log, "label17", true);
    EXPECT_EQ(log.entries, std::vector<std::string>{"LABEL17"});
}
