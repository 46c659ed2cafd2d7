// The screen area waiting to be recomposed: a short list of rectangles merged as they arrive,
// and their bounding box.
#pragma once

#include <SDL.h>

#include <vector>

class DirtyRect {
public:
    int area = 0;      // summed area of `history` (after `fill`, the filled area)
    int capacity = 10;  // allocated length of `history`
    int count = 0;      // rectangles in use
    SDL_Rect bounding_box{0, 0, 0, 0};
    std::vector<SDL_Rect> history = std::vector<SDL_Rect>(10);

    void add(SDL_Rect r);
    void clear();
    void fill(int w, int h);
    static SDL_Rect calcBoundingBox(const SDL_Rect& a, const SDL_Rect& b);
};
