// Where saves go: the per-user directory's name, its creation, and the real program keeping every
// persistent file there when the game directory is read-only, in --save-dir, or on a full disk.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <pwd.h>
#include <regex>
#include <sstream>
#include <sys/wait.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/SaveDirectory.h"
#include "support/Process.h"
#include "support/TestSupport.h"

namespace fs = std::filesystem;

TEST(SaveDirectory, TheDataHomeIsAnAbsolutePlaceOrNone)
{
    struct Case {
        const char* xdg_data_home;
        const char* home;
        const char* passwd_home;
        std::optional<std::string> expected;
    };
    const Case cases[] = {
        {"/data/", "/home/player", "/home/pw", "/data"},
        {"/data", nullptr, nullptr, "/data"},
        {nullptr, "/home/player/", "/home/pw", "/home/player/.local/share"},
        {"", "/home/player", "/home/pw", "/home/player/.local/share"},
        // A relative value is invalid and ignored, never taken from the current directory.
        {"data", "/home/player", "/home/pw", "/home/player/.local/share"},
        {"./data", nullptr, "/home/pw", "/home/pw/.local/share"},
        // Without HOME the password database tells the home directory.
        {nullptr, nullptr, "/home/pw", "/home/pw/.local/share"},
        {nullptr, "", "/home/pw", "/home/pw/.local/share"},
        {nullptr, "relative", "/home/pw", "/home/pw/.local/share"},
        // No home anywhere: no place, rather than the root of the file system.
        {nullptr, nullptr, nullptr, std::nullopt},
        {nullptr, "", "", std::nullopt},
        {nullptr, "/", "/", std::nullopt},
        {"rel", "rel", "rel", std::nullopt},
    };
    for (const Case& c : cases) {
        const std::string label = std::string("XDG_DATA_HOME=") + (c.xdg_data_home ? c.xdg_data_home : "(unset)") +
                                  " HOME=" + (c.home ? c.home : "(unset)") +
                                  " passwd=" + (c.passwd_home ? c.passwd_home : "(none)");
        EXPECT_EQ(dataHomeFrom(c.xdg_data_home, c.home, c.passwd_home), c.expected) << label;
    }
}

TEST(SaveDirectory, PerUserDirectoryFollowsXdgDataHomeOrHome)
{
    ScopedEnv home("HOME", "/home/player");
    {
        ScopedEnv xdg("XDG_DATA_HOME", "/data/");
        EXPECT_EQ(perUserSaveDirectory("/games/story").value().rfind("/data/tovrane/story-", 0), 0u);
    }
    for (const char* unset : {static_cast<const char*>(nullptr), "", "relative/data"}) {
        ScopedEnv xdg("XDG_DATA_HOME", unset);
        EXPECT_EQ(perUserSaveDirectory("/games/story").value().rfind("/home/player/.local/share/tovrane/story-", 0),
                  0u);
    }
    // Without HOME this process's own home directory from the password database.
    ScopedEnv no_home("HOME", nullptr);
    ScopedEnv no_xdg("XDG_DATA_HOME", nullptr);
    const passwd* entry = getpwuid(getuid());
    if (entry && entry->pw_dir && entry->pw_dir[0] == '/' && std::string(entry->pw_dir) != "/")
        EXPECT_EQ(perUserSaveDirectory("/games/story").value().rfind(std::string(entry->pw_dir) + "/.local/share/", 0),
                  0u);
}

TEST(SaveDirectory, TheNameTellsApartGamesInFoldersOfTheSameName)
{
    ScopedEnv xdg("XDG_DATA_HOME", "/data");
    const std::string first = perUserSaveDirectory("/media/cdrom/game").value();
    const std::string second = perUserSaveDirectory("/usr/share/games/game").value();
    EXPECT_NE(first, second);
    EXPECT_EQ(first, perUserSaveDirectory("/media/cdrom/game")) << "the same game finds its saves again";
    // The last component, a dash and eight hexadecimal digits.
    EXPECT_TRUE(std::regex_match(first, std::regex("/data/tovrane/game-[0-9a-f]{8}"))) << first;
}

