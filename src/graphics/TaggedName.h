// Parsing the tag of an image name (transparency, animation, string colours) into a layer record.
#pragma once

#include "graphics/AnimationInfo.h"

class ScriptParser;

// More cells than an image can have columns is damage, not a picture.
constexpr int MAX_CELL_COUNT = MAX_SURFACE_WIDTH;

// Fills the tag fields and `source_name` of `anim` from its `image_name`. Numbers inside a
// string tag and a `$` variable are read with the parser's script reader, whose position,
// token and comma state are kept. A cell count of 0 or beyond MAX_CELL_COUNT is reported and
// leaves the record without `source_name`.
void parseTaggedName(AnimationInfo& anim, ScriptParser& parser);
