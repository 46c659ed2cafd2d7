// Save-data encoding of variables and arrays, the global variables file and the logs.
#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>

#include "engine/TovraneLabel.h"
#include "support/ScriptRunner.h"
#include "support/TestSupport.h"

namespace {

// The lowest byte comes first, since the shift runs 0, 8, 16, 24. The cast to unsigned gives
// negative values their two's complement bytes: -2 becomes FE FF FF FF.
std::string intBytes(int value)
{
    std::string bytes;
    for (int shift = 0; shift < 32; shift += 8)
        bytes += static_cast<char>((static_cast<unsigned>(value) >> shift) & 0xFF);
    return bytes;
}

// One variable as gloval.sav holds it: four bytes of number, the text, then a zero byte. Empty
// text therefore still takes 5 bytes. The zero is built with an explicit length because a plain ""
// literal would add nothing.
std::string record(int value, const std::string& text)
{
    return intBytes(value) + text + std::string(1, '\0');
}

// An engine on a script in `dir`, reset as at start-up.
struct OpenEngine {
    TovraneLabel engine;
    // The script has to be on disk before open() looks for it. The engine keeps using the
    // directory for saves and logs afterwards, so `dir` must outlive this object.
    explicit OpenEngine(const TempDir& dir, const std::string& script = "*define\nend\n")
    {
        dir.write("0.txt", script);
        engine.setArchivePath(dir.str());
        // EXPECT is used because the fatal ASSERT macros return from the function, which a
        // constructor does not allow.
        EXPECT_EQ(engine.open(), 0);
        engine.script_h.reset();
        // The qualified name picks the ScriptParser version of reset, whatever the derived class
        // declares.
        engine.ScriptParser::reset();
    }
};

// Counts the direct entries of the directory without descending into subdirectories.
int filesIn(const TempDir& dir)
{
    int count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir.path()))
        ++count;
    return count;
}

}  // namespace

TEST(ScriptParserFile, GlobalVariablesFileHoldsEveryRecordFromTheBorder)
{
    TempDir dir;
    // The header puts the border at 4093, so 4092 is set as well to show that a variable just
    // below it stays out of the file.
    ScriptRun run = runScript(dir,
                              ";value4093\n*define\nglobalon\n"
                              "mov %4093,-2 : mov $4093,\"ab\" : mov %4095,1 : mov %4092,9 : mov $4092,\"no\"\nend\n",
                              ScriptOptions{"define", DEFINE_MODE});
    EXPECT_EQ(run.exit_status, 0) << run.output;
    // Three records for 4093, 4094 and 4095. The untouched 4094 still gets its empty record,
    // because a record carries no variable number and its position alone tells whose it is.
    EXPECT_EQ(dir.read("gloval.sav"), record(-2, "ab") + record(0, "") + record(1, ""));
}

TEST(ScriptParserFile, DefaultBorderWritesVariables200To4095)
{
    TempDir dir;
    ScriptRun run = runScript(dir, "*define\nglobalon\nmov $200,\"x\" : mov %199,5\nend\n",
                              ScriptOptions{"define", DEFINE_MODE});
    EXPECT_EQ(run.exit_status, 0);
    std::string file = dir.read("gloval.sav");
    // 3896 records of 5 bytes plus one byte for the "x" make 19481.
    EXPECT_EQ(file.size(), (4096u - 200u) * 5u + 1u);
    // The file opens with variable 200, whose number is still 0. The 5 put into %199 does not
    // appear.
    EXPECT_EQ(file.substr(0, 6), record(0, "x"));
}

TEST(ScriptParserFile, NoGlobalonNoFile)
{
    TempDir dir;
    // %300 lies above the default border, so the absent globalon is what keeps the file from being
    // written.
    ScriptRun run = runScript(dir, "*define\nmov %300,1\nend\n", ScriptOptions{"define", DEFINE_MODE});
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_FALSE(dir.exists("gloval.sav"));
}