TEST(SaveDirectory, AbsolutePathResolvesRelativeNamesAndMissingOnes)
{
    TempDir dir;
    fs::create_directory(dir.path() / "real");
    fs::create_directory_symlink(dir.path() / "real", dir.path() / "link");
    // The temporary directory may itself be reached through a symbolic link, so the expected paths
    // start from its resolved form.
    const std::string base = fs::canonical(dir.path()).string();
    const fs::path old_cwd = fs::current_path();
    // The current directory belongs to the whole process. The checks up to its restoration are
    // EXPECTs, because an ASSERT that returned early would leave later tests running in here.
    fs::current_path(dir.path());
    EXPECT_EQ(absolutePath(""), base);
    EXPECT_EQ(absolutePath("link/"), base + "/real");
    // Neither component exists, so they are appended as they stand to the resolved current
    // directory.
    EXPECT_EQ(absolutePath("missing/x"), base + "/missing/x");
    fs::current_path(old_cwd);
}

TEST(SaveDirectory, MakeDirectoriesCreatesTheMissingParentsAndReportsWhatStopsIt)
{
    TempDir dir;
    EXPECT_EQ(makeDirectories(dir.str() + "/a/b/c"), 0);
    EXPECT_TRUE(fs::is_directory(dir.path() / "a/b/c"));
    EXPECT_EQ(makeDirectories(dir.str() + "/a/b/c"), 0) << "an existing directory is fine";
    dir.write("file", "x");
    // The result is 0 or an errno value. A plain mkdir on an existing file reports EEXIST, so
    // ENOTDIR here means that the function tells a file from a directory.
    EXPECT_EQ(makeDirectories(dir.str() + "/file"), ENOTDIR);
    EXPECT_EQ(makeDirectories(dir.str() + "/file/below"), ENOTDIR);
}

// ---- The real program ----------------------------------------------------------------------------

namespace {

// First run: sets the global %200 to 5, saves slot 1, adds 10. A run that finds both files again
// adds 1, loads slot 1 (which goes on after the save and adds 10 again): 26. A run that misses the
// global variables starts over at 15; one that misses the save file ends at 16.
const std::string two_run_script =
    "*define\nglobalon\nlabellog\nfilelog\nkidokuskip\ngame\n*start\n"
    "if %200 == 0 goto *first\nadd %200,1\nloadgame 1\nend\n"
    "*first\nmov %200,5\nmov %1,7\nsavegame 1\nadd %200,10\nend\n";

// Reads the first four bytes as a little-endian 32-bit number, which is where these scripts' %200
// is expected. The bytes 0F 00 00 00 give 15; content shorter than four bytes gives -1.
int firstGlobal(const std::string& gloval)
{
    if (gloval.size() < 4)
        return -1;
    uint32_t value = 0;
    // Goes from the highest byte down, so that each shift makes room for the next lower one.
    for (int i = 3; i >= 0; --i)
        value = (value << 8) | static_cast<unsigned char>(gloval[static_cast<size_t>(i)]);
    return static_cast<int>(value);
}

// Root may write anywhere: a read-only game directory only shows as one to another user.
std::optional<ChildProcess::User> unprivilegedUser()
{
    // No user means that the child keeps the identity of the test, which is already unprivileged.
    if (geteuid() != 0)
        return std::nullopt;
    // getpwnam returns a pointer to storage it may reuse, so the two ids are copied out at once.
    const passwd* nobody = getpwnam("nobody");
    if (!nobody)
        return ChildProcess::User{65534, 65534};
    return ChildProcess::User{nobody->pw_uid, nobody->pw_gid};
}

// Does nothing without a user. One is set only when the test runs as root, which is also what
// chown to another owner needs.
void giveTo(const fs::path& path, const std::optional<ChildProcess::User>& user)
{
    if (user)
        ASSERT_EQ(chown(path.c_str(), user->uid, user->gid), 0);
}

// The lines reporting a failed write or a file that could not be opened.
std::vector<std::string> failureLines(const std::string& output)
{
    std::vector<std::string> lines;
    std::istringstream in(output);
    // Only lines that begin with "can't " count. A message such as " *** can't find file [f.bmp]
    // ***" starts differently and is not collected.
    for (std::string line; std::getline(in, line);)
        if (line.rfind("can't ", 0) == 0)
            lines.push_back(line);
    return lines;
}

// The scripts checked against this list switch on globalon, labellog, filelog and kidokuskip and
// save slot 1; keep those commands when changing them.
const std::vector<std::string> kept_files = {"gloval.sav", "Kavollog.dat", "Kavoflog.dat",
                                             "kidoku.dat", "envdata",      "save1.dat"};

}  // namespace

