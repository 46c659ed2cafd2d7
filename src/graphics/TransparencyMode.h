// How an image's transparency is found; the codes are stored in save files.
#pragma once

enum {
    TM_SIDE_MASK = 1,
    TM_TOP_LEFT = 2,
    TM_OPAQUE = 3,
    TM_STRING = 4,
    TM_KEY_COLOR = 5,
    TM_TAGGED_NUMBER = 6,
    TM_TOP_RIGHT = 7,
    TM_MASK_FILE = 8,
};
