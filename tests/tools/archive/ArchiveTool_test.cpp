// tovrane-archive's list, extract and create: round trips through every format and coding that
// the players read back, the refusal of names that leave the output directory, and damaged
// archives that leave nothing behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <random>

#include <sys/wait.h>

#include "archive/ArchiveTestSupport.h"
#include "archive/ArchiveWriter.h"
#include "archive/ZlaReader.h"
#include "support/TestSupport.h"
#include "tools/archive/ArchiveTool.h"

namespace fs = std::filesystem;

namespace {

// Files of every kind a game ships: compressible text, noise, an empty file, a picture that is
// already compressed, in nested directories.
std::map<std::string, Bytes> sampleFiles()
{
    return {
        {"0.txt", generatedText(9000, 1)},
        {"bg/sky.bmp", referenceBmp(17, 9, generatedPicture(17, 9, 2))},
        {"bg/noise.dat", randomBytes(3001, 3)},
        {"se/empty.wav", {}},
        {"se/one.wav", {0x42}},
        {"cg/photo.png", generatedText(4000, 4)},
        {"voice/deep/line.ogg", randomBytes(700, 5)},
    };
}

void writeFiles(const TempDir& dir, const std::string& below, const std::map<std::string, Bytes>& files)
{
    for (const auto& [name, data] : files)
        dir.write(below + name, toString(data));
}

int codingOf(const std::string& archive, int type, const std::string& name)
{
    ArchiveFile file;
    EXPECT_TRUE(file.openArchive(archive, type));
    for (const FileInfo& entry : file.entries())
        if (entry.stored_name == name)
            return entry.compression_type;
    ADD_FAILURE() << name << " not in " << archive;
    return -1;
}

struct RoundTrip {
    const char* archive;
    int type;
    EntryCoding coding;
};

// "zl2_lzss": the format and the coding, as the test's name and in failure messages.
std::string tripName(const RoundTrip& trip)
{
    static const char* const codings[] = {"none", "lzss", "nbz", "auto"};
    static const char* const formats[] = {"", "sar", "zla", "zl2", "zl3"};
    return std::string(formats[trip.type]) + "_" + codings[static_cast<int>(trip.coding)];
}

void PrintTo(const RoundTrip& trip, std::ostream* out)
{
    *out << tripName(trip);
}

class ArchiveRoundTrip : public ::testing::TestWithParam<RoundTrip> {};

}  // namespace

// What create writes, extract gives back byte for byte, and a game that opens the archive reads
// the same bytes under the same names.
TEST_P(ArchiveRoundTrip, ExtractAndThePlayersGiveBackEveryFile)
{
    const RoundTrip& trip = GetParam();
    TempDir dir;
    const std::map<std::string, Bytes> files = sampleFiles();
    writeFiles(dir, "in/", files);
    const std::string archive = dir.str() + "/game/" + trip.archive;
    fs::create_directories(dir.path() / "game");

    CreateOptions options;
    options.archive_type = trip.type;
    options.coding = trip.coding;
    options.base_directory = dir.str() + "/in";
    ASSERT_EQ(createArchive(archive, {"."}, options), 0);

    ASSERT_EQ(extractArchive(archive, trip.type, dir.str() + "/out", {}, false), 0);
    for (const auto& [name, data] : files) {
        ASSERT_TRUE(dir.exists("out/" + name)) << name;
        EXPECT_EQ(toBytes(dir.read("out/" + name)), data) << name;
    }

    std::unique_ptr<SarReader> player;
    if (trip.type == ARCHIVE_TYPE_SAR) {
        player = std::make_unique<SarReader>(dir.str() + "/game/");
        ASSERT_EQ(player->open(trip.archive), 0);
    } else {
        auto zla = std::make_unique<ZlaReader>(dir.str() + "/game/");
        ASSERT_EQ(zla->open("", trip.type), 0);
        player = std::move(zla);
    }
    for (const auto& [name, data] : files) {
        std::string stored = name;
        std::replace(stored.begin(), stored.end(), '/', '\\');
        EXPECT_EQ(readResource(*player, stored), data) << name;
    }
}