TEST(SaveDirectory, AReadOnlyGameSavesInThePerUserDirectoryAndFindsEverythingThereAgain)
{
    const std::optional<ChildProcess::User> user = unprivilegedUser();
    TempDir game;
    TempDir data;
    game.write("0.txt", two_run_script);
    fs::create_directory(game.path() / "sav");
    using fs::perms;
    fs::permissions(game.path(), perms::owner_read | perms::owner_exec | perms::group_read | perms::group_exec |
                                     perms::others_read | perms::others_exec);
    giveTo(data.path(), user);

    const std::vector<std::string> args = {"-r", game.str(), "-f", encodingFontPath()};
    const std::vector<std::string> env = {"XDG_DATA_HOME=" + data.str()};
    ProgramRun first = runProgramWith(args, game.str(), env, user);
    ASSERT_EQ(first.exit_status, 0) << first.output;

    ScopedEnv xdg("XDG_DATA_HOME", data.str().c_str());
    const fs::path saves = perUserSaveDirectory(absolutePath(game.str())).value();
    const std::string line = "The game directory " + absolutePath(game.str()) + " is not writable; saves go to " +
                             saves.string() + "\n";
    EXPECT_NE(first.output.find(line), std::string::npos) << first.output;
    EXPECT_EQ(failureLines(first.output), std::vector<std::string>{}) << first.output;
    for (const std::string& name : kept_files)
        EXPECT_TRUE(fs::exists(saves / name)) << name << " in " << saves;
    EXPECT_TRUE(fs::exists(saves / "sav" / "save1.dat"));
    EXPECT_EQ(firstGlobal(readFile(saves / "gloval.sav")), 15);
    EXPECT_FALSE(fs::exists(game.path() / "gloval.sav"));

    ProgramRun second = runProgramWith(args, game.str(), env, user);
    ASSERT_EQ(second.exit_status, 0) << second.output;
    EXPECT_NE(second.output.find("Save file version is"), std::string::npos) << second.output;
    EXPECT_EQ(firstGlobal(readFile(saves / "gloval.sav")), 26) << "the global variables and the save were found";
}

TEST(SaveDirectory, SaveDirOptionMovesEveryFileTheGameKeeps)
{
    TempDir game;
    TempDir elsewhere;
    fs::create_directory(game.path() / "sav");
    // The screenshot goes with the saves too.
    const std::string script = "*define\nglobalon\nlabellog\nfilelog\nkidokuskip\ngame\n*start\n"
                               "mov %200,3\nsavegame 1\ngetscreenshot 32,24\nsavescreenshot \"shots\\s.bmp\"\nend\n";
    game.write("0.txt", script);
    fs::create_directory(game.path() / "shots");
    // The game's own subdirectories come along when a file is kept there.
    const std::string saves = elsewhere.str() + "/new/saves";

    // The game directory is writable here, so it is the option alone that moves the files. Neither
    // "new" nor "saves" exists yet, so the parents have to be created as well.
    ProgramRun run = runProgramWith({"-r", game.str(), "-f", encodingFontPath(), "--save-dir", saves}, game.str(), {});
    ASSERT_EQ(run.exit_status, 0) << run.output;
    EXPECT_EQ(failureLines(run.output), std::vector<std::string>{}) << run.output;
    for (const std::string& name : kept_files) {
        EXPECT_TRUE(fs::exists(saves + "/" + name)) << name;
        EXPECT_FALSE(game.exists(name)) << name;
    }
    EXPECT_TRUE(fs::exists(saves + "/sav/save1.dat")) << "the game has a sav directory, so the save directory gets one";
    EXPECT_TRUE(fs::exists(saves + "/shots/s.bmp"));
    EXPECT_FALSE(game.exists("shots/s.bmp"));
    EXPECT_FALSE(game.exists("sav/save1.dat"));
    EXPECT_EQ(firstGlobal(readFile(saves + "/gloval.sav")), 3);
}

