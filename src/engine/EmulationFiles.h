// Readers of the two text files that stand in for the game's registry reads and DLL calls
// ("registry.txt", "dll.txt"). They work on the file's bytes and never fail: junk is passed over.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The lines of a text file as a line-at-a-time reader with a 256-byte buffer sees them: each piece
// runs up to and including its '\n', and a longer line comes in pieces of 255 bytes.
std::vector<std::string_view> splitFileLines(std::string_view content);

// The value of `key` in the section `section`: the first line after the section's heading that
// holds `key` = value (key and value normally in double quotes). The search runs to the end of the
// file, across later headings.
std::optional<std::string> findRegistryValue(std::string_view content, std::string_view section,
                                             std::string_view key);

// One result line of a DLL section: str = "text" or ret = number.
struct DllResultLine {
    bool is_text = false;
    std::string text;
    int number = 0;
};

struct DllSection {
    bool found = false;                // a heading [name] exists
    std::vector<DllResultLine> lines;  // its result lines in file order
};

DllSection readDllSection(std::string_view content, std::string_view dll_name);

// The DLL name of an exec_dll argument: the text before its first '/', or all of it.
std::string_view dllNameOf(std::string_view argument);
