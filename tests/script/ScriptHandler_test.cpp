// Loading the script: which files are read and in what order, their decodings, line ends, the
// header line, the label index and its lookups, and the fatal script errors of loading.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <functional>
#include <map>

#include "script/KeyTable.h"
#include "script/ScriptHandler.h"
#include "script/ScriptTestSupport.h"
#include "support/TestSupport.h"

namespace {

std::string loadDirectory(const std::map<std::string, std::string>& files, ScriptHandler& script)
{
    TempDir dir;
    for (const auto& [name, bytes] : files) dir.write(name, bytes);
    EXPECT_EQ(script.readScript(dir.str() + "/"), 0);
    return scriptText(script);
}

std::string xorMask(const std::string& plain)
{
    std::string out = plain;
    for (char& c : out) c = static_cast<char>(c ^ ScriptHandler::script_mask);
    return out;
}

std::string xorKey(const std::string& plain)
{
    std::string out = plain;
    for (size_t i = 0; i < out.size(); ++i) out[i] = static_cast<char>(out[i] ^ ScriptHandler::script_key[i % 5]);
    return out;
}

// A script long enough to cross several read blocks, so the key position must carry over.
std::string longScript()
{
    std::string text = "*define\ngame\n*start\n";
    for (int i = 0; i < 700; ++i) text += "mov %" + std::to_string(i % 100) + "," + std::to_string(i) + "\n";
    return text + "end\n";
}

}  // namespace

TEST(ScriptLoading, NumberedFilesAreReadInOrderWithAnEmptyLineAfterEach)
{
    struct Case {
        const char* what;
        std::map<std::string, std::string> files;
        std::string buffer;
    } cases[] = {
        {"0, 1 and 01: 01 is ignored", {{"0.txt", "a\n"}, {"1.txt", "b\n"}, {"01.txt", "x\n"}}, "a\n\nb\n\n"},
        {"only 00 and 05", {{"00.txt", "a\n"}, {"05.txt", "b\n"}}, "a\n\nb\n\n"},
        {"0 wins over 00", {{"0.txt", "a\n"}, {"00.txt", "x\n"}}, "a\n\n"},
        {"7 wins over 07", {{"0.txt", "a\n"}, {"7.txt", "b\n"}, {"07.txt", "x\n"}}, "a\n\nb\n\n"},
        {"numbers in order, not names", {{"0.txt", "a\n"}, {"10.txt", "c\n"}, {"2.txt", "b\n"}, {"99.txt", "d\n"}},
         "a\n\nb\n\nc\n\nd\n\n"},
        {"files beyond 99 are not read", {{"0.txt", "a\n"}, {"100.txt", "x\n"}}, "a\n\n"},
        {"numbered files win over scrambled ones", {{"0.txt", "a\n"}, {"kavomain.dat", xorMask("x\n")}}, "a\n\n"},
        // A copy from a CD spells the names in capitals.
        {"any letter case", {{"0.TXT", "a\n"}, {"1.Txt", "b\n"}, {"02.TXT", "c\n"}}, "a\n\nb\n\nc\n\n"},
        {"the exact spelling first", {{"0.txt", "a\n"}, {"0.TXT", "x\n"}}, "a\n\n"},
        {"scrambled file in capitals", {{"KAVOMAIN.DAT", xorMask("m\n")}}, "m\n\n"},
    };
    for (const Case& c : cases) {
        ScriptHandler script;
        EXPECT_EQ(loadDirectory(c.files, script), c.buffer) << c.what;
    }
}