INSTANTIATE_TEST_SUITE_P(
    EveryFormatAndCoding, ArchiveRoundTrip,
    ::testing::Values(RoundTrip{"arc.sar", ARCHIVE_TYPE_SAR, EntryCoding::Auto},
                      RoundTrip{"arc.zla", ARCHIVE_TYPE_ZLA, EntryCoding::None},
                      RoundTrip{"arc.zla", ARCHIVE_TYPE_ZLA, EntryCoding::Lzss},
                      RoundTrip{"arc.zla", ARCHIVE_TYPE_ZLA, EntryCoding::Nbz},
                      RoundTrip{"arc.zla", ARCHIVE_TYPE_ZLA, EntryCoding::Auto},
                      RoundTrip{"arc.zla", ARCHIVE_TYPE_ZL2, EntryCoding::Lzss},
                      RoundTrip{"arc.zla", ARCHIVE_TYPE_ZL3, EntryCoding::Auto}),
    [](const ::testing::TestParamInfo<RoundTrip>& info) { return tripName(info.param); });

TEST(ArchiveCreate, AutoTakesTheSmallestCodingAndLeavesCompressedFormatsAlone)
{
    TempDir dir;
    writeFiles(dir, "", {{"story.txt", generatedText(20000, 7)},
                         {"noise.dat", randomBytes(5000, 8)},
                         {"picture.png", generatedText(20000, 9)},
                         {"music.MP3", generatedText(20000, 10)}});
    const std::string archive = dir.str() + "/arc.zla";
    CreateOptions options;
    options.base_directory = dir.str();
    ASSERT_EQ(createArchive(archive, {"story.txt", "noise.dat", "picture.png", "music.MP3"}, options), 0);

    const int story = codingOf(archive, ARCHIVE_TYPE_ZLA, "story.txt");
    EXPECT_TRUE(story == LZSS_COMPRESSION || story == NBZ_COMPRESSION);
    EXPECT_EQ(codingOf(archive, ARCHIVE_TYPE_ZLA, "noise.dat"), NO_COMPRESSION) << "noise does not shrink";
    EXPECT_EQ(codingOf(archive, ARCHIVE_TYPE_ZLA, "picture.png"), NO_COMPRESSION);
    EXPECT_EQ(codingOf(archive, ARCHIVE_TYPE_ZLA, "music.MP3"), NO_COMPRESSION);
    ArchiveFile file;
    ASSERT_TRUE(file.openArchive(archive, ARCHIVE_TYPE_ZLA));
    EXPECT_LT(file.entries()[0].length, 20000u / 3) << "the text is stored coded";
}

// A picture of small steps, as photographs and painted skies are, is coded smallest as SPB, and the
// players' SPB decoder gives the very BMP file back.
TEST(ArchiveCreate, AutoCodesAPictureOfSmallStepsAsSpb)
{
    std::mt19937 random(60);
    Bytes pixels(96 * 64 * 3);
    for (int channel = 0; channel < 3; ++channel) {
        int value = 128;
        for (std::size_t i = static_cast<std::size_t>(channel); i < pixels.size(); i += 3) {
            value = std::clamp(value + static_cast<int>(random() % 7) - 3, 0, 255);
            pixels[i] = static_cast<unsigned char>(value);
        }
    }
    const Bytes bmp = referenceBmp(96, 64, pixels);
    TempDir dir;
    dir.write("game/sky.bmp", toString(bmp));
    dir.write("game/odd.bmp", toString(bmp).substr(0, bmp.size() - 1));  // no whole picture: never SPB
    CreateOptions options;
    options.base_directory = dir.str() + "/game";
    ASSERT_EQ(createArchive(dir.str() + "/arc.zla", {"sky.bmp", "odd.bmp"}, options), 0);
    EXPECT_EQ(codingOf(dir.str() + "/arc.zla", ARCHIVE_TYPE_ZLA, "sky.bmp"), SPB_COMPRESSION);
    EXPECT_NE(codingOf(dir.str() + "/arc.zla", ARCHIVE_TYPE_ZLA, "odd.bmp"), SPB_COMPRESSION);
    ZlaReader player(dir.str() + "/");
    ASSERT_EQ(player.open(), 0);
    EXPECT_EQ(readResource(player, "SKY.BMP"), bmp);
    ASSERT_EQ(extractArchive(dir.str() + "/arc.zla", ARCHIVE_TYPE_ZLA, dir.str() + "/out", {}, false), 0);
    EXPECT_EQ(toBytes(dir.read("out/sky.bmp")), bmp);
    EXPECT_EQ(dir.read("out/odd.bmp"), dir.read("game/odd.bmp"));
}

