// A large lone script file read through a mapping: the same script as the block reader gives, line
// ends normalised in place, and whole and unchanged when the file is rewritten or cut while the
// game runs; a file that another program holds open for writing is read the ordinary way.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "script/ScriptHandler.h"
#include "script/ScriptTestSupport.h"
#include "support/TestSupport.h"

namespace {

// Lines with labels, two megabytes of them: well above the size from which a file is mapped.
std::string largeScript(const std::string& line_end)
{
    std::string text = "*define" + line_end + "game" + line_end;
    for (int label = 0; text.size() < (size_t{2} << 20); ++label)
        text += "*label" + std::to_string(label) + line_end + "mov %1," + std::to_string(label) + line_end;
    return text;
}

// A child process that opens the file for writing (which waits until the lease is given up),
// writes `replacement` over it from the start, cutting it there, and exits.
void rewriteFromAnotherProcess(const std::string& path, const std::string& replacement)
{
    fflush(stdout);
    const pid_t pid = fork();
    if (pid == 0) {
        const int fd = open(path.c_str(), O_WRONLY | O_TRUNC);
        const bool written = fd >= 0 && write(fd, replacement.data(), replacement.size()) ==
                                            static_cast<ssize_t>(replacement.size());
        _exit(written ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

struct Loaded {
    TempDir dir;
    ScriptHandler script;
    explicit Loaded(const std::string& file)
    {
        dir.write("0.txt", file);
        EXPECT_EQ(script.readScript(dir.str() + "/"), 0);
    }
    std::string path() const { return (dir.path() / "0.txt").string(); }
};

}  // namespace

TEST(MappedScript, GivesTheScriptOfTheBlockReaderForEveryKindOfLineEnd)
{
    const std::string unix_lines = largeScript("\n");
    const std::string cases[] = {
        unix_lines,                                  // nothing to change: no page is copied
        largeScript("\r\n"),                         // changed from the first line on
        unix_lines + "end\r\n*tail\r",               // changed at the very end, a line end owed
        unix_lines.substr(0, 1 << 20) + "\r\r" + unix_lines.substr(1 << 20) + "no last line end",
    };
    for (const std::string& file : cases) {
        SCOPED_TRACE(testing::Message() << file.size() << " bytes");
        Loaded mapped(file);
        ScriptHandler read;
        loadText(read, file);
        EXPECT_TRUE(mapped.script.script_buffer.isMapped());
        ASSERT_EQ(scriptText(mapped.script), scriptText(read));
        EXPECT_EQ(mapped.script.script_buffer[static_cast<size_t>(mapped.script.script_buffer_length)], '\0');
        ASSERT_EQ(mapped.script.num_of_labels, read.num_of_labels);
        EXPECT_EQ(mapped.script.labelAt(mapped.script.num_of_labels - 1).name,
                  read.labelAt(read.num_of_labels - 1).name);
        EXPECT_EQ(mapped.script.labelAt(mapped.script.num_of_labels).start_line,
                  read.labelAt(read.num_of_labels).start_line);
    }
}

TEST(MappedScript, StaysWholeWhenTheFileIsRewrittenOrCutWhileTheGameRuns)
{
    const std::string file = largeScript("\n");
    for (const std::string& replacement : {std::string("*define\ngame\n*start\nend\n"), std::string()}) {
        SCOPED_TRACE(replacement.empty() ? "cut to nothing" : "rewritten shorter");
        Loaded loaded(file);
        ASSERT_TRUE(loaded.script.script_buffer.isMapped());
        const std::string before = scriptText(loaded.script);
        rewriteFromAnotherProcess(loaded.path(), replacement);
        EXPECT_EQ(loaded.dir.read("0.txt"), replacement);
        // Every byte is read again: a page still taken from the cut file would end the process.
        EXPECT_EQ(scriptText(loaded.script), before);
        EXPECT_EQ(loaded.script.labelAt(2).name, "label1");
    }
}

TEST(MappedScript, AFileOpenForWritingElsewhereIsReadTheOrdinaryWay)
{
    TempDir dir;
    const std::string file = largeScript("\r\n");
    const std::string path = dir.write("0.txt", file).string();
    const int writer = open(path.c_str(), O_WRONLY);
    ASSERT_GE(writer, 0);
    ScriptHandler script;
    ASSERT_EQ(script.readScript(dir.str() + "/"), 0);
    close(writer);
    EXPECT_FALSE(script.script_buffer.isMapped());
    ScriptHandler read;
    loadText(read, file);
    EXPECT_EQ(scriptText(script), scriptText(read));
}