TEST(ScriptLoading, LineEndsAreNormalised)
{
    struct Case {
        std::string file;
        std::string buffer;
    } cases[] = {
        {"a\r\nb\r\n", "a\nb\n\n"},
        {"a\rb\r", "a\nb\n\n"},
        {"a\r\rb", "a\n\nb\n"},  // every carriage return is a line end, also two in a row
        {"abc", "abc\n"},         // a last line without line end still gets the empty line
        {"", "\n"},
        {"a\n\r", "a\n\n\n"},
        // The reader takes 64 KB blocks: a CR LF across two of them, a CR at a block's end.
        {std::string(65535, 'x') + "\r\ny", std::string(65535, 'x') + "\ny\n"},
        {std::string(65536, 'x') + "\r", std::string(65536, 'x') + "\n\n"},
        {std::string(65535, 'x') + "\ry\r\r", std::string(65535, 'x') + "\ny\n\n\n"},
    };
    for (const Case& c : cases) {
        // Through the block reader, and as the game's only script file.
        ScriptHandler read;
        loadText(read, c.file);
        EXPECT_EQ(scriptText(read), c.buffer) << c.file.substr(0, 20);
        EXPECT_EQ(read.script_buffer[static_cast<size_t>(read.script_buffer_length)], '\0');
        ScriptHandler loaded;
        EXPECT_EQ(loadDirectory({{"0.txt", c.file}}, loaded), c.buffer) << c.file.substr(0, 20);
        EXPECT_EQ(loaded.script_buffer[static_cast<size_t>(loaded.script_buffer_length)], '\0');
    }
}

TEST(ScriptLoading, ScrambledFilesAreDecoded)
{
    std::string plain = longScript();
    std::array<unsigned char, 256> table;
    for (int i = 0; i < 256; ++i) table[i] = static_cast<unsigned char>((i * 7 + 3) & 0xFF);  // a permutation
    std::array<unsigned char, 256> inverse;
    for (int i = 0; i < 256; ++i) inverse[table[i]] = static_cast<unsigned char>(i);
    std::string tabled = plain;
    for (char& c : tabled) c = static_cast<char>(inverse[static_cast<unsigned char>(c) ^ ScriptHandler::script_mask]);

    struct Case {
        const char* what;
        std::map<std::string, std::string> files;
    } cases[] = {
        {"kavomain.dat: one-byte mask", {{"kavomain.dat", xorMask(plain)}}},
        {"kavo_sec.dat: five-byte key", {{"kavo_sec.dat", xorKey(plain)}}},
        {"kavomain.___: key table and mask", {{"kavomain.___", tabled}}},
        {"kavo_sec.dat wins over the others",
         {{"kavo_sec.dat", xorKey(plain)}, {"kavomain.___", "junk"}, {"kavomain.dat", "junk"}}},
        {"kavomain.___ wins over kavomain.dat", {{"kavomain.___", tabled}, {"kavomain.dat", "junk"}}},
    };
    for (const Case& c : cases) {
        ScriptHandler script;
        script.setKeyTable(table.data());
        EXPECT_EQ(loadDirectory(c.files, script), plain + "\n") << c.what;
    }
}

namespace {

// Every CR LF and every lone CR become one line end.
std::string normalised(const std::string& text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\r') {
            out += text[i];
            continue;
        }
        out += '\n';
        if (i + 1 < text.size() && text[i + 1] == '\n')
            ++i;
    }
    return out;
}

// About 5 MB of labelled lines, each line ended by `line_end`.
std::string largeScript(const std::string& line_end)
{
    std::string text = "*define" + line_end + "game" + line_end + "*start" + line_end;
    for (int label = 0; text.size() < (size_t{5} << 20); ++label) {
        text += "*label" + std::to_string(label) + line_end;
        for (int line = 0; line < 9; ++line)
            text += "mov %" + std::to_string(line) + "," + std::to_string(label) + line_end;
    }
    return text;
}

}  // namespace

