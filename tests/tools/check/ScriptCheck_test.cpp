// The script checker: small games with one planted mistake each give exactly the expected line,
// sound games give none, and the program's --check prints them with its summary and exit status.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <memory>

#include "archive/ArchiveWriter.h"
#include "script/ScriptParser.h"
#include "script/ScriptTestSupport.h"
#include "support/TestSupport.h"
#include "text/Encoding.h"
#include "tools/archive/ScriptPack.h"
#include "tools/check/ScriptCheck.h"

namespace {

// A game around `body`: the define section, then *start holding the body from line 4 on.
std::string gameAround(const std::string& define, const std::string& body)
{
    return "*define\n" + define + "game\n*start\n" + body + "end\n";
}

std::vector<std::string> findingLines(const TempDir& game)
{
    CheckReport report = checkGame(game.str() + "/", std::nullopt);
    EXPECT_FALSE(report.unreadable) << report.unreadable_reason;
    // The game's directory is left out, so the lines read as in a game of one's own.
    const std::string directory = game.str() + "/";
    std::vector<std::string> lines;
    for (const CheckFinding& finding : report.findings) {
        std::string line = finding.file + ":" + std::to_string(finding.line) + ": " +
                           (finding.error ? "error: " : "warning: ") + finding.message;
        for (std::size_t at; (at = line.find(directory)) != std::string::npos;)
            line.erase(at, directory.size());
        lines.push_back(line);
    }
    return lines;
}

struct Planted {
    const char* what;
    std::string script;
    std::string expected;  // the one finding, FILE:LINE: kind: message; empty for a sound script
};

std::vector<Planted> plantedInEveryProgram()
{
    return {
        {"unknown command", gameAround("", "frobnicate 3\n"), "0.txt:4: error: unknown command frobnicate"},
        {"goto to nowhere", gameAround("", "goto *nowhere\n"), "0.txt:4: error: goto: label *nowhere does not exist"},
        {"gosub after a condition", gameAround("", "if %0 == 1 && %1 < 2 gosub *away\n"),
         "0.txt:4: error: gosub: label *away does not exist"},
        {"a choice's target", gameAround("", "select \"one\",*start,\n  \"two\",*gone\n"),
         "0.txt:5: error: select: label *gone does not exist"},
        {"trap", gameAround("", "trap *gone\n"), "0.txt:4: error: trap: label *gone does not exist"},
        {"textgosub", gameAround("textgosub *clicked\n", ""), "0.txt:2: error: textgosub: label *clicked does not exist"},
        {"defsub without its label", gameAround("defsub shout\n", "shout\n"),
         "0.txt:2: error: defsub shout: no label *shout for it to run"},
        {"jumpf without ~", gameAround("", "jumpf\n"), "0.txt:4: error: jumpf has no ~ after it to jump to"},
        {"jumpb without ~", gameAround("", "jumpb\n~\n"), "0.txt:4: error: jumpb has no ~ before it to jump back to"},
        {"a label twice", gameAround("", "*start\n"), "0.txt:4: error: label *start is defined twice (first at 0.txt:3)"},
        {"no *start", "*define\ngame\n*begin\nend\n", "0.txt:1: error: no label *start: the game starts there"},
        {"define-only after game", gameAround("", "numalias speed,3\n"),
         "0.txt:4: error: numalias is allowed only in the define section, before game"},
        {"for without next", gameAround("", "for %1 = 1 to 3\n"), "0.txt:4: error: for without next in label *start"},
        {"next without for", gameAround("", "wait 10\nnext\n"), "0.txt:5: error: next without for in label *start"},
        {"too many arguments", gameAround("", "goto *start,*start\n"), "0.txt:4: error: goto takes 1 argument, not 2"},
        {"a choice without its label", gameAround("", "select \"one\",*start,\"two\"\n"),
         "0.txt:4: error: select takes pairs of text and label arguments, not 3"},
        {"a sprite without its place", gameAround("", "lsp 1,\":a;sky.bmp\"\n"),
         "0.txt:4: error: lsp takes 4 or 5 arguments, not 2"},
        {"a picture with too many effect arguments", gameAround("", "bg \"sky.bmp\",2,500,\"sky.bmp\",1\n"),
         "0.txt:4: error: bg takes 1 to 4 arguments, not 5"},
        {"a missing picture", gameAround("", "bg \"nothere.bmp\",1\n"),
         "0.txt:4: warning: no file or archive entry \"nothere.bmp\" in the game"},
        {"a missing sound", gameAround("", "dwave 0,\"se\\bang.wav\"\n"),
         "0.txt:4: warning: no file or archive entry \"se\\bang.wav\" in the game"},
        {"a missing archive", gameAround("arc \"pics.sar\"\n", ""),
         "0.txt:2: warning: no file or archive entry \"pics.sar\" in the game"},
        // Sound scripts: what the player finds, it finds.
        {"pictures in any letter case, with tags", gameAround("", "bg \"SKY.BMP\",1\nlsp 1,\":a;sky.bmp\",0,0\n"), ""},
        {"an entry of an archive the script opens", gameAround("arc \"arc.sar\"\n", "bg \"bg/night.bmp\",1\n"), ""},
        {"loops, subroutines and jumps", gameAround("defsub shout\n",
                                                    "for %1 = 1 to 3\nshout\nnext\n~\njumpb\ngoto *done\n*shout\nreturn\n*done\n"),
         ""},
        {"a screenshot is written, not read", gameAround("", "savescreenshot \"shot.bmp\"\n"), ""},
        // A stray NUL, which the tokenizer skips, once held the check in one place for good.
        {"a stray NUL byte", gameAround("", std::string("wait 1\0 \0\n; a\0b\n", 16)), ""},
    };
}

// What only one kind of program makes of a line.
std::vector<Planted> plantedForThisProgram()
{
    switch (buildEncoding().kind) {
    case EncodingKind::OneByte:
        return {
            {"a sentence without backquotes", gameAround("", "The cat sat on the mat.@\n"),
             "0.txt:4: warning: this line looks like text, but without backquotes it is read as a command (\"the\") "
             "and its spaces vanish; write it between ` and `"},
            {"quoted speech without backquotes", gameAround("", "\"Hi there,\" she said.@\n"),
             "0.txt:4: warning: text without backquotes loses its spaces; write it between ` and `"},
            {"text in backquotes", gameAround("", "`The cat sat on the mat.`@\n"), ""},
        };
    case EncodingKind::ShiftJis:
        return {{"a half-width ? in text", gameAround("", "\x82\xa0?\x82\xa0@\n"),
                 "0.txt:4: warning: a half-width ? inside text is read as a command character; use the full-width one"},
                {"full-width text", gameAround("", "\x82\xa0\x81\x48\x82\xa0@\n"), ""}};
    case EncodingKind::Korean:
        return {{"a half-width ! in text", gameAround("", "\xb0\xa1!\xb0\xa1@\n"),
                 "0.txt:4: warning: a half-width ! inside text is read as a command character; use the full-width one"},
                {"full-width text", gameAround("", "\xb0\xa1\xa3\xa1\xb0\xa1@\n"), ""},
                {"a Shift_JIS script", gameAround("", "\x82\xa0\x82\xa2\x82\xa4\x82\xa6@\n"),
                 "0.txt:1: warning: the file does not look like EUC-KR text, which tovrane-ko reads"}};
    }
    return {};
}

void expectFindings(const std::vector<Planted>& cases)
{
    for (const Planted& planted : cases) {
        TempDir game;
        game.write("0.txt", planted.script);
        game.write("sky.bmp", "BM");
        writeArchive(game.str() + "/arc.sar", ARCHIVE_TYPE_SAR, {{"bg\\night.bmp", NO_COMPRESSION, {'B', 'M'}, 0}});
        const std::vector<std::string> expected =
            planted.expected.empty() ? std::vector<std::string>{} : std::vector<std::string>{planted.expected};
        EXPECT_EQ(findingLines(game), expected) << planted.what;
    }
}

}  // namespace