// Files are named in UTF-8 on disk and in Shift_JIS in the scripts: the archive holds the name a
// script writes, and extract gives the file its UTF-8 name back.
TEST(ArchiveCreate, NamesAreStoredAsTheScriptsWriteThem)
{
    TempDir dir;
    const std::string utf8_name = "bg/\xe5\xa4\x9c.bmp";       // 夜
    const std::string script_name = "bg\\\x96\xe9.bmp";        // the same in Shift_JIS
    dir.write("game/" + utf8_name, "night");
    CreateOptions options;
    options.base_directory = dir.str() + "/game";
    ASSERT_EQ(createArchive(dir.str() + "/arc.zla", {"bg"}, options), 0);
    ZlaReader player(dir.str() + "/");
    ASSERT_EQ(player.open(), 0);
    EXPECT_EQ(toString(readResource(player, script_name)), "night");
    ASSERT_EQ(extractArchive(dir.str() + "/arc.zla", ARCHIVE_TYPE_ZLA, dir.str() + "/out", {}, false), 0);
    EXPECT_EQ(dir.read("out/" + utf8_name), "night");
}

TEST(ArchiveCreate, ASarArchiveRefusesCodingsItCannotRecord)
{
    TempDir dir;
    dir.write("a.txt", "text");
    CreateOptions options;
    options.archive_type = ARCHIVE_TYPE_SAR;
    options.coding = EntryCoding::Nbz;
    options.base_directory = dir.str();
    testing::internal::CaptureStderr();
    EXPECT_EQ(createArchive(dir.str() + "/arc.sar", {"a.txt"}, options), 1);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("use --format zla"), std::string::npos);
    EXPECT_FALSE(dir.exists("arc.sar"));
}

// Past an archive's limits a .zla set goes on in arc1.zla, arc2.zla …, which the players open in
// turn; a set that would need more files than the players open is not written at all.
TEST(ArchiveCreate, AZlaSetSpreadsOverNumberedArchivesThePlayersOpen)
{
    TempDir dir;
    std::map<std::string, Bytes> files;
    for (int i = 0; i < 5; ++i)
        files["f" + std::to_string(i) + ".dat"] = randomBytes(100 + i, 20 + i);
    writeFiles(dir, "in/", files);
    CreateOptions options;
    options.base_directory = dir.str() + "/in";
    options.limits.max_entries = 2;
    fs::create_directories(dir.path() / "game");
    ASSERT_EQ(createArchive(dir.str() + "/game/arc.zla", {"."}, options), 0);
    EXPECT_TRUE(dir.exists("game/arc1.zla"));
    EXPECT_TRUE(dir.exists("game/arc2.zla"));
    EXPECT_FALSE(dir.exists("game/arc3.zla"));

    ZlaReader player(dir.str() + "/game/");
    ASSERT_EQ(player.open(), 0);
    for (const auto& [name, data] : files)
        EXPECT_EQ(readResource(player, name), data) << name;

    options.limits.max_files = 2;
    options.force = true;
    testing::internal::CaptureStderr();
    EXPECT_EQ(createArchive(dir.str() + "/game/new.zla", {"."}, options), 1);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("do not fit"), std::string::npos);
    EXPECT_FALSE(dir.exists("game/new.zla"));
}

