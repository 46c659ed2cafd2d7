// Small boxes of text laid over the shown picture on the display only (a state mark in the top
// right corner, a short notice in the top left); the composed picture never holds them.
#pragma once

#include <SDL.h>
#include <SDL_ttf.h>

#include <array>
#include <memory>
#include <string>

#include "graphics/Surface.h"
#include "platform/DisplayGeometry.h"

class ScreenOverlay {
public:
    enum Slot { MARK = 0, NOTICE = 1 };

    // The TrueType font the boxes are written with.
    void setFontFile(const std::string& file) { font_file_ = file; }
    // Sets the UTF-8 text of a slot (empty: no box), sized for the picture shown through `view`.
    // Returns the picture area whose look changed, empty when the text was already shown.
    SDL_Rect setText(Slot slot, const std::string& utf8, const Viewport& view);
    const std::string& text(Slot slot) const { return boxes_[slot].text; }
    // The picture area a slot's box covers (empty without text).
    SDL_Rect area(Slot slot) const { return boxes_[slot].area; }

    // Draws the boxes that meet `window_area` onto the window (device pixels, after the picture
    // was put there through `view`).
    void drawOnto(SDL_Surface* window, const SDL_Rect& window_area, const Viewport& view);

private:
    struct FontCloser {
        void operator()(TTF_Font* font) const { TTF_CloseFont(font); }
    };
    struct Box {
        std::string text;
        SDL_Rect area{};     // picture pixels
        SurfacePtr image;    // the box at `image_scale`, in the window's format
        int image_scale = 0;
    };

    TTF_Font* fontFor(int scale);
    int textWidth(const std::string& utf8, int scale);
    void render(Box& box, SDL_Surface* window, const Viewport& view);

    std::string font_file_;
    std::unique_ptr<TTF_Font, FontCloser> font_;
    int font_scale_ = 0;
    std::array<Box, 2> boxes_;
};