namespace {

struct Stopped {};

[[noreturn]] void unwindFatalError(int)
{
    throw Stopped{};
}

}  // namespace

// The checker's list of define-section commands is the interpreter's: each command of its table,
// run after `game`, stops with the define-section error exactly when the list holds it.
TEST(ScriptCheck, DefineSectionCommandsAreTheInterpretersOwn)
{
    const ChildRun run = runInChild([] {
        script_exit_hook = unwindFatalError;
        auto parser = std::make_unique<ScriptParser>();
        parser->reset();
        for (const ScriptParser::FuncLUT* row = ScriptParser::func_lut; row->method; ++row) {
            loadText(parser->script_h, std::string("*start\n") + row->command + "\n");
            parser->current_mode = NORMAL_MODE;
            parser->setCurrentLabel("start");
            parser->script_h.readToken();
            std::printf("\n@@%s\n", row->command);
            try {
                parser->parseLine();
            } catch (const Stopped&) {
            }
        }
    });
    ASSERT_EQ(run.exit_status, 0) << run.output;
    for (const ScriptParser::FuncLUT* row = ScriptParser::func_lut; row->method; ++row) {
        const std::string marker = std::string("\n@@") + row->command + "\n";
        const std::size_t start = run.output.find(marker);
        ASSERT_NE(start, std::string::npos) << row->command;
        const std::size_t end = run.output.find("\n@@", start + marker.size());
        const std::string said = run.output.substr(start + marker.size(), end - start - marker.size());
        EXPECT_EQ(isDefineOnlyCommand(row->command), said.find("not in the define section") != std::string::npos)
            << row->command << ": " << said;
    }
}