// A file of several megabytes is read in parts by several threads before it is decoded; the
// parts end on 64 KB blocks, so a CR LF is also put across every block edge.
TEST(ScriptLoading, LargeFilesReadInPartsComeOutAsFromTheBlockReader)
{
    std::string across_blocks = largeScript("\n");
    for (size_t edge = 65536; edge < across_blocks.size(); edge += 65536) {
        across_blocks[edge - 1] = '\r';
        across_blocks[edge] = '\n';
    }
    std::string crlf_at_start_only = largeScript("\n");
    crlf_at_start_only.insert(7, "\r");  // later blocks move down by the one byte saved
    const std::string plain = largeScript("\n");
    struct Case {
        const char* what;
        std::string name, bytes, text;
    } cases[] = {
        {"line feeds", "0.txt", plain, plain},
        {"CR LF", "0.txt", largeScript("\r\n"), normalised(largeScript("\r\n"))},
        {"lone CR", "0.txt", largeScript("\r"), normalised(largeScript("\r"))},
        {"one CR LF at the start", "0.txt", crlf_at_start_only, plain},
        {"CR LF across every block edge", "0.txt", across_blocks, normalised(across_blocks)},
        {"five-byte key", "kavo_sec.dat", xorKey(plain), plain},
    };
    for (const Case& c : cases) {
        ScriptHandler script;
        const std::string loaded = loadDirectory({{c.name, c.bytes}}, script), expected = c.text + "\n";
        // The first difference only: a diff of megabytes would not help.
        const auto [at, _] = std::mismatch(loaded.begin(), loaded.end(), expected.begin(), expected.end());
        ASSERT_TRUE(loaded == expected) << c.what << ": " << loaded.size() << " bytes against " << expected.size()
                                        << ", first difference at " << (at - loaded.begin());
        // The label index is found in the same pass: its last label is the text's last one.
        const size_t last_star = c.text.rfind("\n*") + 2;
        const std::string last_name = c.text.substr(last_star, c.text.find('\n', last_star) - last_star);
        EXPECT_EQ(script.labelAt(script.num_of_labels - 1).name, last_name) << c.what;
    }
}

TEST(ScriptLoading, KeyTableFileWithoutTableIsFatal)
{
    TempDir dir;
    dir.write("kavomain.___", "x");
    ChildRun run = runInChild([&] {
        ScriptHandler script;
        script.readScript(dir.str() + "/");
    });
    EXPECT_EQ(run.exit_status, 255);
    EXPECT_EQ(run.output, scriptError("readScriptSub: the EXE file must be specified with --key-exe option.\n"));
}

TEST(ScriptLoading, NoScriptFileIsReported)
{
    TempDir dir;
    dir.write("1.txt", "a\n");  // without 0.txt or 00.txt the numbered files are not looked at
    ChildRun run = runInChild([&] {
        ScriptHandler script;
        printf("%d\n", script.readScript(dir.str() + "/"));
    });
    EXPECT_EQ(run.output, "can't open any of 0.txt, 00.txt, kavomain.dat and kavomain.___\n-1\n");
}

TEST(ScriptLoading, HeaderLineSetsScreenSizeAndGlobalBorder)
{
    struct Case {
        std::string first_line;
        int screen_size;
        int global_variable_border;
    } cases[] = {
        {";mode800,value500", 1, 500}, {";mode800 value500", 1, 200}, {";mode400", 2, 200},
        {";mode320", 3, 200},          {";value1000,mode400", 2, 1000}, {";modeXYZ,value7", 0, 7},
        {";mode800,foo,value500", 1, 200}, {"*define", 0, 200}, {"; mode800", 0, 200},
        {";value", 0, 0}, {";value99999999999999", 0, 2147483647},
    };
    for (const Case& c : cases) {
        ScriptHandler script;
        loadText(script, c.first_line + "\n*define\n");
        EXPECT_EQ(script.screen_size, c.screen_size) << c.first_line;
        EXPECT_EQ(script.global_variable_border, c.global_variable_border) << c.first_line;
    }
}

