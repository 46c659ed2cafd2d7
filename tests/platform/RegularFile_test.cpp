// Reading only regular files: FIFOs, devices and directories are reported and count as missing,
// both for the helper itself and for the program meeting them as script, image and persistent files.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <string>

#include "platform/RegularFile.h"
#include "support/TestSupport.h"

namespace {

void makeFifo(const TempDir& dir, const std::string& name)
{
    // A failed ASSERT only returns from this helper; the calling test records the failure and runs
    // on without the FIFO.
    ASSERT_EQ(mkfifo((dir.path() / name).c_str(), 0600), 0) << name;
}

std::string notRegularMessage(const TempDir& dir, const std::string& name)
{
    // There is no newline here: the helper's test appends one to compare the whole output, while
    // the program tests search for the text inside a longer log.
    return " *** not a regular file [" + (dir.path() / name).string() + "] ***";
}

}  // namespace

TEST(RegularFile, OnlyRegularFilesOpen)
{
    TempDir dir;
    dir.write("plain", "bytes");
    makeFifo(dir, "fifo");
    std::filesystem::create_directory(dir.path() / "directory");
    std::filesystem::create_symlink(dir.path() / "plain", dir.path() / "link-to-plain");
    // The link targets are absolute paths, so they resolve whatever the current directory is.
    std::filesystem::create_symlink("/dev/zero", dir.path() / "link-to-zero");
    std::filesystem::create_symlink(dir.path() / "fifo", dir.path() / "link-to-fifo");
    std::filesystem::create_symlink(dir.path() / "nothing", dir.path() / "dangling");
    struct Case {
        const char* name;
        // Never both true. Both false means the name is simply missing, and then nothing may be
        // printed.
        bool opens, special;
    };
    for (const Case& c : {Case{"plain", true, false}, Case{"link-to-plain", true, false},
                          Case{"fifo", false, true}, Case{"link-to-fifo", false, true},
                          Case{"link-to-zero", false, true}, Case{"directory", false, true},
                          Case{"missing", false, false}, Case{"dangling", false, false}}) {
        SCOPED_TRACE(c.name);
        // The capture spans just the open call and ends before the expectations, because gtest
        // prints its own failures to stdout as well.
        testing::internal::CaptureStdout();
        // Opening a FIFO for reading normally blocks until a writer appears. None ever does here,
        // so a helper that waited would hang the test.
        OpenedFile opened = openRegularFile((dir.path() / c.name).string());
        const std::string output = testing::internal::GetCapturedStdout();
        EXPECT_EQ(opened.file != nullptr, c.opens);
        EXPECT_EQ(opened.special, c.special);
        EXPECT_EQ(output, c.special ? notRegularMessage(dir, c.name) + "\n" : "");
    }
}

TEST(RegularFile, AnOpenedFileReadsBlocking)
{
    TempDir dir;
    dir.write("plain", "abc");
    OpenedFile opened = openRegularFile((dir.path() / "plain").string());
    ASSERT_TRUE(opened.file);
    // Four bytes are asked of a three-byte file: fread returns 3, and the zeroed fourth byte ends
    // the string for the comparison below.
    char buffer[4] = {};
    EXPECT_EQ(std::fread(buffer, 1, 4, opened.file.get()), 3u);
    EXPECT_STREQ(buffer, "abc");
    // Whatever flags the helper opened the file with, the stream it hands out must be in ordinary
    // blocking mode.
    EXPECT_EQ(fcntl(fileno(opened.file.get()), F_GETFL) & O_NONBLOCK, 0);
}

TEST(RegularFile, TheProgramTreatsASpecialScriptAsMissing)
{
    struct Case {
        const char* name;
        // Takes the directory as an argument because the loop creates a fresh one for each case.
        std::function<void(const TempDir&)> make;
    };
    const Case cases[] = {
        {"FIFO", [](const TempDir& game) { makeFifo(game, "0.txt"); }},
        {"link to /dev/zero",
         [](const TempDir& game) { std::filesystem::create_symlink("/dev/zero", game.path() / "0.txt"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir game;
        c.make(game);
        ProgramRun run = runProgram({"-r", game.str(), "-f", encodingFontPath()}, game.str(), 30);
        // Any status but -1 will do: without a script the program need not succeed, it only has to
        // end by itself.
        EXPECT_NE(run.exit_status, -1) << "killed at the time limit:\n" << run.output;
        EXPECT_NE(run.output.find(notRegularMessage(game, "0.txt")), std::string::npos) << run.output;
        EXPECT_NE(run.output.find("can't open any of 0.txt"), std::string::npos) << run.output;
    }
}

TEST(RegularFile, TheProgramPlaysOnPastSpecialImagesAndPersistentFiles)
{
    TempDir game;
    for (const char* name : {"f.bmp", "envdata", "gloval.sav", "save1.dat", "kidoku.dat", "Kavollog.dat"})
        makeFifo(game, name);
    std::filesystem::create_symlink("/dev/zero", game.path() / "z.bmp");
    // save1.dat is a FIFO, so loadgame has nothing to load and the script must carry on to its
    // end.
    game.write("0.txt", "*define\nglobalon\nlabellog\nkidokuskip\ngame\n*start\nbg \"f.bmp\",1\nbg \"z.bmp\",1\n"
                        "loadgame 1\nmov %200,7\nend\n");
    ProgramRun run = runProgram({"-r", game.str(), "-f", encodingFontPath()}, game.str(), 30);
    ASSERT_EQ(run.exit_status, 0) << run.output;
    for (const char* name : {"f.bmp", "envdata", "gloval.sav", "save1.dat", "kidoku.dat", "Kavollog.dat"})
        EXPECT_NE(run.output.find(notRegularMessage(game, name)), std::string::npos) << name << "\n" << run.output;
    EXPECT_NE(run.output.find(notRegularMessage(game, "z.bmp")), std::string::npos) << run.output;
    // A special image gives two messages: what it is, and then the usual one for a missing file.
    EXPECT_NE(run.output.find(" *** can't find file [f.bmp] ***"), std::string::npos) << run.output;
    // The persistent files were written over the FIFOs at the end.
    EXPECT_TRUE(std::filesystem::is_regular_file(game.path() / "gloval.sav"));
    EXPECT_TRUE(std::filesystem::is_regular_file(game.path() / "envdata"));
}