TEST(SaveDirectory, SaveDirIsCreatedAndReadAtTheNextStart)
{
    TempDir game;
    TempDir elsewhere;
    game.write("0.txt", two_run_script);
    const std::string saves = elsewhere.str() + "/a/b";
    const std::vector<std::string> args = {"-r", game.str(), "-f", encodingFontPath(), "--save-dir", saves};
    // The first run has to create both missing levels of the save directory; the second gets the
    // same arguments and finds them in place.
    ASSERT_EQ(runProgramWith(args, game.str(), {}).exit_status, 0);
    ProgramRun second = runProgramWith(args, game.str(), {});
    ASSERT_EQ(second.exit_status, 0) << second.output;
    // 26 needs both files from the first run: the global variables to take the second branch, and
    // slot 1 to add the last 10.
    EXPECT_EQ(firstGlobal(readFile(saves + "/gloval.sav")), 26) << second.output;
    EXPECT_FALSE(game.exists("gloval.sav"));
}

// An empty name would be the root of the file system: the program refuses it before anything runs.
TEST(SaveDirectory, AnEmptySaveDirIsAUsageError)
{
    TempDir game;
    game.write("0.txt", two_run_script);
    ProgramRun run = runProgramWith({"-r", game.str(), "-f", encodingFontPath(), "--save-dir", ""}, game.str(), {});
    EXPECT_NE(run.exit_status, 0) << run.output;
    EXPECT_NE(run.output.find("--save-dir needs the name of a directory"), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("Display:"), std::string::npos) << "the game must not start: " << run.output;
    EXPECT_FALSE(game.exists("gloval.sav"));
}

namespace {

// A small file system of its own, so a save can run out of room; unmounted when the test ends.
class SmallDisk {
public:
    explicit SmallDisk(const std::string& size) : dir_()
    {
        // A refused mount is not a failure here: it is remembered, and the test skips itself.
        mounted_ = mount("tmpfs", dir_.str().c_str(), "tmpfs", 0, ("size=" + size).c_str()) == 0;
    }
    // The destructor body runs before the members are destroyed, so the file system is unmounted
    // before dir_ goes away.
    ~SmallDisk()
    {
        if (mounted_)
            umount(dir_.str().c_str());
    }
    // Must be checked before fill(): without the mount, dir_ is an ordinary directory and fill()
    // would use up the disk that holds it.
    bool mounted() const { return mounted_; }
    std::string str() const { return dir_.str(); }

    // Writes one file that takes every block that is left.
    void fill() const
    {
        FILE* file = fopen((dir_.str() + "/filler").c_str(), "wb");
        if (!file)
            return;
        std::string block(4096, 'f');
        // Flushing after each block makes a full disk show at once; otherwise stdio could accept
        // data into its buffer and report success.
        while (fwrite(block.data(), 1, block.size(), file) == block.size() && fflush(file) == 0) {
        }
        // What is left after the last full block.
        while (fputc('f', file) != EOF && fflush(file) == 0) {
        }
        fclose(file);
    }

private:
    TempDir dir_;
    bool mounted_ = false;
};

}  // namespace

