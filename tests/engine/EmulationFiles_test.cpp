// The registry and DLL emulation files: sections, entries, and junk that must be passed over.
#include <gtest/gtest.h>

#include <string>

#include "engine/EmulationFiles.h"

// 300 letters split into 255 and 45. The newline stays with the piece it ends, and a last line
// without one still counts.
TEST(EmulationFiles, LongLinesComeIn255BytePieces)
{
    std::string content = std::string(300, 'a') + "\nb";
    auto lines = splitFileLines(content);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].size(), 255u);
    EXPECT_EQ(lines[1], std::string(45, 'a') + "\n");
    EXPECT_EQ(lines[2], "b");
}

TEST(EmulationFiles, RegistryLookups)
{
    // A backslash before the closing quote is ordinary text, so Path ends in one. Spaces around
    // the equals sign are skipped.
    const std::string registry =
        "\"key\"=\"before any section\"\n"
        "[Software\\Game]\n"
        "\"Other\" = \"1\"\n"
        "junk without equals\n"
        "\"Path\" = \"C:\\game\\\"\n"
        "[Next]\n"
        "\"Later\"=\"found across headings\"\r\n"
        "\"Unclosed\"=\"to the line end\n"
        "Bare = word\n";
    struct Case {
        const char* section;
        const char* key;
        std::optional<std::string> value;
    };
    // A lookup starts at its section heading and runs on past later ones, which is why Later,
    // Unclosed and Bare are found under Software\Game. Section names, like keys, must match in
    // case.
    const Case cases[] = {
        {"Software\\Game", "Path", "C:\\game\\"},
        {"Software\\Game", "Other", "1"},
        {"Software\\Game", "Later", "found across headings"},
        {"Software\\Game", "Unclosed", "to the line end"},
        {"Software\\Game", "Bare", "word"},
        {"Software\\Game", "path", std::nullopt},  // keys compare exactly
        {"Software\\Game", "key", std::nullopt},   // entries before the section do not count
        {"software\\game", "Path", std::nullopt},
        {"Missing", "Path", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(findRegistryValue(registry, c.section, c.key), c.value) << c.section << " " << c.key;
}

TEST(EmulationFiles, DllSections)
{
    const std::string dll =
        "[other.dll]\n"
        "ret = 5\n"
        "[game.dll]\n"
        "  str = \"hello\"\n"
        "ret=-42\n"
        "str = no quote\n"
        "ret = x\n"
        "noise\n"
        "  [next]\n"
        "ret = 9\n";
    // Unlike a registry lookup, this stops at the next heading, even an indented one. Malformed
    // str and ret lines are dropped, and the two good ones keep their order.
    DllSection section = readDllSection(dll, "game.dll");
    EXPECT_TRUE(section.found);
    ASSERT_EQ(section.lines.size(), 2u);
    EXPECT_TRUE(section.lines[0].is_text);
    EXPECT_EQ(section.lines[0].text, "hello");
    EXPECT_FALSE(section.lines[1].is_text);
    EXPECT_EQ(section.lines[1].number, -42);

    EXPECT_FALSE(readDllSection(dll, "missing.dll").found);
    EXPECT_EQ(dllNameOf("game.dll/arg/more"), "game.dll");
    EXPECT_EQ(dllNameOf("game.dll"), "game.dll");
}

TEST(EmulationFiles, BinaryJunkIsPassedOver)
{
    std::string junk;
    // 37 is odd, so every 256 steps run through all byte values, zeros and newlines included. Each
    // newline (10) is followed by 47, a slash, so no junk line opens a new section.
    for (int i = 0; i < 2000; ++i)
        junk += static_cast<char>((i * 37) & 0xFF);
    std::string dll = "[a]\n" + junk + "\nret = 99999999999\n";
    DllSection section = readDllSection(dll, "a");
    ASSERT_FALSE(section.lines.empty());
    // A number too large for an int is held at the largest one instead of wrapping.
    EXPECT_EQ(section.lines.back().number, 2147483647);
    EXPECT_EQ(findRegistryValue("[" + junk, "x", "y"), std::nullopt);
}
