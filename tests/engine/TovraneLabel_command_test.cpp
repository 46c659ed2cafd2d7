// The engine-table commands that need no screen: table and tilde jumps, random numbers, the
// version, splitting texts, and the registry and DLL emulations with their messages.
#include <gtest/gtest.h>

#include "archive/ArchiveWriter.h"
#include "support/ScriptRunner.h"
#include "support/TestSupport.h"

namespace {

ScriptRun runStart(const std::string& body)
{
    return runScript("*start\n" + body + "\nend\n");
}

ScriptRun runStart(const TempDir& dir, const std::string& body)
{
    return runScript(dir, "*start\n" + body + "\nend\n");
}

}  // namespace

TEST(TovraneLabelCommand, Tablegoto)
{
    const std::string labels = "\nmov %9,1\nend\n*a\nmov %0,1\nend\n*b\nmov %1,1";
    struct Case {
        const char* line;
        int a, b, fell_through;
    };
    // Labels count from 0, so with two of them 0 and 1 jump, while 2 and -1 are out of range and
    // the script goes on with the next line.
    const Case cases[] = {
        {"tablegoto 1,*a,*b", 0, 1, 0},
        {"tablegoto 0,*a,*b", 1, 0, 0},
        {"tablegoto 2,*a,*b", 0, 0, 1},
        {"tablegoto -1,*a,*b", 0, 0, 1},
    };
    for (const Case& c : cases) {
        ScriptRun run = runStart(c.line + labels);
        EXPECT_EQ(run.exit_status, 0) << c.line << run.output;
        EXPECT_EQ(run.var(0), c.a) << c.line;
        EXPECT_EQ(run.var(1), c.b) << c.line;
        EXPECT_EQ(run.var(9), c.fell_through) << c.line;
    }
}

TEST(TovraneLabelCommand, TildeJumps)
{
    // jumpb returns to the ~ passed last: %0 goes 1, 2, 3, and at 3 the condition fails. jumpf
    // then goes to the next ~ ahead, and the command on the same line as that ~ is run too.
    ScriptRun run = runStart(
        "~\n"
        "add %0,1\n"
        "if %0 < 3 jumpb\n"
        "jumpf\n"
        "mov %1,1\n"
        "*later\n"
        "mov %2,1\n"
        "~ mov %3,1\n"
        "mov %4,1");
    EXPECT_EQ(run.exit_status, 0) << run.output;
    EXPECT_EQ(run.var(0), 3);
    EXPECT_EQ(run.var(1) + run.var(2), 0) << "jumpf passes over lines and labels";
    EXPECT_EQ(run.var(3) + run.var(4), 2);
}

TEST(TovraneLabelCommand, JumpsKeepTheLineCountOfTheNewPosition)
{
    ScriptRun run = runStart("jumpf\nmov %0,1\n*other\nmov %1,1\n~\nreturn");
    EXPECT_EQ(run.output, " *** Parse error at other:3 [return: not in gosub] ***\n");
}

TEST(TovraneLabelCommand, JumpbBeforeAnyTildeIsReportedAndIgnored)
{
    ScriptRun run = runStart("jumpb\nmov %0,1");
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_EQ(run.output, " *** jumpb: no ~ has been passed yet; ignored ***\n");
    EXPECT_EQ(run.var(0), 1);
}

TEST(TovraneLabelCommand, JumpfWithoutTildeEndsTheScript)
{
    // With no ~ ahead the jump ends the game normally, not with an error, and the mov behind it is
    // not reached.
    ScriptRun run = runStart("jumpf\nmov %0,1");
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_EQ(run.output, " ***** End *****\n");
    EXPECT_EQ(run.var(0), 0);
}