TEST(SaveDirectory, AFullDiskKeepsTheOldSaveAndTheGameGoesOn)
{
    SmallDisk disk("1m");
    if (!disk.mounted())
        GTEST_SKIP() << "mounting a small tmpfs needs root (CAP_SYS_ADMIN); the full-disk case cannot be made";
    TempDir game;
    const std::vector<std::string> args = {"-r", game.str(), "-f", encodingFontPath(), "--save-dir", disk.str()};
    // The first run leaves a save and global variables with %200 at 1, while the disk still has
    // room.
    game.write("0.txt", "*define\nglobalon\ngame\n*start\nmov %200,1\nsavegame 1\nend\n");
    ASSERT_EQ(runProgramWith(args, game.str(), {}).exit_status, 0);
    const std::string old_save = readFile(disk.str() + "/save1.dat");
    const std::string old_global = readFile(disk.str() + "/gloval.sav");
    // With an empty old save, the comparison after the failed write would prove nothing.
    ASSERT_FALSE(old_save.empty());

    // Only now, as the first run needed room for the files that must survive.
    disk.fill();
    // A marker after the failed save: the image is missing, and its message shows the script went on.
    game.write("0.txt", "*define\nglobalon\ngame\n*start\nmov %200,2\nmov %1,9\nsavegame 1\n"
                        "bg \"after-the-save.bmp\",1\nend\n");
    ProgramRun run = runProgramWith(args, game.str(), {});
    EXPECT_EQ(run.exit_status, 0) << "no exit in the middle of play, nor at the end:\n" << run.output;
    const size_t failure = run.output.find("can't open save file save1.dat for writing: No space left on device\n");
    EXPECT_NE(failure, std::string::npos) << run.output;
    EXPECT_GT(run.output.find("after-the-save.bmp"), failure) << run.output;
    EXPECT_NE(run.output.find("can't open gloval.sav for writing: No space left on device\n"), std::string::npos);
    // The second script sets %200 to 2 and %1 to 9 before saving, so a file that was overwritten
    // or cut short would differ from the old bytes.
    EXPECT_EQ(readFile(disk.str() + "/save1.dat"), old_save);
    EXPECT_EQ(readFile(disk.str() + "/gloval.sav"), old_global);
    // A write that fails must also remove its temporary file, whose name contains ".tmp".
    for (const auto& entry : fs::directory_iterator(disk.str()))
        EXPECT_EQ(entry.path().string().find(".tmp"), std::string::npos) << "left behind: " << entry.path();
}

TEST(SaveDirectory, TheProgramRemovesStaleTemporariesAtStartAndKeepsOthers)
{
    TempDir game;
    game.write("0.txt", "*define\ngame\n*start\nend\n");
    // A child that ends at once supplies a process id that belonged to a real process. It leaves
    // through _exit so that it does not run the test program's exit handlers or flush its copied
    // output buffers.
    pid_t ended = fork();
    if (ended == 0)
        _exit(0);
    // Until it is waited for, an ended child still occupies its process id and could pass for a
    // running one.
    waitpid(ended, nullptr, 0);
    // A temporary's name is the file's name, ".tmp", the writer's process id, a dash and a number,
    // for example save1.dat.tmp1234-0. The id is what tells a leftover from a file still in use.
    const std::string stale = "save1.dat.tmp" + std::to_string(ended) + "-0";
    // Carries the id of this test, which is alive for as long as the program runs, so the file
    // counts as being written and must stay.
    const std::string running = "save2.dat.tmp" + std::to_string(getpid()) + "-0";
    game.write(stale, "half");
    game.write("sav/" + stale, "half");
    game.write(running, "being written");
    // Without an id and number after ".tmp" the name does not have the program's form, so the file
    // must be left alone.
    game.write("save1.dat.tmp", "someone else's");

    ProgramRun run = runProgramWith({"-r", game.str(), "-f", encodingFontPath()}, game.str(), {});
    ASSERT_EQ(run.exit_status, 0) << run.output;
    EXPECT_FALSE(game.exists(stale));
    EXPECT_FALSE(game.exists("sav/" + stale));
    EXPECT_EQ(game.read(running), "being written");
    EXPECT_EQ(game.read("save1.dat.tmp"), "someone else's");
}