TEST(ScriptCheck, EachPlantedMistakeGivesExactlyItsLine)
{
    expectFindings(plantedInEveryProgram());
}

TEST(ScriptCheck, TextMistakesOfThisProgramsEncoding)
{
    expectFindings(plantedForThisProgram());
}

// Findings name the numbered file a line came from and the line within it.
TEST(ScriptCheck, LinesAreCountedWithinEachNumberedFile)
{
    TempDir game;
    game.write("0.txt", "*define\r\ngame\r\n");
    game.write("01.txt", "; the story\n*start\nwait 1\nfrobnicate\n");
    game.write("2.txt", "goto *nowhere");
    EXPECT_EQ(findingLines(game), (std::vector<std::string>{"01.txt:4: error: unknown command frobnicate",
                                                            "2.txt:1: error: goto: label *nowhere does not exist"}));
}

// A one-file script is read as the player reads it, and its findings name that file.
TEST(ScriptCheck, AOneFileScriptIsCheckedAsThePlayerReadsIt)
{
    TempDir source;
    source.write("0.txt", gameAround("", "frobnicate\n"));
    TempDir game;
    ASSERT_EQ(packScript(source.str(), game.str() + "/kavo_sec.dat", std::nullopt, false), 0);
    EXPECT_EQ(findingLines(game), std::vector<std::string>{"kavo_sec.dat:4: error: unknown command frobnicate"});

    TempDir keyed;
    keyed.write("kavomain.___", "scrambled");
    const CheckReport report = checkGame(keyed.str() + "/", std::nullopt);
    EXPECT_TRUE(report.unreadable);
    EXPECT_NE(report.unreadable_reason.find("--key-exe"), std::string::npos) << report.unreadable_reason;
}

TEST(ScriptCheck, AUtf8ScriptIsWarnedAbout)
{
    TempDir game;
    game.write("0.txt", "; \xe3\x81\x82\xe3\x81\x84\n" + gameAround("", ""));
    const std::vector<std::string> lines = findingLines(game);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].rfind("0.txt:1: warning: the script is UTF-8 text, but ", 0), 0u) << lines[0];
}

TEST(ScriptCheck, TheDemoChecksClean)
{
    if (!buildEncoding().isShiftJis())
        GTEST_SKIP() << "the demo is written for the Shift_JIS program";
    const std::string demo = std::string(TOVRANE_SOURCE_DIR) + "/demo";
    ProgramRun run = runProgram({"--check", "-r", demo});
    EXPECT_EQ(run.exit_status, 0) << run.output;
    EXPECT_NE(run.output.find("\n0 errors, 0 warnings\n"), std::string::npos) << run.output;
}

// The program prints compiler-style lines and a summary, and tells by its status whether the
// game has errors (1), only warnings (0) or cannot be read (2); no window opens for it.
TEST(ScriptCheck, TheProgramsCheckOptionPrintsAndExits)
{
    TempDir game;
    game.write("0.txt", gameAround("", "bg \"gone.bmp\",1\ngoto *nowhere\n"));
    ProgramRun run = runProgram({"--check", "-r", game.str()}, game.str());
    EXPECT_EQ(run.exit_status, 1) << run.output;
    EXPECT_NE(run.output.find(game.str() + "/0.txt:4: warning: no file or archive entry \"gone.bmp\" in the game\n" +
                              game.str() + "/0.txt:5: error: goto: label *nowhere does not exist\n1 error, 1 warning\n"),
              std::string::npos)
        << run.output;

    game.write("0.txt", gameAround("", "bg \"gone.bmp\",1\n"));
    run = runProgram({"--check", "-r", game.str()}, game.str());
    EXPECT_EQ(run.exit_status, 0) << run.output;
    EXPECT_NE(run.output.find("0 errors, 1 warning\n"), std::string::npos) << run.output;
    EXPECT_FALSE(game.exists("envdata")) << "nothing of the game ran";

    TempDir empty;
    run = runProgram({"--check", "-r", empty.str()}, empty.str());
    EXPECT_EQ(run.exit_status, 2) << run.output;
    EXPECT_NE(run.output.find("error: no script"), std::string::npos) << run.output;
}
