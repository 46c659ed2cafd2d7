// The reader-side steps of arc, zla/zl2/zl3/sar, zladir and soundpressplgin/spi, with their messages.
#include "archive/ArchiveCommands.h"

#include <gtest/gtest.h>

#include "archive/ArchiveTestSupport.h"
#include "archive/ArchiveWriter.h"
#include "archive/ZlaReader.h"
#include "support/TestSupport.h"

namespace {

// Runs the script commands that replace or extend the engine's reader and checks which reader
// results, what it serves and what is printed. A test writes archives into a GameDirectory, hands
// the command a reader held by unique_ptr, which the command may exchange for another, and then
// reads entries back through readResource. Messages go to stdout, so tests that compare them
// capture it just around the call.
ArchiveEntry plain(std::string name, std::string_view content)
{
    return {std::move(name), NO_COMPRESSION, toBytes(content), 0};
}

// dir must stay declared before path, which is built from it during construction. The slash at the
// end lets the readers append file names directly.
struct GameDirectory {
    TempDir dir;
    std::string path = dir.str() + "/";

    void archive(const std::string& name, int type, const std::vector<ArchiveEntry>& entries)
    {
        // Creates the subdirectory for names such as "pack/arc.zla"; writing the archive needs it
        // to exist.
        std::filesystem::create_directories((dir.path() / name).parent_path());
        // A failed ASSERT leaves only this function, so the calling test still runs on.
        ASSERT_TRUE(writeArchive((dir.path() / name).string(), type, entries));
    }
};

}  // namespace

TEST(ArcCommand, ReplacesThePlainReaderAndAppendsToTheChain)
{
    GameDirectory game;
    game.archive("arc.sar", ARCHIVE_TYPE_SAR, {plain("a.txt", "first")});
    game.archive("more.sar", ARCHIVE_TYPE_SAR, {plain("a.txt", "second"), plain("b.txt", "b")});
    std::unique_ptr<BaseReader> reader = std::make_unique<DirectReader>(game.path);
    // Only the part before the bar names the archive. The DirectReader is destroyed here and a
    // reader named "sar" takes its place.
    openArcArchive(reader, "arc.sar|x", game.path, nullptr);
    EXPECT_STREQ(reader->getArchiveName(), "sar");
    // The address is kept for comparison: a second arc must add to the same reader, not replace
    // it, or the first archive would be lost.
    BaseReader* kept = reader.get();
    openArcArchive(reader, "more.sar", game.path, nullptr);
    EXPECT_EQ(reader.get(), kept);
    // One entry plus two: a.txt counts twice because it is in both archives. Reading it gives
    // "first", so the archive opened earlier wins.
    EXPECT_EQ(reader->getNumFiles(), 3);
    EXPECT_EQ(toString(readResource(*reader, "a.txt")), "first");
    EXPECT_EQ(toString(readResource(*reader, "b.txt")), "b");
}

TEST(ArcCommand, ReportsAMissingArchiveAndKeepsGoing)
{
    GameDirectory game;
    std::unique_ptr<BaseReader> reader = std::make_unique<DirectReader>(game.path);
    testing::internal::CaptureStdout();
    // The reader is exchanged even though opening fails, which leaves a "sar" reader with no
    // files. The message leaves out the bar and what follows it.
    openArcArchive(reader, "none.sar|extra", game.path, nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), " *** failed to open archive none.sar, ignored.  ***\n");
    EXPECT_STREQ(reader->getArchiveName(), "sar");
    EXPECT_EQ(reader->getNumFiles(), 0);
}

TEST(ArcCommand, IsIgnoredByAZlaReader)
{
    GameDirectory game;
    game.archive("arc.sar", ARCHIVE_TYPE_SAR, {plain("a.txt", "a")});
    std::unique_ptr<BaseReader> reader = std::make_unique<ZlaReader>(game.path);
    BaseReader* kept = reader.get();
    // Once a ZlaReader is in place, arc neither replaces it nor adds the archive, although the
    // file exists.
    openArcArchive(reader, "arc.sar", game.path, nullptr);
    EXPECT_EQ(reader.get(), kept);
    EXPECT_EQ(reader->getNumFiles(), 0);
}

TEST(ZlaCommands, ChooseTheHeaderVariantByName)
{
    struct Case {
        const char* command;
        int type;
    };
    // The command "sar" selects the ZLA header, not ARCHIVE_TYPE_SAR, since it goes through the
    // Zla reader like the others.
    for (Case c : {Case{"zla", ARCHIVE_TYPE_ZLA}, Case{"zl2", ARCHIVE_TYPE_ZL2}, Case{"zl3", ARCHIVE_TYPE_ZL3},
                   Case{"sar", ARCHIVE_TYPE_ZLA}})
        EXPECT_EQ(zlaArchiveType(c.command), c.type) << c.command;
}

