// The click-wait cursor of a game that ships none: a small blinking triangle pointing down.
#pragma once

#include "graphics/AnimationInfo.h"

// Makes `cursor` the built-in mark, `size` screen pixels square: two cells of half a second each,
// the triangle and nothing, looping, so it blinks after the text like a game's own cursor.
void makeBuiltInCursor(AnimationInfo& cursor, int size);
