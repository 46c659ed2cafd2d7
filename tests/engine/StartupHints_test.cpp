// The real program's start-up mistakes: each message stays as it is and is followed by one line
// with the absolute path that was searched and the option that fixes it.
#include <gtest/gtest.h>

#include "engine/StartupHints.h"
#include "platform/SaveDirectory.h"
#include "support/Process.h"
#include "support/TestSupport.h"
#include "text/Encoding.h"

namespace fs = std::filesystem;

namespace {

// Searched for as one string with the hint behind it, so a case passes only when the hint is the
// very next line after this message.
const std::string no_script = "can't open any of 0.txt, 00.txt, kavomain.dat and kavomain.___\n";
// Does nothing but end, so a failed start comes from the font or key file under test and not from
// the script.
const std::string plain_game = "*define\ngame\n*start\nend\n";

}  // namespace

TEST(StartupHints, AMissingScriptNamesTheDirectorySearchedAndTheFix)
{
    TempDir top;
    fs::create_directory(top.path() / "empty");
    const std::string base = absolutePath(top.str());
    struct Case {
        std::vector<std::string> args;
        std::string cwd;  // below top
        std::string hint;
    };
    // The rows vary whether -r is given, whether its directory exists and where the program
    // starts. In the last row ../empty/ is given from inside empty and must come out as
    // base/empty, so the hint has to drop both the dot-dot step and the closing slash.
    const Case cases[] = {
        {{"-r", "nowhere"}, "", "The directory " + base + "/nowhere does not exist; give the game's directory with -r DIR"},
        {{}, "empty", "No script in the current directory " + base + "/empty; give the game's directory with -r DIR"},
        {{"-r", "empty"}, "", "No script in " + base + "/empty; give the directory that holds the game's 0.txt with -r DIR"},
        {{"-r", "../empty/"}, "empty", "No script in " + base + "/empty; give the directory that holds the game's 0.txt with -r DIR"},
    };
    for (const Case& c : cases) {
        ProgramRun run = runProgramWith(c.args, (top.path() / c.cwd).string(), {});
        EXPECT_EQ(run.exit_status, 255);
        EXPECT_NE(run.output.find(no_script + c.hint + "\n"), std::string::npos) << run.output;
    }
}

TEST(StartupHints, AMissingFontNamesThePathAndTheOption)
{
    TempDir game;
    game.write("0.txt", plain_game);
    const std::string base = absolutePath(game.str());

    // With no -f the font is default.ttf in the game directory. The first message shows that path
    // as -r gave it and the hint shows the absolute form, so the expected text needs both
    // game.str() and base.
    ProgramRun without_font = runProgramWith({"-r", game.str()}, game.str(), {});
    EXPECT_EQ(without_font.exit_status, 255);
    EXPECT_NE(without_font.output.find("can't open font file: " + game.str() + "/default.ttf\nNo default.ttf in the game directory " +
                                       base + "; give a TrueType font file with -f FILE\n"),
              std::string::npos)
        << without_font.output;

    // The first message keeps the relative name as typed, while the hint resolves it. Working
    // directory and game directory are the same here, so the expected path holds for either.
    ProgramRun wrong_font = runProgramWith({"-r", game.str(), "-f", "fonts/none.ttf"}, game.str(), {});
    EXPECT_EQ(wrong_font.exit_status, 255);
    EXPECT_NE(wrong_font.output.find("can't open font file: fonts/none.ttf\nThe font " + base +
                                     "/fonts/none.ttf cannot be read; give a TrueType font file with -f FILE\n"),
              std::string::npos)
        << wrong_font.output;
}

