// What a platform keeps for the player beside the save files and in memory: the desktop writes a
// quarter-size picture ("saveN.png") and the page's first line ("saveN.line") next to each save,
// asks before overwriting a used slot with its date, and keeps rollback states; the handheld keeps
// the save and load menus, the files and the memory exactly as they always were.
// SaveExtras.desktop.cpp and SaveExtras.handheld.cpp define these; the build picks one.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// A picture of 8-bit red, green and blue, row by row.
struct SaveThumbnail {
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;
};

// What the menus show beside a slot: either part may be missing.
struct SaveExtras {
    SaveThumbnail thumbnail;
    std::string first_line;  // in the script's encoding
};

// Whether save points keep a thumbnail and pages keep rollback states at all.
bool keepsSaveExtras();
bool keepsRollback();
// Whether saving over a used slot names it and its date in the question.
bool namesOverwrittenSlot();

// Writes the two side files of the save file at `save_path`; a failure prints one line and the
// save itself still counts.
void writeSaveExtras(const std::string& save_path, const SaveThumbnail& thumbnail, const std::string& first_line);
// Reads them back for the menus; a missing or damaged file gives that part empty.
SaveExtras readSaveExtras(const std::string& save_path);
