// Layout of one text area: font and size, colours, the area's cells, the cursor in half-width
// units, writing direction and ruby room. Drawing lives in TovraneLabel_text.cpp; this record
// only says where a character goes. Also the process-wide cache of open fonts by pixel size.
#pragma once

#include <SDL.h>
#include <SDL_ttf.h>

#include <array>

#include "graphics/PixelBlend.h"

class FontInfo {
public:
    using Pair = std::array<int, 2>;  // x, y

    TTF_Font* font_handle = nullptr;  // borrowed from the font cache
    ColorRGB text_color{};
    ColorRGB select_on_color{};
    ColorRGB select_off_color{};
    ColorRGB no_file_color{};
    Pair font_size{};    // glyph size in pixels
    Pair top_left{};     // corner of the area
    Pair grid{};         // cells across and down
    Pair xy{};           // cursor in half-width units
    Pair pitch{};        // pixels from one cell to the next
    int char_wait = 0;   // ms after each character; -1 = the player's text speed
    bool style_flag = true;
    bool shadow_on = true;
    bool window_tinted = true;
    ColorRGB window_color{};
    Pair line_offset{};  // added to every glyph of the current line
    Pair ruby_offset{};  // room kept for ruby
    bool ruby_on = false;
    int tateyoko_mode = 0;  // 0 horizontal, 1 vertical

    FontInfo() { reset(); }

    // Opens (or finds in the cache) the font for this record's size; also sets font_handle.
    TTF_Font* openFont(const char* path, int ratio1, int ratio2);
    int getTateyokoMode() const { return tateyoko_mode; }
    void setTateyokoMode(int mode);
    int getRemainingLine() const;
    int x() const;
    int y() const;
    void setXY(int x = -1, int y = -1);
    void setRubyOnFlag(bool flag);
    void clear();
    void reset();
    void newLine();
    void setLineArea(int n);
    bool isEndOfLine(int margin = 0) const;
    bool isLineEmpty() const { return xy[lineAxis()] == 0; }
    void advanceCharInHankaku(int n) { xy[lineAxis()] += n; }
    void addLineOffset(int d) { line_offset[lineAxis()] += d; }
    SDL_Rect calcUpdatedArea(const Pair& start, int ratio1, int ratio2);
    void addShadeArea(SDL_Rect& rect, const Pair& shade) const;
    int initRuby(FontInfo& body, int body_count, int ruby_count);

private:
    int lineAxis() const { return tateyoko_mode == 1 ? 1 : 0; }
    void setRubyOffset();
};

// Empties the process-wide cache, so that each size is opened again with the next file and ratio
// asked for. A program keeps one engine and never needs it; a process that runs one engine after
// another calls it between them. The fonts themselves stay open, as every font does until the
// process ends: a record of an earlier engine may still point at one.
void resetFontCache();
