// The screen area waiting to be recomposed: a short list of rectangles merged as they arrive,
// and their bounding box.
#pragma once

#include <SDL.h>

#include <optional>
#include <vector>

class DirtyRect {
public:
    int area = 0;      // summed area of `history` (after `fill`, the filled area)
    int capacity = 10;  // allocated length of `history`
    int count = 0;      // rectangles in use
    SDL_Rect bounding_box{0, 0, 0, 0};
    std::vector<SDL_Rect> history = std::vector<SDL_Rect>(10);

    void add(SDL_Rect r);
    // Which line of text a glyph belongs to: its font and the line's position across the lines.
    struct LineKey {
        const void* font;
        int across;
        bool operator==(const LineKey&) const = default;
    };
    // Adds a glyph's rectangle: the glyphs of one line drawn one after another grow the one
    // rectangle the first of them went to, without weighing every stored rectangle each time.
    void addToLine(SDL_Rect r, LineKey line);
    void clear();
    void fill(int w, int h);
    static SDL_Rect calcBoundingBox(const SDL_Rect& a, const SDL_Rect& b);

private:
    int last_added = 0;  // the entry the latest add went to
    std::optional<LineKey> line_key;
    SDL_Rect line_rect{0, 0, 0, 0};  // what that entry held after the line's latest glyph
};
