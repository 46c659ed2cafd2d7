// A game whose pictures and sounds come from an archive tovrane-archive made shows the very
// screen it shows with the same files loose.
#include <gtest/gtest.h>

#include <filesystem>

#include "archive/ArchiveTestSupport.h"
#include "support/TestSupport.h"
#include "tools/archive/ArchiveTool.h"

namespace {

std::string gameScript(const std::string& archive_command)
{
    return ";mode320\n*define\n" + archive_command + "game\n*start\n"
           "bg \"sky.bmp\",1\n"
           "lsp 1,\":a;chara\\girl.bmp\",40,30\n"
           "print 1\n"
           "dwave 0,\"se\\click.wav\"\n"
           "getscreenshot 320,240\n"
           "savescreenshot \"shot.bmp\"\n"
           "end\n";
}

void writeResources(const TempDir& dir, const std::string& below)
{
    dir.write(below + "sky.bmp", toString(referenceBmp(320, 240, generatedPicture(320, 240, 50))));
    // Left half the picture, right half its mask, as ":a" asks.
    dir.write(below + "chara/girl.bmp", toString(referenceBmp(64, 48, generatedPicture(64, 48, 51))));
    std::filesystem::copy_file(std::string(TOVRANE_SOURCE_DIR) + "/demo/click.wav", dir.path() / below / "se/click.wav");
}

std::string screenOf(const TempDir& game)
{
    ProgramRun run = runProgram({"-r", game.str(), "-f", encodingFontPath()}, game.str());
    EXPECT_EQ(run.exit_status, 0) << run.output;
    for (const char* name : {"sky.bmp", "girl.bmp", "click.wav"})
        EXPECT_EQ(run.output.find(name), std::string::npos) << "every file is found: " << run.output;
    EXPECT_TRUE(game.exists("shot.bmp")) << run.output;
    return game.exists("shot.bmp") ? game.read("shot.bmp") : std::string();
}

}  // namespace

TEST(ArchiveGame, PicturesAndSoundsFromTheArchiveShowTheSameScreen)
{
    TempDir loose;
    std::filesystem::create_directories(loose.path() / "se");
    writeResources(loose, "");
    loose.write("0.txt", gameScript(""));
    const std::string expected = screenOf(loose);
    ASSERT_GT(expected.size(), 54u);

    struct Packed {
        const char* archive;
        const char* command;
        int type;
    };
    for (const Packed& packed : {Packed{"arc.zla", "zla\n", ARCHIVE_TYPE_ZLA}, Packed{"pics.sar", "arc \"pics.sar\"\n", ARCHIVE_TYPE_SAR}}) {
        TempDir game;
        std::filesystem::create_directories(game.path() / "files/se");
        writeResources(game, "files/");
        CreateOptions options;
        options.archive_type = packed.type;
        options.base_directory = game.str() + "/files";
        ASSERT_EQ(createArchive(game.str() + "/" + packed.archive, {"."}, options), 0);
        std::filesystem::remove_all(game.path() / "files");
        game.write("0.txt", gameScript(packed.command));
        EXPECT_EQ(screenOf(game), expected) << packed.archive;
    }
}
