// The window icon's PNG file (data/icons/tovrane-32.png), built into the desktop program.
#pragma once

#include <cstddef>

extern const unsigned char window_icon_png[];
extern const size_t window_icon_png_size;