namespace {

struct ExpectedLabel {
    std::string name;
    int start_line;
    int num_of_lines;
    int start_offset;  // start_address - buffer
    int header_offset;
};

void expectLabels(const std::string& text, const std::vector<ExpectedLabel>& expected)
{
    ScriptHandler script;
    loadText(script, text);
    ASSERT_EQ(script.num_of_labels, static_cast<int>(expected.size())) << text;
    for (size_t i = 0; i < expected.size(); ++i) {
        LabelInfo label = script.labelAt(static_cast<int>(i));
        EXPECT_EQ(label.name, expected[i].name) << text;
        EXPECT_EQ(label.start_line, expected[i].start_line) << label.name;
        EXPECT_EQ(label.num_of_lines, expected[i].num_of_lines) << label.name;
        EXPECT_EQ(script.getOffset(label.start_address), expected[i].start_offset) << label.name;
        EXPECT_EQ(script.getOffset(label.label_header), expected[i].header_offset) << label.name;
    }
    EXPECT_EQ(script.labelAt(static_cast<int>(expected.size())).start_address, nullptr);
}

}  // namespace

TEST(LabelIndex, RecordsNameLinesAndStart)
{
    // buffer: "; header\n*define\ngame\n  *START  \nmov %0,1\n*a ;comment\n*b\n\n"
    //  offsets:  0        9       17    22          33        42          54
    expectLabels("; header\n*define\ngame\n  *START  \nmov %0,1\n*a ;comment\n*b\n",
                 {{"define", 1, 2, 17, 9},
                  {"start", 3, 2, 33, 24},
                  // the rest of the label line is executed and counts as a line of its own
                  {"a", 5, 2, 45, 42},
                  {"b", 6, 2, 57, 54}});
}

TEST(LabelIndex, EdgeCasesOfLabelLines)
{
    expectLabels("*x *y\nfoo\n", {{"x", 0, 1, 3, 0}, {"y", 0, 3, 6, 3}});  // second label on the line
    expectLabels("**a\n", {{"", 0, 1, 1, 0}, {"a", 0, 2, 4, 1}});
    expectLabels("* Name_2 , \n\tx\n", {{"name_2", 0, 3, 13, 0}});
    expectLabels("a*b\n", {});  // a star that does not start the line
    expectLabels("*end", {{"end", 0, 1, 5, 0}});
}

namespace {

// The label walk done the plain way, a line at a time, as the index is defined.
std::vector<ExpectedLabel> labelsLineByLine(const std::string& buffer)
{
    std::vector<ExpectedLabel> labels;
    size_t p = 0, end = buffer.size();
    int line = 0;
    auto blanks = [&](size_t q) {
        while (q < end && (buffer[q] == ' ' || buffer[q] == '\t')) ++q;
        return q;
    };
    while (p < end) {
        p = blanks(p);
        if (p < end && buffer[p] == '*') {
            ExpectedLabel label{"", line, 1, 0, static_cast<int>(p)};
            size_t q = blanks(p + 1);
            for (; q < end && (isalnum(static_cast<unsigned char>(buffer[q])) || buffer[q] == '_'); ++q)
                label.name.push_back(static_cast<char>(tolower(static_cast<unsigned char>(buffer[q]))));
            q = blanks(q);
            if (q < end && buffer[q] == ',') q = blanks(q + 1);
            if (q < end && buffer[q] == '\n') {
                label.start_offset = static_cast<int>(blanks(q + 1));
                ++line;
                p = q + 1;
            } else {
                label.start_offset = static_cast<int>(q);  // the rest is walked as a line of its own
                p = q;
            }
            labels.push_back(label);
            continue;
        }
        if (!labels.empty()) ++labels.back().num_of_lines;
        size_t line_end = buffer.find('\n', p);
        p = line_end == std::string::npos ? end : line_end + 1;
        ++line;
    }
    return labels;
}

}  // namespace

