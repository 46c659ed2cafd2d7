// Atomic replacement of persistent files: complete new contents or the old file untouched.
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/AtomicFile.h"
#include "support/TestSupport.h"

namespace {

int entriesIn(const TempDir& dir)
{
    int count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir.path()))
        ++count;
    return count;
}

}  // namespace

TEST(AtomicFile, ReplacesContentsAndLeavesNoTemporary)
{
    TempDir dir;
    dir.write("data.sav", std::string(1000, 'x'));
    const std::string bytes("ab\0cd", 5);
    std::string path = (dir.path() / "data.sav").string();

    EXPECT_EQ(writeFileAtomically(path, bytes.data(), bytes.size()), AtomicWriteResult::Written);
    EXPECT_EQ(dir.read("data.sav"), bytes);
    EXPECT_EQ(entriesIn(dir), 1);

    EXPECT_EQ(writeFileAtomically(path, nullptr, 0), AtomicWriteResult::Written);
    EXPECT_EQ(dir.read("data.sav"), "");
}

TEST(AtomicFile, MissingDirectoryCannotBeOpened)
{
    TempDir dir;
    std::string path = (dir.path() / "no" / "data.sav").string();
    errno = 0;
    EXPECT_EQ(writeFileAtomically(path, "a", 1), AtomicWriteResult::CannotOpen);
    EXPECT_EQ(errno, ENOENT) << "the caller reports why";
}

TEST(AtomicFile, FailedRenameKeepsTheOldFileAndRemovesTheTemporary)
{
    TempDir dir;
    dir.write("target/keep", "old");  // a non-empty directory cannot be replaced by a file
    std::string path = (dir.path() / "target").string();
    errno = 0;
    EXPECT_EQ(writeFileAtomically(path, "new", 3), AtomicWriteResult::ShortWrite);
    EXPECT_EQ(errno, EISDIR) << "the rename's reason, not the clean-up's";
    EXPECT_EQ(dir.read("target/keep"), "old");
    EXPECT_EQ(entriesIn(dir), 1);
}

// A file-size limit makes write() fail part-way, as a full disk does.
TEST(AtomicFile, WriteFailingPartWayKeepsTheOldFile)
{
    TempDir dir;
    const std::string old_contents(100, 'o');
    dir.write("data.sav", old_contents);
    std::string path = (dir.path() / "data.sav").string();

    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        signal(SIGXFSZ, SIG_IGN);
        rlimit limit{4096, 4096};
        setrlimit(RLIMIT_FSIZE, &limit);
        std::string big(100000, 'n');
        const bool short_write = writeFileAtomically(path, big.data(), big.size()) == AtomicWriteResult::ShortWrite;
        _exit(short_write && errno == EFBIG ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the short write must be reported, with the size limit as its reason";
    EXPECT_EQ(dir.read("data.sav"), old_contents);
    EXPECT_EQ(entriesIn(dir), 1);
}

namespace {

// The id of a process that has ended and been reaped, so no process of that id runs now.
pid_t endedProcess()
{
    pid_t child = fork();
    if (child == 0)
        _exit(0);
    waitpid(child, nullptr, 0);
    return child;
}

}  // namespace

TEST(AtomicFile, StaleTemporariesOfEndedProcessesAreRemovedAndNothingElse)
{
    TempDir dir;
    const std::string dead = std::to_string(endedProcess());
    const std::string alive = std::to_string(getppid());  // runs for as long as this test does
    const std::vector<std::string> removed = {"gloval.sav.tmp" + dead + "-0", "save1.dat.tmp" + dead + "-12"};
    const std::vector<std::string> kept = {
        "envdata.tmp" + alive + "-0",      // its writer still runs
        "save2.dat",                       // not a temporary file
        "notes.tmp",                       // no process id
        "a.tmp" + dead + "-",              // no attempt number
        "a.tmp" + dead + "-x1",            // not our pattern
        "a.tmpx" + dead + "-1",            // not our pattern
        ".tmp" + dead + "-0",              // no name before the mark
        "save3.dat.tmp" + dead + "-0.bak", // another program's name
    };
    for (const std::string& name : removed)
        dir.write(name, "half");
    for (const std::string& name : kept)
        dir.write(name, "keep");
    std::filesystem::create_directory(dir.path() / ("folder.tmp" + dead + "-0"));  // only files go

    EXPECT_EQ(removeStaleTemporaries(dir.str()), static_cast<int>(removed.size()));
    for (const std::string& name : removed)
        EXPECT_FALSE(dir.exists(name)) << name;
    for (const std::string& name : kept)
        EXPECT_EQ(dir.read(name), "keep") << name;
    EXPECT_TRUE(dir.exists("folder.tmp" + dead + "-0"));
    EXPECT_EQ(removeStaleTemporaries((dir.path() / "missing").string()), 0);
}

TEST(AtomicFile, FailureReportNamesTheSystemsReason)
{
    testing::internal::CaptureStdout();
    reportWriteFailure("can't write envdata", ENOSPC);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "can't write envdata: No space left on device\n");
}
