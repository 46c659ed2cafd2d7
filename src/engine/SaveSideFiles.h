// The pieces of the files kept beside a save that do not depend on the platform: their names,
// the first-line file's bytes both ways, and the quarter-size picture of a composed screen.
#pragma once

#include <SDL.h>

#include <string>
#include <string_view>

#include "platform/SaveExtras.h"
#include "text/TextBuffer.h"

// "save3.dat" with ".png" gives "save3.png"; a name without an extension gets it appended.
std::string sideFileName(const std::string& save_name, const char* extension);

// The longest first line kept, in bytes.
constexpr size_t MAX_FIRST_LINE_BYTES = 120;

// The first line of a recorded page: up to its first line break, at most MAX_FIRST_LINE_BYTES,
// never ending inside a two-byte character.
std::string firstLineOfPage(const TextBuffer& page);
// The line a first-line file holds. The file comes from outside: anything past the first line
// break or the length limit, control bytes and a cut two-byte character are dropped.
std::string parseFirstLineFile(std::string_view bytes);

// The RGB565 picture shrunk to a quarter of its width and height, each pixel the mean of a 4 x 4
// block; empty for a picture smaller than one block.
SaveThumbnail quarterPicture(SDL_Surface* rgb565);