TEST(LabelIndex, AgreesWithALineByLineWalkAcrossBlockBoundaries)
{
    // Pieces that put stars, blanks and line ends at every position relative to the scanner's
    // 64-byte blocks: labels indented or not, with text or a second label after them, stars inside
    // lines, blank-only lines and fillers of every length.
    static const char* const pieces[] = {"*Lab", "*x_1\n", "  *in\n", "\t*t ;c\n", "*a *b\n", "*c,\n", "* s , ",
                                         "goto *x\n", "a*b\n", "\n", "   \n", " ", "\t", "*", "**d\n", "x"};
    unsigned seed = 12345;
    auto next = [&seed] { return seed = seed * 1103515245u + 12345u, (seed >> 16) & 0x7FFF; };
    for (int round = 0; round < 400; ++round) {
        std::string text;
        int pieces_wanted = 1 + static_cast<int>(next() % 60);
        for (int i = 0; i < pieces_wanted; ++i) {
            if (next() % 4 == 0) text.append(next() % 70, 'f');
            text += pieces[next() % std::size(pieces)];
        }
        ScriptHandler script;
        loadText(script, text);
        std::vector<ExpectedLabel> expected = labelsLineByLine(scriptText(script));
        ASSERT_EQ(script.num_of_labels, static_cast<int>(expected.size())) << text;
        for (size_t i = 0; i < expected.size(); ++i) {
            LabelInfo label = script.labelAt(static_cast<int>(i));
            ASSERT_EQ(label.name, expected[i].name) << text;
            ASSERT_EQ(label.start_line, expected[i].start_line) << i << ": " << text;
            ASSERT_EQ(label.num_of_lines, expected[i].num_of_lines) << i << ": " << text;
            ASSERT_EQ(script.getOffset(label.start_address), expected[i].start_offset) << i << ": " << text;
            ASSERT_EQ(script.getOffset(label.label_header), expected[i].header_offset) << i << ": " << text;
        }
        std::string buffer = scriptText(script);
        EXPECT_EQ(script.labelAt(script.num_of_labels).start_line, std::count(buffer.begin(), buffer.end(), '\n'));
    }
}

TEST(LabelIndex, IndexingWhileReadingAgreesWithTheWholeBuffer)
{
    // Read blocks are 64 KB of the file: a carriage return and its line feed on either side of the
    // first boundary, a label star right at the second, indenting blanks across the third, then a
    // run of line ends long enough to fill the scanner's line counters many times over.
    std::string text;
    auto fillTo = [&text](size_t size, const char* line) {
        while (text.size() + std::strlen(line) <= size) text += line;
        text.append(size - text.size(), 'f');
    };
    fillTo(65535, "mov %1,2*3\r\ngoto *x\r\n");
    text += "\r\n*crlf\r\n";
    fillTo(131071, "add %1,1 ; a*b\n");
    text += "\n*at_block\n";
    fillTo(196600, "bg \"a.bmp\",1\n");
    text += "\n      \t  *indented\n";
    text.append(9000, '\n');
    text += "*after_line_ends\n*a *b\nend";

    TempDir dir;
    dir.write("0.txt", text);
    dir.write("1.txt", "*second_file\nfoo\n");
    ScriptHandler read_in_blocks;
    ASSERT_EQ(read_in_blocks.readScript(dir.str() + "/"), 0);
    const std::string buffer = scriptText(read_in_blocks);
    ScriptHandler whole;
    whole.installScript(ScriptBytes(buffer.begin(), buffer.end()));

    std::vector<ExpectedLabel> expected = labelsLineByLine(buffer);
    ASSERT_EQ(expected.size(), 7u);
    ASSERT_EQ(read_in_blocks.num_of_labels, static_cast<int>(expected.size()));
    ASSERT_EQ(whole.num_of_labels, static_cast<int>(expected.size()));
    for (size_t i = 0; i <= expected.size(); ++i) {
        LabelInfo label = read_in_blocks.labelAt(static_cast<int>(i));
        LabelInfo other = whole.labelAt(static_cast<int>(i));
        EXPECT_EQ(label.name, other.name);
        EXPECT_EQ(label.start_line, other.start_line) << i;
        EXPECT_EQ(label.num_of_lines, other.num_of_lines) << i;
        if (i == expected.size()) break;  // the sentinel has no position
        EXPECT_EQ(read_in_blocks.getOffset(label.label_header), whole.getOffset(other.label_header)) << i;
        EXPECT_EQ(label.name, expected[i].name);
        EXPECT_EQ(label.start_line, expected[i].start_line) << label.name;
        EXPECT_EQ(label.num_of_lines, expected[i].num_of_lines) << label.name;
        EXPECT_EQ(read_in_blocks.getOffset(label.start_address), expected[i].start_offset) << label.name;
        EXPECT_EQ(read_in_blocks.getOffset(label.label_header), expected[i].header_offset) << label.name;
    }
    EXPECT_EQ(read_in_blocks.labelAt(read_in_blocks.num_of_labels).start_line,
              std::count(buffer.begin(), buffer.end(), '\n'));
}