TEST(ZlaCommands, ReplaceAnyReaderByANewZlaReader)
{
    GameDirectory game;
    game.archive("arc.sar", ARCHIVE_TYPE_SAR, {plain("old.txt", "old")});
    game.archive("pack/arc.zla", ARCHIVE_TYPE_ZL2, {plain("new.txt", "new")});
    std::filesystem::rename(game.dir.path() / "arc.sar", game.dir.path() / "old.sar");
    std::unique_ptr<BaseReader> reader = std::make_unique<SarReader>(game.path);
    ASSERT_EQ(reader->open("old.sar"), 0);
    reader->registerCompressionType("WAV", NBZ_COMPRESSION);

    // "pack" becomes "pack/", where arc.zla is found. The type must match the ZL2 header the file
    // was written with.
    openZlaArchives(reader, zlaArchiveType("zl2"), zlaDirectoryFrom("pack"), game.path, nullptr);
    EXPECT_STREQ(reader->getArchiveName(), "zla");
    EXPECT_EQ(toString(readResource(*reader, "new.txt")), "new");
    // Length 0 means not found: nothing of the old reader's open archive carries over.
    EXPECT_EQ(reader->getFileLength("old.txt"), 0u);
}

TEST(ZlaCommands, ReportAFailureAndKeepTheNewReader)
{
    GameDirectory game;
    game.dir.write("loose.txt", "loose");
    std::unique_ptr<BaseReader> reader = std::make_unique<DirectReader>(game.path);
    testing::internal::CaptureStdout();
    openZlaArchives(reader, ARCHIVE_TYPE_ZLA, "", game.path, nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "can't open file arc.zla\n *** failed to open Zla archive, ignored.  ***\n");
    EXPECT_STREQ(reader->getArchiveName(), "zla");
    // Without any archive the new reader still finds loose files in the game directory, so a game
    // can go on after the failure.
    EXPECT_EQ(toString(readResource(*reader, "loose.txt")), "loose");
}

TEST(ZlaCommands, PassTheKeyTableToTheNewReader)
{
    GameDirectory game;
    KeyTable table = scrambledKeyTable();
    // Left null on purpose: the command needs no earlier reader to replace.
    std::unique_ptr<BaseReader> reader;
    testing::internal::CaptureStdout();
    openZlaArchives(reader, ARCHIVE_TYPE_ZLA, "", game.path, &table);
    // The altered extension shows that the table is in use; without one the message names arc.zla.
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "can't open file arc.___\n *** failed to open Zla archive, ignored.  ***\n");
}

TEST(ZladirCommand, AppendsTheSeparator)
{
    EXPECT_EQ(zlaDirectoryFrom("data"), "data/");
    EXPECT_STREQ(ZLADIR_DEFINE_ONLY_ERROR, "zladir: not in the define section");
}

TEST(SoundPressPluginCommand, RegistersTheExtensionOfTheNbzPlugin)
{
    struct Case {
        const char* argument;
        const char* extension;  // registered as NBZ, or none
        const char* message;
    };
    // Neither the plugin name nor the extension depends on case, and the extension is registered
    // in capitals: "dat" becomes "DAT". An argument without a bar gives no extension and is
    // refused.
    const Case cases[] = {
        {"NBZPLGIN.DLL|nbz", "NBZ", ""},
        {"nbzplgin.dll|dat", "DAT", ""},
        {"nbzplgin.dllx|wav", "WAV", ""},  // only the first 12 characters name the plugin
        {"jpgplgin.dll|jpg", nullptr, " *** plugin jpgplgin.dll|jpg is not available, ignored. ***\n"},
        {"nbz.dll|nbz", nullptr, " *** plugin nbz.dll|nbz is not available, ignored. ***\n"},
        {"nbzplgin.dll", nullptr, " *** plugin nbzplgin.dll is not available, ignored. ***\n"},
    };
    for (const Case& c : cases) {
        // A fresh reader for each case keeps one registration from hiding a failure in the next. A
        // refused plugin leaves the list at three entries.
        DirectReader reader;
        testing::internal::CaptureStdout();
        registerSoundPressPlugin(reader, c.argument);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.message) << c.argument;
        if (c.extension)
            EXPECT_EQ(reader.getRegisteredCompressionType(std::string("x.") + c.extension), NBZ_COMPRESSION)
                << c.argument;
        else
            EXPECT_EQ(reader.compression_list.size(), 3u) << c.argument;
    }
    EXPECT_STREQ(SOUNDPRESSPLGIN_DEFINE_ONLY_ERROR, "soundpressplgin: not in the define section");
}

TEST(SoundPressPluginCommand, RegistrationReachesEntriesOfOpenArchives)
{
    GameDirectory game;
    const Bytes voice = generatedText(5000, 1);
    game.archive("arc.sar", ARCHIVE_TYPE_SAR, {{"v.nbz", NBZ_COMPRESSION, voice, 0}});
    std::unique_ptr<BaseReader> reader = std::make_unique<DirectReader>(game.path);
    openArcArchive(reader, "arc.sar", game.path, nullptr);
    // The order matters here: the archive is already open when the extension is registered, and
    // the entry must still come back decoded, as the original 5000 bytes.
    registerSoundPressPlugin(*reader, "NBZPLGIN.DLL|nbz");
    EXPECT_EQ(readResource(*reader, "v.nbz"), voice);
}