TEST(StartupHints, AMissingKeyTableFileNamesThePathAndTheGameGoesOn)
{
    TempDir game;
    game.write("0.txt", plain_game);
    // A font is passed so that the key file is the one thing missing. Unlike a missing font, that
    // still ends with exit status 0.
    ProgramRun run = runProgramWith({"-r", game.str(), "-f", encodingFontPath(), "--key-exe", "GAME.EXE"}, game.str(), {});
    EXPECT_EQ(run.exit_status, 0) << run.output;
    EXPECT_NE(run.output.find("createKeyTable: can't open EXE file GAME.EXE\nThe file " + absolutePath(game.str()) +
                              "/GAME.EXE cannot be read; give the game's .EXE file with --key-exe FILE\n"),
              std::string::npos)
        << run.output;
}

TEST(StartupHints, AUtf8ScriptGetsAWarningNamingTheProgramThatFits)
{
    struct Program {
        EncodingKind kind;
        const char* encoding;
        const char* name;
    };
    const Program programs[] = {
        {EncodingKind::ShiftJis, "Shift_JIS", "tovrane"},
        {EncodingKind::OneByte, "one-byte (ASCII or Latin-1)", "tovrane-en"},
        {EncodingKind::Korean, "EUC-KR", "tovrane-ko"},
    };
    // Falls back to the first row for a kind the table lacks, so a new EncodingKind needs its own
    // row or the expected names will be those of tovrane.
    auto program = [&](EncodingKind kind) {
        for (const Program& p : programs)
            if (p.kind == kind)
                return p;
        return programs[0];
    };
    const Program own = program(buildEncoding().kind);
    struct Case {
        const char* text;  // a comment line, so every program runs the script to its end
        EncodingKind fits;
    };
    const Case cases[] = {
        {"; \xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E", EncodingKind::ShiftJis},
        {"; \xED\x95\x9C\xEA\xB5\xAD\xEC\x96\xB4", EncodingKind::Korean},
        {"; na\xC3\xAFve", EncodingKind::OneByte},
    };
    for (const Case& c : cases) {
        TempDir game;
        game.write("0.txt", "*define\ngame\n*start\n" + std::string(c.text) + "\nend\n");
        ProgramRun run = runProgramWith({"-r", game.str(), "-f", encodingFontPath()}, game.str(), {});
        EXPECT_EQ(run.exit_status, 0) << "a warning, the game still runs:\n" << run.output;
        const Program fits = program(c.fits);
        // own depends on the build and fits on the text alone. When both are the same program the
        // warning is still expected, since the script has to be converted either way.
        const std::string warning = std::string("Warning: the script is UTF-8 text, but ") + own.name + " reads " +
                                    own.encoding + " scripts; convert it to " + fits.encoding + " and play it with " +
                                    fits.name + "\n";
        EXPECT_NE(run.output.find(warning), std::string::npos) << run.output;
    }

    TempDir plain;
    plain.write("0.txt", "*define\ngame\n*start\n; \x82\xA0 \xB0\xA1\nend\n");  // this build's bytes, not UTF-8
    // The counter-check: 0x82 cannot begin a UTF-8 sequence, so this script must not set off the
    // warning.
    ProgramRun run = runProgramWith({"-r", plain.str(), "-f", encodingFontPath()}, plain.str(), {});
    EXPECT_EQ(run.output.find("UTF-8"), std::string::npos) << run.output;
}

