// Script pack and unpack: the one scrambled file gives the players the very script the numbered
// files give, in each of the three scramblings, and back again.
#include <gtest/gtest.h>

#include <memory>
#include <numeric>

#include "script/KeyTable.h"
#include "script/ScriptHandler.h"
#include "support/TestSupport.h"
#include "tools/archive/ScriptPack.h"

namespace {

// The script buffer the players build from a directory, with the key table of `key_exe`.
std::string loadedScript(const std::string& directory, const std::string& key_exe = {})
{
    auto script = std::make_unique<ScriptHandler>();
    if (!key_exe.empty()) {
        std::array<unsigned char, 256> table;
        EXPECT_EQ(createKeyTable(key_exe.c_str(), table), KeyTableStatus::Found);
        script->setKeyTable(table.data());
    }
    EXPECT_EQ(script->readScript(directory + "/"), 0) << directory;
    return std::string(script->script_buffer.data(), static_cast<std::size_t>(script->script_buffer_length));
}

// Numbered files with every line-end form and a last line without one.
void writeNumberedScript(const TempDir& dir, const std::string& below)
{
    dir.write(below + "0.txt", "*define\r\ngame\r\n*start\r\n");
    dir.write(below + "1.txt", "; lone carriage returns\rwait 10\r\r");
    dir.write(below + "05.txt", "\x82\xa0\x82\xa2@\nend");
}

// A program file that carries a key table: some bytes, then a run of all 256 byte values.
std::string keyExecutable(const TempDir& dir)
{
    std::string bytes = "MZ\x90\x00\x03\x00\x03\x00";
    std::vector<int> run(256);
    std::iota(run.begin(), run.end(), 0);
    for (std::size_t i = 0; i < run.size(); ++i)
        std::swap(run[i], run[(i * 97 + 13) % run.size()]);
    for (int value : run)
        bytes += static_cast<char>(value);
    return dir.write("game.exe", bytes).string();
}

}  // namespace

TEST(ScriptPack, TheOneFileScriptReadsAsTheNumberedFilesInEveryScrambling)
{
    TempDir dir;
    writeNumberedScript(dir, "text/");
    const std::string exe = keyExecutable(dir);
    const std::string expected = loadedScript(dir.str() + "/text");
    for (const std::string name : {"kavomain.dat", "kavo_sec.dat", "kavomain.___"}) {
        const std::string packed = dir.str() + "/" + name + ".game";
        std::filesystem::create_directories(packed);
        const std::string key = name == "kavomain.___" ? exe : std::string();
        ASSERT_EQ(packScript(dir.str() + "/text", packed + "/" + name, key.empty() ? std::nullopt : std::optional(key), false), 0)
            << name;
        EXPECT_NE(dir.read(name + ".game/" + name).find("*define"), 0u) << name << " is scrambled";
        EXPECT_EQ(loadedScript(packed, key), expected) << name;

        const std::string unpacked = dir.str() + "/" + name + ".unpacked";
        ASSERT_EQ(unpackScript(packed + "/" + name, unpacked, key.empty() ? std::nullopt : std::optional(key), false), 0);
        EXPECT_EQ(loadedScript(unpacked), expected) << name;
    }
}

TEST(ScriptPack, WrongNamesMissingKeysAndExistingFilesAreRefused)
{
    TempDir dir;
    writeNumberedScript(dir, "text/");
    struct Case {
        const char* output;
        const char* message;
    };
    const Case cases[] = {
        {"story.dat", "a one-file script is named kavomain.dat, kavo_sec.dat or kavomain.___"},
        {"kavomain.___", "give the game's program with --key-exe FILE"},
    };
    for (const Case& c : cases) {
        testing::internal::CaptureStderr();
        EXPECT_EQ(packScript(dir.str() + "/text", dir.str() + "/" + c.output, std::nullopt, false), 1) << c.output;
        EXPECT_NE(testing::internal::GetCapturedStderr().find(c.message), std::string::npos) << c.output;
        EXPECT_FALSE(dir.exists(c.output));
    }

    dir.write("kavomain.dat", "old");
    testing::internal::CaptureStderr();
    EXPECT_EQ(packScript(dir.str() + "/text", dir.str() + "/kavomain.dat", std::nullopt, false), 1);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("give --force"), std::string::npos);
    EXPECT_EQ(dir.read("kavomain.dat"), "old");
    EXPECT_EQ(packScript(dir.str() + "/text", dir.str() + "/kavomain.dat", std::nullopt, true), 0);
    EXPECT_NE(dir.read("kavomain.dat"), "old");

    testing::internal::CaptureStderr();
    EXPECT_EQ(packScript(dir.str() + "/nothing", dir.str() + "/kavo_sec.dat", std::nullopt, false), 1);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("no numbered script files"), std::string::npos);
}