TEST(ScriptParserFile, GlobalVariablesAreReadBackWithTheOldNameAsFallback)
{
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::string>> files;
        bool loaded;
        int value;
        std::string text;
    };
    // A border of 4094 leaves two variables to load, which keeps the files in the table short.
    const std::string header = ";value4094\n";
    const Case cases[] = {
        {"gloval.sav", {{"gloval.sav", record(7, "g") + record(8, "")}}, true, 7, "g"},
        {"only global.sav", {{"global.sav", record(5, "old")}}, true, 5, "old"},
        {"gloval.sav wins", {{"gloval.sav", record(7, "g")}, {"global.sav", record(5, "old")}}, true, 7, "g"},
        {"neither", {}, false, 0, ""},
        {"a short file leaves the rest empty", {{"gloval.sav", intBytes(3)}}, true, 3, ""},
    };
    for (const Case& c : cases) {
        TempDir dir;
        for (const auto& [name, bytes] : c.files)
            dir.write(name, bytes);
        OpenEngine open(dir, header + "*define\n");
        TovraneLabel& engine = open.engine;
        // A leftover value that loading has to replace even when the file ends before this
        // variable's record.
        engine.script_h.variable_data[4095].num = 99;
        EXPECT_EQ(engine.loadGlovalData(), c.loaded) << c.what;
        EXPECT_EQ(engine.script_h.variable_data[4094].num, c.value) << c.what;
        EXPECT_EQ(engine.script_h.variable_data[4094].str, c.text) << c.what;
        // Picks out the short-file case, the one whose single file is 4 bytes long: a number with
        // no text and no terminator. Variable 4095 has no data there and must drop from 99 to 0.
        if (c.loaded && c.files.size() == 1 && c.files[0].second.size() == 4)
            EXPECT_EQ(engine.script_h.variable_data[4095].num, 0) << c.what;
    }
}

TEST(ScriptParserFile, VariablesAreReadWithoutTheirLimits)
{
    TempDir dir;
    dir.write("gloval.sav", record(500, ""));
    OpenEngine open(dir, ";value4095\n*define\n");
    VariableData& variable = open.engine.script_h.variable_data[4095];
    // With an upper limit of 10, a limited assignment could not leave 500 in the variable, so
    // finding 500 shows that loading stores the number as it is in the file.
    variable.num_limit_flag = true;
    variable.num_limit_upper = 10;
    ASSERT_TRUE(open.engine.loadGlovalData());
    EXPECT_EQ(variable.num, 500);
}

TEST(ScriptParserFile, FailedWriteIsReportedWithItsReasonAndKeepsTheOldFile)
{
    TempDir dir;
    OpenEngine open(dir);
    const std::string old_file = record(1, "old");
    dir.write("gloval.sav", old_file);
    // The lowered limit stays with the process that sets it, so this runs in a child and later
    // tests can still write their files.
    ChildRun run = runInChild([&] {
        // By default SIGXFSZ ends the process. Once it is ignored, the write fails with an error
        // instead, and that error gives the "File too large" text.
        signal(SIGXFSZ, SIG_IGN);
        // The script sets no border, so the full file would need at least 3896 * 5 = 19480 bytes,
        // far beyond 1024.
        rlimit limit{1024, 1024};  // the disk fills up part-way through the file
        setrlimit(RLIMIT_FSIZE, &limit);
        // Set by hand because the script is opened but never run, so no globalon command turns it
        // on.
        open.engine.globalon_flag = true;
        open.engine.saveGlovalData();
        printf("the game goes on\n");
    });
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_EQ(run.output, "can't open gloval.sav for writing: File too large\nthe game goes on\n");
    // The old record has to survive byte for byte, so a save that fails half-way must not have
    // touched it.
    EXPECT_EQ(dir.read("gloval.sav"), old_file);
    EXPECT_EQ(filesIn(dir), 2) << "no temporary file is left beside 0.txt and gloval.sav";
}