TEST(LabelIndex, ScriptWithoutLabelsHasOnlyTheSentinel)
{
    ChildRun run = runInChild([] {
        ScriptHandler script;
        loadText(script, "mov %0,1\n");
        printf("%d %d|", script.num_of_labels, script.labelAt(0).start_address == nullptr);
        script.lookupLabel("define");
    });
    EXPECT_EQ(run.exit_status, 255);
    EXPECT_EQ(run.output, "0 1|" + scriptError("Label \"define\" is not found."));
}

TEST(LabelIndex, TheFirstOfTwoEqualNamesWinsAlsoAfterManyLookups)
{
    // The first lookups scan the index and later ones use a map: both must agree.
    ScriptHandler script;
    loadText(script, "*define\n*dup\nfirst\n*other\n*dup\nsecond\n*last\n");
    for (int i = 0; i < 200; ++i) {
        ASSERT_EQ(script.findLabel("DUP"), 1) << i;
        ASSERT_EQ(script.findLabel("last"), 4) << i;
        ASSERT_EQ(script.labelNumber("missing"), -1) << i;
    }
}

TEST(LabelIndex, LookupsByNameLowerCaseTheNameAndLogIt)
{
    ScriptHandler script;
    loadText(script, "*define\n*start\n*dup\nfirst\n*dup\nsecond\n*last\n");
    EXPECT_EQ(script.findLabel("START"), 1);
    EXPECT_EQ(script.findLabel("dup"), 2);

    LabelInfo start = script.lookupLabel("Start");
    EXPECT_EQ(start.name, "start");
    ASSERT_EQ(script.label_log.num_logs(), 1);
    EXPECT_EQ(script.label_log.entries[0], "START");

    // of two labels with one name only the first is reached, also when falling through
    EXPECT_EQ(script.lookupLabelNext("dup").start_line, 4);
    EXPECT_EQ(script.lookupLabelNext("dup").num_of_lines, 2);
    LabelInfo end = script.lookupLabelNext("last");
    EXPECT_EQ(end.start_address, nullptr);
    EXPECT_EQ(script.label_log.num_logs(), 2);  // START and the second DUP; the sentinel is not logged
    EXPECT_EQ(script.label_log.entries[1], "DUP");
}

TEST(LabelIndex, LongLabelNamesAreKeptWhole)
{
    std::string name(300, 'q');
    ScriptHandler script;
    loadText(script, "*" + name + "\n*" + name + "x\n");
    EXPECT_EQ(script.findLabel((name + "x").c_str()), 1);
    EXPECT_EQ(script.lookupLabel(name.c_str()).name, name);
}

TEST(LabelIndex, UnknownLabelIsFatalWithTheNameAsGiven)
{
    ChildRun run = runInChild([] {
        ScriptHandler script;
        loadText(script, "*define\n");
        script.findLabel("NoSuch");
    });
    EXPECT_EQ(run.exit_status, 255);
    EXPECT_EQ(run.output, scriptError("Label \"NoSuch\" is not found."));
}