TEST(StartupHints, AScriptInTheOtherTwoByteEncodingGetsOneWarningNamingItsProgram)
{
    struct Case {
        const char* text;  // a comment line, so every program runs the script to its end
        EncodingKind written_in;
        // The warning each program prints, "" for none.
        const char* sjis_warning;
        const char* ko_warning;
    };
    const Case cases[] = {
        {"; \x82\xA0\x82\xA2\x82\xA4", EncodingKind::ShiftJis, "",
         "Warning: the script is Shift_JIS text, but tovrane-ko reads EUC-KR scripts; play it with tovrane\n"},
        {"; \xC7\xD1\xB1\xB9\xBE\xEE", EncodingKind::Korean,
         "Warning: the script is EUC-KR text, but tovrane reads Shift_JIS scripts; play it with tovrane-ko\n", ""},
        {"; plain", EncodingKind::OneByte, "", ""},
    };
    for (const Case& c : cases) {
        TempDir game;
        game.write("0.txt", "*define\ngame\n*start\n" + std::string(c.text) + "\nend\n");
        ProgramRun run = runProgramWith({"-r", game.str(), "-f", encodingFontPath()}, game.str(), {});
        EXPECT_EQ(run.exit_status, 0) << "a warning, the game still runs:\n" << run.output;
        const std::string expected = buildEncoding().isShiftJis() ? c.sjis_warning
                                     : buildEncoding().isKorean() ? c.ko_warning
                                                                  : "";
        if (expected.empty()) {
            EXPECT_EQ(run.output.find("Warning: the script"), std::string::npos) << run.output;
            continue;
        }
        const size_t at = run.output.find(expected);
        EXPECT_NE(at, std::string::npos) << run.output;
        EXPECT_EQ(run.output.find("Warning:", at + 1), std::string::npos) << "one line:\n" << run.output;
    }
}

TEST(StartupHints, AGameCopiedFromACdIsFoundWhateverTheLetterCase)
{
    TempDir game;
    game.write("0.TXT", "*define\nglobalon\ngame\n*start\nadd %200,1\nend\n");
    fs::copy_file(encodingFontPath(), game.path() / "DEFAULT.TTF");
    // Four bytes, lowest first, hold 41 for %200. globalon makes the program load it and add
    // %200,1 turns it into 42 before it is saved again; without the load the result would be 1.
    std::string global(4, '\0');
    global[0] = 41;
    game.write("GLOVAL.SAV", global + std::string(1, '\0'));

    // No -f here, so the start also depends on DEFAULT.TTF being found as the default font.
    ProgramRun run = runProgramWith({"-r", game.str()}, game.str(), {});
    ASSERT_EQ(run.exit_status, 0) << run.output;
    // The upper-case file was read: 41 + 1.
    EXPECT_EQ(static_cast<unsigned char>(game.read("gloval.sav").at(0)), 42);
}

TEST(StartupHints, ALargeScriptIsToldByItsFirstWholeLines)
{
    EXPECT_EQ(encodingSample("; short\n"), "; short\n");
    const std::string one_line(ENCODING_SAMPLE_BYTES + 5, 'a');
    EXPECT_EQ(encodingSample(one_line).size(), ENCODING_SAMPLE_BYTES) << "no line end: cut at the limit";

    // Lines of EUC-KR text, after a first line long enough that the limit falls between the two
    // bytes of a character.
    std::string line = "; ";
    for (int i = 0; i < 19; ++i)
        line += "\xC7\xD1";
    line += "\n";
    std::string script = "*define\ngame\n*start\n;";
    while ((ENCODING_SAMPLE_BYTES - 1 - script.size() - 1) % line.size() % 2 != 0)
        script += 'x';
    script += "\n";
    while (script.size() < 2 * ENCODING_SAMPLE_BYTES)
        script += line;
    ASSERT_EQ(script[ENCODING_SAMPLE_BYTES - 1], '\xC7') << "the limit must split a character";
    const std::string_view sample = encodingSample(script);
    EXPECT_LE(sample.size(), ENCODING_SAMPLE_BYTES);
    EXPECT_GT(sample.size(), ENCODING_SAMPLE_BYTES - line.size());
    EXPECT_EQ(sample.back(), '\n');

    TempDir game;
    game.write("0.txt", script + "end\n");
    ProgramRun run = runProgramWith({"-r", game.str(), "-f", encodingFontPath()}, game.str(), {});
    EXPECT_EQ(run.exit_status, 0) << run.output;
    const bool warned = run.output.find("Warning: the script is EUC-KR text") != std::string::npos;
    EXPECT_EQ(warned, buildEncoding().isShiftJis()) << run.output;
}
