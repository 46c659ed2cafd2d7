// Where the composed picture sits in the desktop window: the whole-number scale, the offset of the
// full-screen borders, and the mapping of pointer positions and rectangles between the two.
#pragma once

#include <SDL.h>

// Largest window scale that --scale accepts.
constexpr int MAX_WINDOW_SCALE = 8;
// Largest scale chosen without --scale.
constexpr int MAX_DEFAULT_WINDOW_SCALE = 8;

struct Size {
    int w = 0, h = 0;
};

// The picture shown `scale` times as large with its top-left corner at (x, y) of the window.
struct Viewport {
    int x = 0, y = 0;
    int scale = 1;
    Size picture;

    Size scaledPicture() const { return {picture.w * scale, picture.h * scale}; }
    // A window position in picture pixels, clamped to the picture (clicks on the borders count
    // as clicks on its edge).
    void toPicture(int& px, int& py) const;
    // A picture position in the window; positions outside the picture are clamped first.
    void toWindow(int& wx, int& wy) const;
    // The window area that shows `rect` of the picture (`rect` clipped to the picture first).
    SDL_Rect toWindow(const SDL_Rect& rect) const;
};

// Largest k from 1 to `max_scale` with k × picture inside `room`; 1 when none fits.
int largestScaleWithin(Size picture, Size room, int max_scale);

// The window scale chosen without --scale: the largest k up to 8 whose window fits in 90 % of the
// desktop's width and height (leaving room for the panels and the title bar); 1 when the
// desktop's size is unknown.
int defaultWindowScale(Size picture, Size desktop);

// The picture in a window of its own scaled size.
Viewport windowViewport(Size picture, int scale);

// The picture in a full screen or a window of the size `room`: the largest whole scale that fits,
// centred; a room smaller than the picture shows it at scale 1 from its top-left corner, the rest
// cut off.
Viewport fittedViewport(Size picture, Size room);

// --scale's value: a whole number from 1 to MAX_WINDOW_SCALE, nothing else; 0 for any other text.
int parseWindowScale(const char* text);