TEST(ScriptParserFile, ArraysAreWrittenInDeclarationAndStorageOrder)
{
    TempDir dir;
    OpenEngine open(dir);
    TovraneLabel& engine = open.engine;
    // The array declared first has the higher number, 5 against 0, so the expected bytes tell
    // declaration order from numeric order.
    ArrayVariable first;
    first.no = 5;
    first.num_dim = 1;
    first.dim[0] = 2;
    first.data = {1, -1};
    ArrayVariable second = first;
    second.no = 0;
    second.data = {3, 4};
    engine.script_h.array_variables = {first, second};

    engine.file_io_buf_ptr = 0;
    // The order of calls matters: a pass with false, then allocFileIOBuf, then the pass with true
    // whose bytes are checked. The pointer ends at 16, the size of one pass over four ints, so the
    // two passes do not add up.
    engine.writeArrayVariable(false);
    engine.allocFileIOBuf();
    engine.writeArrayVariable(true);
    std::string bytes(engine.file_io_buf.begin(), engine.file_io_buf.begin() + engine.file_io_buf_ptr);
    EXPECT_EQ(bytes, intBytes(1) + intBytes(-1) + intBytes(3) + intBytes(4));

    // Reading back stops where the data ends.
    engine.script_h.array_variables[1].data = {9, 9};
    engine.file_io_buf_ptr = 0;
    // 12 bytes hold three ints: 1, -1 and 3. The second array gets its first element from the
    // buffer and keeps the 9 in its last one.
    engine.file_io_data_len = 12;
    engine.readArrayVariable();
    EXPECT_EQ(engine.script_h.array_variables[0].data, (std::vector<int>{1, -1}));
    EXPECT_EQ(engine.script_h.array_variables[1].data, (std::vector<int>{3, 9}));
}

TEST(ScriptParserFile, LogsAreWrittenScrambledAndReadBack)
{
    TempDir dir;
    OpenEngine open(dir);
    TovraneLabel& engine = open.engine;
    // Names are compared after upper-casing and turning slashes into backslashes, so the first and
    // third are the same entry and three remain, in order of first use.
    for (const char* name : {"/cg/a.bmp", "b.png", "\\CG\\A.BMP", "c"})
        engine.script_h.findAndAddLog(engine.script_h.file_log, name, true);
    engine.writeLog(engine.script_h.file_log);

    // The file starts with the entry count in plain digits. The quoted names follow with nothing
    // between them, and only the bytes inside the quotes are scrambled.
    std::string expected = "3\n";
    for (std::string name : {"\\CG\\A.BMP", "B.PNG", "C"}) {
        expected += '"';
        for (char c : name)
            expected += static_cast<char>(c ^ ScriptHandler::script_mask);
        expected += '"';
    }
    EXPECT_EQ(dir.read("Kavoflog.dat"), expected);

    // Emptied first, so that the entries checked below can only come from the file.
    engine.script_h.resetLog(engine.script_h.file_log);
    engine.readLog(engine.script_h.file_log);
    EXPECT_EQ(engine.script_h.file_log.entries, (std::vector<std::string>{"\\CG\\A.BMP", "B.PNG", "C"}));
}

TEST(ScriptParserFile, ResetReadsTheLabelLogAndDamagedLogsStopAtTheirEnd)
{
    TempDir dir;
    // The count promises 99999999 entries, but one whole entry follows and then a lone opening
    // quote. The file is written before the engine is built because the reset in OpenEngine reads
    // it.
    dir.write("Kavollog.dat", "99999999\n\"" + std::string(1, 'A' ^ ScriptHandler::script_mask) + "\"\"");
    OpenEngine open(dir);
    const std::vector<std::string>& entries = open.engine.script_h.label_log.entries;
    // Guards the index below. Only the first entry is checked, which leaves open what becomes of
    // the unfinished second one.
    ASSERT_FALSE(entries.empty());
    EXPECT_EQ(entries[0], "A");
}

TEST(ScriptParserFile, UnwritableLogIsReportedAndTheGameGoesOn)
{
    TempDir dir;
    OpenEngine open(dir);
    // Changed after opening, so the script is still found while the log points into a directory
    // that does not exist.
    open.engine.archive_path = dir.str() + "/missing/";
    ChildRun run = runInChild([&] {
        open.engine.writeLog(open.engine.script_h.label_log);
        printf("the game goes on\n");
    });
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_EQ(run.output, "can't write Kavollog.dat: No such file or directory\nthe game goes on\n");
}
