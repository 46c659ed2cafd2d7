// What a refresh of the screen composes: the bits of a refresh mode.
#pragma once

enum {
    REFRESH_SCENE = 0x01,   // background, sprites, characters, bars and numbers
    REFRESH_SAYA = 0x02,    // the scene without sprites 0-9, bars and numbers
    REFRESH_WINDOW = 0x04,  // the text window's background
    REFRESH_TEXT = 0x08,    // the layer holding the drawn text
    REFRESH_CURSOR = 0x10,  // the click-wait or page-wait cursor
};