TEST(ArchiveCreate, AnExistingArchiveIsReplacedOnlyWithForce)
{
    TempDir dir;
    dir.write("a.txt", "first");
    CreateOptions options;
    options.base_directory = dir.str();
    const std::string archive = dir.str() + "/arc.zla";
    ASSERT_EQ(createArchive(archive, {"a.txt"}, options), 0);
    const std::string before = dir.read("arc.zla");
    dir.write("a.txt", "second, longer");
    testing::internal::CaptureStderr();
    EXPECT_EQ(createArchive(archive, {"a.txt"}, options), 1);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("give --force"), std::string::npos);
    EXPECT_EQ(dir.read("arc.zla"), before);

    // A forced, smaller set drops the numbered part a larger one left, which the players would read.
    dir.write("arc1.zla", before);
    options.force = true;
    testing::internal::CaptureStderr();
    ASSERT_EQ(createArchive(archive, {"a.txt"}, options), 0);
    testing::internal::GetCapturedStderr();
    EXPECT_NE(dir.read("arc.zla"), before);
    EXPECT_FALSE(dir.exists("arc1.zla"));
    for (const auto& entry : fs::directory_iterator(dir.path()))
        EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos) << "no temporary file is left";

    // Made again inside the directory it packs, the archive does not hold its earlier self.
    ASSERT_EQ(createArchive(archive, {"."}, options), 0);
    ArchiveFile made;
    ASSERT_TRUE(made.openArchive(archive, ARCHIVE_TYPE_ZLA));
    ASSERT_EQ(made.entries().size(), 1u);
    EXPECT_EQ(made.entries()[0].stored_name, "a.txt");
}