TEST(LabelIndex, AddressesLinesAndLabelsConvert)
{
    // lines: 0 ";h", 1 "*a", 2 "x", 3 "y", 4 "*b ;c", 5 (rest ";c"), 6 "z", 7 ""
    ScriptHandler script;
    loadText(script, ";h\n*a\nx\ny\n*b ;c\nz\n");
    const char* base = script.script_buffer.data();
    struct Case {
        int offset;
        const char* label;
        int line_in_label;
    } by_address[] = {
        {0, "a", 0},   // before the first label: the first label
        {3, "a", 0},   // the label line itself
        {6, "a", 1},   // start_address of a label ending right after its name
        {8, "a", 2},   // "y"
        {10, "a", 3},  // "*b" belongs to a until b's start_address
        {13, "b", 0},  // b's start_address, on its own label line
        {16, "b", 1},  // "z"
    };
    for (const Case& c : by_address) {
        EXPECT_EQ(script.getLabelByAddress(base + c.offset).name, c.label) << c.offset;
        EXPECT_EQ(script.getLineByAddress(base + c.offset), c.line_in_label) << c.offset;
    }
    struct LineCase {
        int line;
        const char* label;
        int offset;
    } by_line[] = {{0, "a", 3}, {1, "a", 3}, {2, "a", 6}, {3, "a", 8}, {4, "b", 10},
                   // lines are stepped physically from the label line, so the counted rest line 5
                   // and line 6 land one line further; an address and its line still agree both ways
                   {5, "b", 16}, {6, "b", 18}, {7, "b", 19}, {100, "b", 19}};
    for (const LineCase& c : by_line) {
        EXPECT_EQ(script.getLabelByLine(c.line).name, c.label) << c.line;
        EXPECT_EQ(script.getOffset(script.getAddressByLine(c.line)), c.offset) << c.line;
    }
}

TEST(KeyTable, InverseOfTheFirstRunOf256DistinctBytes)
{
    std::string run;
    for (int i = 0; i < 256; ++i) run.push_back(static_cast<char>((i * 13 + 5) & 0xFF));
    // "ab" then "a" again moves the window; the run starts later
    std::string file = std::string("\x01\x02\x01", 3) + run + "tail";
    TempDir dir;
    dir.write("game.exe", file);
    std::array<unsigned char, 256> table;
    ASSERT_EQ(createKeyTable((dir.str() + "/game.exe").c_str(), table), KeyTableStatus::Found);
    for (int k = 0; k < 256; ++k) EXPECT_EQ(table[static_cast<unsigned char>(run[k])], k);
}

TEST(KeyTable, MissingFileAndMissingRunAreReported)
{
    TempDir dir;
    std::string almost;
    for (int i = 0; i < 255; ++i) almost.push_back(static_cast<char>(i));
    dir.write("short.exe", almost + almost);  // runs of 255 distinct bytes only
    std::array<unsigned char, 256> table;
    EXPECT_EQ(createKeyTable((dir.str() + "/short.exe").c_str(), table), KeyTableStatus::NotFound);
    EXPECT_EQ(table[7], 7);

    std::string missing = dir.str() + "/none.exe";
    ChildRun run = runInChild([&] {
        std::array<unsigned char, 256> t;
        printf("%d", createKeyTable(missing.c_str(), t) == KeyTableStatus::CannotOpen);
    });
    EXPECT_EQ(run.output, "createKeyTable: can't open EXE file " + missing + "\n1");
}

