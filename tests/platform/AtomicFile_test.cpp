// Atomic replacement of persistent files: complete new contents or the old file untouched.
#include <gtest/gtest.h>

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
    EXPECT_EQ(writeFileAtomically(path, "a", 1), AtomicWriteResult::CannotOpen);
}

TEST(AtomicFile, FailedRenameKeepsTheOldFileAndRemovesTheTemporary)
{
    TempDir dir;
    dir.write("target/keep", "old");  // a non-empty directory cannot be replaced by a file
    std::string path = (dir.path() / "target").string();
    EXPECT_EQ(writeFileAtomically(path, "new", 3), AtomicWriteResult::ShortWrite);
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
        _exit(static_cast<int>(writeFileAtomically(path, big.data(), big.size())) == -2 ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the short write must be reported";
    EXPECT_EQ(dir.read("data.sav"), old_contents);
    EXPECT_EQ(entriesIn(dir), 1);
}