TEST(ArchiveExtract, EntryNamesThatWouldLeaveTheDirectoryAreRefused)
{
    struct Case {
        const char* name;
        const char* lands;  // "" when refused
    };
    const Case cases[] = {
        {"bg\\sky.bmp", "bg/sky.bmp"}, {"a/b\\c.txt", "a/b/c.txt"},  {".\\x.txt", "x.txt"},
        {"..\\evil.txt", ""},          {"bg\\..\\..\\evil.txt", ""}, {"\\abs.txt", ""},
        {"/abs.txt", ""},              {"C:\\evil.txt", ""},          {"c:evil.txt", ""},
        {"dir\\", ""},                 {"..", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(safeEntryPath(c.name), c.lands) << c.name;

    TempDir dir;
    std::vector<ArchiveEntry> entries;
    for (const Case& c : cases)
        entries.push_back({c.name, NO_COMPRESSION, toBytes(std::string("data of ") + c.name), 0});
    const std::string archive = dir.str() + "/bad.zla";
    ASSERT_TRUE(writeArchive(archive, ARCHIVE_TYPE_ZLA, entries));
    testing::internal::CaptureStderr();
    EXPECT_EQ(extractArchive(archive, ARCHIVE_TYPE_ZLA, dir.str() + "/out/in", {}, false), 1);
    const std::string messages = testing::internal::GetCapturedStderr();
    EXPECT_NE(messages.find("refused entry ..\\evil.txt: its name would leave"), std::string::npos) << messages;

    std::vector<std::string> written;
    for (const auto& entry : fs::recursive_directory_iterator(dir.path()))
        if (entry.is_regular_file())
            written.push_back(fs::relative(entry.path(), dir.path()).string());
    std::sort(written.begin(), written.end());
    EXPECT_EQ(written, (std::vector<std::string>{"bad.zla", "out/in/a/b/c.txt", "out/in/bg/sky.bmp", "out/in/x.txt"}));
}

// A link inside the output directory does not carry an entry out of it.
TEST(ArchiveExtract, AnEntryIsNotWrittenThroughALink)
{
    TempDir dir;
    fs::create_directories(dir.path() / "out");
    fs::create_directories(dir.path() / "elsewhere");
    fs::create_directory_symlink(dir.path() / "elsewhere", dir.path() / "out" / "bg");
    const std::string archive = dir.str() + "/arc.zla";
    ASSERT_TRUE(writeArchive(archive, ARCHIVE_TYPE_ZLA, {{"bg\\sky.bmp", NO_COMPRESSION, toBytes("sky"), 0}}));
    testing::internal::CaptureStderr();
    EXPECT_EQ(extractArchive(archive, ARCHIVE_TYPE_ZLA, dir.str() + "/out", {}, false), 1);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("a link or a file stands"), std::string::npos);
    EXPECT_FALSE(dir.exists("elsewhere/sky.bmp"));
}

TEST(ArchiveExtract, NamedEntriesOnlyAndAMissingNameIsReported)
{
    TempDir dir;
    const std::string archive = dir.str() + "/arc.sar";
    ASSERT_TRUE(writeArchive(archive, ARCHIVE_TYPE_SAR,
                             {{"bg\\a.bmp", NO_COMPRESSION, toBytes("a"), 0}, {"bg\\b.bmp", NO_COMPRESSION, toBytes("b"), 0}}));
    testing::internal::CaptureStderr();
    EXPECT_EQ(extractArchive(archive, ARCHIVE_TYPE_SAR, dir.str() + "/out", {"BG/B.BMP", "c.bmp"}, false), 1);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("holds no entry c.bmp"), std::string::npos);
    EXPECT_EQ(dir.read("out/bg/b.bmp"), "b");
    EXPECT_FALSE(dir.exists("out/bg/a.bmp"));
}

namespace {

struct Damage {
    const char* what;
    // Changes the bytes of a good two-entry archive (records "A.TXT", plain, and "B.TXT", NBZ).
    void (*spoil)(std::string& archive);
    const char* message;  // what the one message says after "damaged archive: "
    bool in_header;       // list sees it too
};

void setBigEndian(std::string& bytes, std::size_t at, unsigned value, int width)
{
    for (int i = 0; i < width; ++i)
        bytes[at + i] = static_cast<char>(value >> (8 * (width - 1 - i)));
}

// Offsets in the .zla header of entries "A.TXT" and "B.TXT": 6 + (6 + 13) per record.
constexpr std::size_t SECOND_RECORD = 6 + 19;
constexpr std::size_t SECOND_LENGTH = SECOND_RECORD + 6 + 1 + 4;

const Damage damages[] = {
    {"truncated inside the header", [](std::string& a) { a.resize(SECOND_RECORD + 3); },
     "entry 1 at offset 0x19: the header ends inside its record", true},
    {"cut before the header's start", [](std::string& a) { a.resize(4); },
     "entry 0 at offset 0x0: the header is shorter than its 6-byte start", true},
    {"more entries counted than recorded", [](std::string& a) { setBigEndian(a, 0, 3, 2); },
     "entry 2 at offset 0x2c: its record lies past the start of the data", true},
    {"a length past the end", [](std::string& a) { setBigEndian(a, SECOND_LENGTH, 100000, 4); },
     "entry 1 at offset 0x31: its data runs past the end of the file", true},
    {"a coded stream spoilt at its end", [](std::string& a) { std::fill(a.end() - 20, a.end(), '\0'); },
     "entry 1 (B.TXT) at offset 0x31: its data ends after", false},
};

}  // namespace