TEST(TovraneLabelCommand, RandomNumbersStayInRange)
{
    // rnd with n gives 0 to n - 1, while rnd2 includes both bounds. A value out of range sets a
    // flag that later rounds do not clear, so one bad draw in 500 is enough to fail.
    ScriptRun run = runStart(
        "mov %10,0 : mov %11,0 : mov %12,0\n"
        "for %0 = 1 to 500\n"
        "rnd %1,1 : if %1 != 0 mov %10,1\n"
        "rnd2 %2,-3,3 : if %2 < -3 mov %11,1\n"
        "if %2 > 3 mov %11,1\n"
        "rnd %3,10 : if %3 == 9 mov %12,1\n"
        "rnd2 %4,5,5 : if %4 != 5 mov %13,1\n"
        "next");
    EXPECT_EQ(run.exit_status, 0) << run.output;
    EXPECT_EQ(run.var(10), 0) << "rnd %1,1 always gives 0";
    EXPECT_EQ(run.var(11), 0) << "rnd2 stays between its bounds";
    // This one rests on chance: with even draws, 500 rounds miss the 9 with a probability of 0.9
    // to the power of 500, less than 1 in 10 to the power of 22.
    EXPECT_EQ(run.var(12), 1) << "the top of the range is reached";
    EXPECT_EQ(run.var(13), 0);
}

TEST(TovraneLabelCommand, Getversion)
{
    EXPECT_EQ(runStart("getversion %0").var(0), 200);
}

TEST(TovraneLabelCommand, Split)
{
    // The kind of each target decides the form, so 12 goes into %0 as a number. Pieces beyond the
    // targets, like x, are dropped, and a number without a piece becomes 0. Two separators in a
    // row still have a piece between them, so b lands in $6 and not in $5.
    ScriptRun run = runStart(
        "split \"a,b,12,x\",\",\",$0,$1,%0\n"
        "splitstring \"one\",\",\",$2,$3,%1\n"
        "split \"7 8\",\" \",%2,%3\n"
        "mov $4,\"keep\" : split \"a,,b\",\",\",$4,$5,$6");
    EXPECT_EQ(run.exit_status, 0) << run.output;
    EXPECT_EQ(run.text(0), "a");
    EXPECT_EQ(run.text(1), "b");
    EXPECT_EQ(run.var(0), 12);
    EXPECT_EQ(run.text(2), "one");
    EXPECT_EQ(run.text(3), "") << "pieces run out: empty";
    EXPECT_EQ(run.var(1), 0);
    EXPECT_EQ(run.var(2), 7);
    EXPECT_EQ(run.var(3), 8);
    EXPECT_EQ(run.text(4), "a");
    EXPECT_EQ(run.text(5), "");
    EXPECT_EQ(run.text(6), "b");
}

TEST(TovraneLabelCommand, RegistryReads)
{
    TempDir dir;
    // Spaces round the equals sign are optional, as the two entries show. Volume is asked for
    // under Software\Game but stands under Other, so a heading marks where the search begins and
    // not where it ends.
    dir.write("registry.txt",
              "[Software\\Game]\n"
              "\"Install\" = \"C:\\Game\"\n"
              "[Other]\n"
              "\"Volume\"=\"80\"\n");
    ScriptRun run = runStart(dir,
                             "getreg $1,\"Software\\Game\",\"Install\"\n"
                             "getreg $2,\"Software\\Game\",\"Volume\"\n"
                             "mov $3,\"unchanged\" : getreg $3,\"Software\\Game\",\"Missing\"");
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_EQ(run.output,
              "  reading Registry file for [Software\\Game] Install\n"
              "  $1 = C:\\Game\n"
              "  reading Registry file for [Software\\Game] Volume\n"
              "  $2 = 80\n"
              "  reading Registry file for [Software\\Game] Missing\n"
              "  The key is not found.\n");
    EXPECT_EQ(run.text(1), "C:\\Game");
    EXPECT_EQ(run.text(2), "80") << "the search goes on past later headings";
    EXPECT_EQ(run.text(3), "unchanged");
}

TEST(TovraneLabelCommand, MissingEmulationFilesAreReported)
{
    TempDir dir;
    // Neither missing file stops the script; the last command sets %0 to show that it went on.
    ScriptRun run = runStart(dir, "getreg $0,\"a\",\"b\"\nexec_dll \"x.dll/1\"\nmov %0,1");
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_EQ(run.output, "  reading Registry file for [a] b\n"
                          "Cannot open file [" + dir.str() + "/registry.txt]\n"
                          "  reading dll.txt for x.dll\n"
                          "Cannot open file [" + dir.str() + "/dll.txt]\n");
    EXPECT_EQ(run.var(0), 1);
}