TEST(KeyTable, TableFromFileDecodesTheScript)
{
    std::string run;
    for (int i = 0; i < 256; ++i) run.push_back(static_cast<char>(255 - i));
    TempDir dir;
    dir.write("game.exe", "MZ" + run);
    std::array<unsigned char, 256> table;
    ASSERT_EQ(createKeyTable((dir.str() + "/game.exe").c_str(), table), KeyTableStatus::Found);
    // The file holds the inverse, so the scrambled byte of b is run[b ^ mask].
    std::string plain = "*define\ngame\n";
    std::string scrambled;
    for (char c : plain) scrambled.push_back(run[static_cast<unsigned char>(c) ^ ScriptHandler::script_mask]);
    ScriptHandler script;
    script.setKeyTable(table.data());
    EXPECT_TRUE(script.key_table_flag);
    EXPECT_EQ(loadDirectory({{"kavomain.___", scrambled}}, script), plain + "\n");
    script.setKeyTable(nullptr);
    EXPECT_FALSE(script.key_table_flag);
    EXPECT_EQ(script.key_table[200], 200);
}

TEST(FatalErrors, BothFormatsPrintOneLineAndExitWithMinusOne)
{
    struct Case {
        std::function<void()> raise;
        std::string output;
    } cases[] = {
        {[] {
             ScriptHandler script;
             loadText(script, "mov\n");
             script.readToken();
             script.errorAndExit("something is wrong.");
         },
         " **** Script error, something is wrong. [mov] ***\n"},
        {[] { parseErrorAndExit("start", 3, "text cannot be displayed in define section."); },
         " *** Parse error at start:3 [text cannot be displayed in define section.] ***\n"},
        {[] { parseErrorAndExit("start", 0, "message", "reason"); }, " *** Parse error at start:0 [message]; reason ***\n"},
        {[] { parseErrorAndExit(nullptr, 0, KEY_TABLE_NOT_FOUND_MESSAGE); },
         " *** Parse error at (no label):0 [createKeyTable: can't find a key table.] ***\n"},
    };
    for (const Case& c : cases) {
        ChildRun run = runInChild(c.raise);
        EXPECT_EQ(run.exit_status, 255) << c.output;
        EXPECT_EQ(run.output, c.output);
    }
}

namespace {

// The label an address or line belongs to, found by walking the whole index.
int labelByScan(const ScriptHandler& script, const std::function<bool(const LabelInfo&)>& starts_after)
{
    for (int i = 0; i + 1 < script.num_of_labels; ++i)
        if (starts_after(script.labelAt(i + 1))) return i;
    return script.num_of_labels - 1;
}

// Labels of every shape the index knows: on their own line, with text after them, two on a line,
// indented, after blank lines, and one at the very end.
std::string manyLabels(int count)
{
    static const char* const shapes[] = {"*l%d\nmov %%0,1\n", "*l%d ;rest\nx\n", "*l%d *m%d\n", "  *l%d\n\n\n",
                                         "*l%d\n", "*l%d,\n\t*n%d\ny\n"};
    std::string text = ";header\nbefore\n";
    char line[64];
    for (int i = 0; i < count; ++i) {
        snprintf(line, sizeof(line), shapes[i % std::size(shapes)], i, i);
        text += line;
    }
    return text + "*last";
}

}  // namespace

TEST(LabelIndex, LookupsByAddressAndLineAgreeWithAScanOverManyLabels)
{
    ScriptHandler script;
    loadText(script, manyLabels(3000));
    ASSERT_GT(script.num_of_labels, 3000);
    const char* base = script.script_buffer.data();
    for (int offset = 0; offset <= script.script_buffer_length; ++offset) {
        const char* address = base + offset;
        int expected = labelByScan(script, [address](const LabelInfo& next) { return address < next.start_address; });
        ASSERT_EQ(script.getLabelByAddress(address).label_header, script.labelAt(expected).label_header) << offset;
    }
    int lines = script.labelAt(script.num_of_labels).start_line;
    for (int line = -1; line <= lines + 1; ++line) {
        int expected = labelByScan(script, [line](const LabelInfo& next) { return line < next.start_line; });
        LabelInfo found = script.getLabelByLine(line);
        ASSERT_EQ(found.label_header, script.labelAt(expected).label_header) << line;
        ASSERT_EQ(found.name, script.labelAt(expected).name) << line;
    }
}