TEST(ArchiveExtract, ADamagedArchiveNamesEntryAndOffsetAndLeavesNoOutput)
{
    TempDir dir;
    const Bytes text = generatedText(5000, 30);
    ASSERT_TRUE(writeArchive(dir.str() + "/good.zla", ARCHIVE_TYPE_ZLA,
                             {{"A.TXT", NO_COMPRESSION, toBytes("plain"), 0}, {"B.TXT", NBZ_COMPRESSION, text, 0}}));
    const std::string good = dir.read("good.zla");
    for (const Damage& damage : damages) {
        std::string spoilt = good;
        damage.spoil(spoilt);
        dir.write("bad.zla", spoilt);
        fs::remove_all(dir.path() / "out");
        testing::internal::CaptureStderr();
        EXPECT_EQ(extractArchive(dir.str() + "/bad.zla", ARCHIVE_TYPE_ZLA, dir.str() + "/out", {}, false), 1)
            << damage.what;
        const std::string message = testing::internal::GetCapturedStderr();
        EXPECT_NE(message.find("damaged archive: " + std::string(damage.message)), std::string::npos)
            << damage.what << ": " << message;
        EXPECT_EQ(std::count(message.begin(), message.end(), '\n'), 1) << damage.what << ": one message";
        EXPECT_FALSE(dir.exists("out")) << damage.what;
        testing::internal::CaptureStderr();
        testing::internal::CaptureStdout();
        EXPECT_EQ(listArchive(dir.str() + "/bad.zla", ARCHIVE_TYPE_ZLA), damage.in_header ? 1 : 0) << damage.what;
        testing::internal::GetCapturedStdout();
        testing::internal::GetCapturedStderr();
    }
}

namespace {

ProgramRun runArchiveTool(const std::vector<std::string>& args, const std::string& directory)
{
    auto quote = [](const std::string& text) {
        std::string quoted = "'";
        for (char c : text)
            quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
        return quoted + "'";
    };
    std::string command = "cd " + quote(directory) + " && " + quote(std::string(TOVRANE_BUILD_DIR) + "/tovrane-archive");
    for (const std::string& arg : args)
        command += " " + quote(arg);
    ProgramRun run;
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (!pipe)
        return run;
    char block[4096];
    while (std::size_t got = std::fread(block, 1, sizeof(block), pipe))
        run.output.append(block, got);
    const int status = pclose(pipe);
    run.exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

}  // namespace

// The program itself: its usage errors and a create, list and extract from the command line.
TEST(ArchiveProgram, CreatesListsAndExtractsFromTheCommandLine)
{
    TempDir dir;
    dir.write("game/bg/sky.bmp", toString(referenceBmp(8, 8, generatedPicture(8, 8, 40))));
    ProgramRun run = runArchiveTool({"create", "arc.zla", "--compress", "lzss", "-C", "game", "bg"}, dir.str());
    ASSERT_EQ(run.exit_status, 0) << run.output;
    run = runArchiveTool({"list", "arc.zla"}, dir.str());
    ASSERT_EQ(run.exit_status, 0) << run.output;
    EXPECT_NE(run.output.find("LZSS   bg\\sky.bmp"), std::string::npos) << run.output;
    run = runArchiveTool({"extract", "arc.zla", "out"}, dir.str());
    ASSERT_EQ(run.exit_status, 0) << run.output;
    EXPECT_EQ(dir.read("out/bg/sky.bmp"), dir.read("game/bg/sky.bmp"));

    for (const std::vector<std::string>& wrong : std::vector<std::vector<std::string>>{
             {"frobnicate"}, {"create", "arc.zla"}, {"list", "arc.zla", "--compress"}, {"list", "arc.zla", "--frob"}, {"create", "x.zla", "--format", "rar", "game"}}) {
        run = runArchiveTool(wrong, dir.str());
        EXPECT_EQ(run.exit_status, 2) << wrong[0] << ": " << run.output;
        EXPECT_NE(run.output.find("tovrane-archive: "), std::string::npos) << run.output;
    }
}