TEST(TovraneLabelCommand, DllCallsAndTheirResults)
{
    TempDir dir;
    // The sections before and after have a ret of their own, so 42 shows that reading starts at
    // the right heading and that the later section does not overwrite it.
    dir.write("dll.txt",
              "[other.dll]\n"
              "ret = 1\n"
              "[game.dll]\n"
              "str = \"result text\"\n"
              "  ret = 42\n"
              "[after.dll]\n"
              "ret = 3\n");
    // The name looked up is the part before the first slash. getret gives the number or the text
    // according to the kind of its variable.
    ScriptRun run = runStart(dir,
                             "exec_dll \"game.dll/some/arguments\"\n"
                             "getret %0 : getret $0\n"
                             "exec_dll \"missing.dll\"\n"
                             "getret %1");
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_EQ(run.output,
              "  reading dll.txt for game.dll\n"
              "  getret_str = result text\n"
              "  getret_int = 42\n"
              "  reading dll.txt for missing.dll\n"
              "  The DLL is not found in dll.txt.\n");
    EXPECT_EQ(run.var(0), 42);
    EXPECT_EQ(run.text(0), "result text");
    EXPECT_EQ(run.var(1), 42) << "a missing section leaves the last results";
}

TEST(TovraneLabelCommand, FileexistAsksTheCurrentReader)
{
    TempDir dir;
    dir.write("loose.txt", "x");
    dir.write("empty.txt", "");
    ArchiveEntry entry;
    // Stored with a backslash but asked for with a slash, so the lookup has to treat the two as
    // the same.
    entry.name = "cg\\inside.bmp";
    entry.data = {'B', 'M'};
    ASSERT_TRUE(writeArchive((dir.path() / "arc.sar").string(), ARCHIVE_TYPE_SAR, {entry}));
    // The order matters: the same archived name is asked for before and after arc, giving 0 and
    // then 1. The failing arc comes last and must not change the exit status.
    ScriptRun run = runScript(dir,
                              "*define\n"
                              "fileexist %0,\"loose.txt\"\n"
                              "fileexist %1,\"cg/inside.bmp\"\n"
                              "arc \"arc.sar\"\n"
                              "fileexist %2,\"cg/inside.bmp\"\n"
                              "fileexist %3,\"missing.txt\"\n"
                              "fileexist %4,\"empty.txt\"\n"
                              "arc \"none.sar|x\"\n"
                              "end\n",
                              ScriptOptions{"define", DEFINE_MODE});
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_EQ(run.output, " *** failed to open archive none.sar, ignored.  ***\n");
    EXPECT_EQ(run.var(0), 1);
    EXPECT_EQ(run.var(1), 0) << "no archive is open yet";
    EXPECT_EQ(run.var(2), 1);
    EXPECT_EQ(run.var(3), 0);
    EXPECT_EQ(run.var(4), 0) << "a length of 0 means not found";
}

TEST(TovraneLabelCommand, ArchiveCommandsOutsideTheDefineSection)
{
    struct Case {
        const char* line;
        const char* message;
    };
    // spi is reported as soundpressplgin, so the message does not show which name the script used.
    const Case cases[] = {
        {"zladir \"data\"", "zladir: not in the define section"},
        {"spi \"nbzplgin.dll|nbz\"", "soundpressplgin: not in the define section"},
    };
    for (const Case& c : cases) {
        ScriptRun run = runStart(c.line);
        EXPECT_EQ(run.exit_status, 255);
        EXPECT_EQ(run.output, std::string(" *** Parse error at start:1 [") + c.message + "] ***\n");
    }
    // Unlike the two above, zla is accepted here: with no name given it tries arc.zla, reports the
    // failure and the script still ends with 0.
    ScriptRun zla = runStart("zla");
    EXPECT_EQ(zla.exit_status, 0);
    EXPECT_EQ(zla.output, "can't open file arc.zla\n *** failed to open Zla archive, ignored.  ***\n");
}
