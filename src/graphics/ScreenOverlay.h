// What is laid over the shown picture on the display only: small boxes (a state mark in the top
// right corner, a short notice in the top left, a save's first line and thumbnail in the save and
// load menus) and whole pages (settings, key help) over all of it. The composed picture never holds them.
#pragma once

#include <SDL.h>
#include <SDL_ttf.h>

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "graphics/Surface.h"
#include "platform/DisplayGeometry.h"
#include "platform/SaveExtras.h"

class ScreenOverlay {
public:
    enum Slot { MARK = 0, NOTICE = 1, PREVIEW_LINE = 2, PREVIEW_PICTURE = 3 };

    // The TrueType font the boxes are written with.
    void setFontFile(const std::string& file) { font_file_ = file; }
    // Sets the UTF-8 text of a slot (empty: no box), sized for the picture shown through `view`.
    // Returns the picture area whose look changed, empty when the text was already shown.
    SDL_Rect setText(Slot slot, const std::string& utf8, const Viewport& view);
    const std::string& text(Slot slot) const { return boxes_[slot].text; }
    // The picture area a slot's box covers (empty without text).
    SDL_Rect area(Slot slot) const { return boxes_[slot].area; }
    // The same for a box of text at `area` (picture pixels) of the caller's choosing; text longer
    // than the box is cut at its edge.
    SDL_Rect setTextAt(Slot slot, const std::string& utf8, const SDL_Rect& area);
    // Shows `picture` stretched over `area` (an empty picture or area: none), as setText returns.
    SDL_Rect setPicture(Slot slot, const SaveThumbnail& picture, const SDL_Rect& area);

    // A page of lines over the whole picture, on an opaque dark panel.
    struct Page {
        std::vector<std::string> lines;  // UTF-8, top to bottom
        int highlighted = -1;            // the line drawn as chosen, -1 none
        int line_height = 14;            // picture pixels
    };
    // Shows `page`, or takes the page away (none). Returns the picture area to present again.
    SDL_Rect setPage(std::optional<Page> page, const Viewport& view);
    bool hasPage() const { return page_.has_value(); }
    // The page's line at picture row `y`; -1 above or below its lines, or without a page.
    int pageLineAt(int y) const;

    // Draws the page and the boxes that meet `window_area` onto the window (device pixels, after the picture
    // was put there through `view`).
    void drawOnto(SDL_Surface* window, const SDL_Rect& window_area, const Viewport& view);

private:
    struct FontCloser {
        void operator()(TTF_Font* font) const { TTF_CloseFont(font); }
    };
    struct Box {
        std::string text;
        SaveThumbnail picture;  // shown instead of text when it has pixels
        SDL_Rect area{};     // picture pixels
        SurfacePtr image;    // the box at `image_scale`, in the window's format
        int image_scale = 0;
        int zoom = 1;        // picture pixels per unit of the box's layout
    };

    TTF_Font* fontFor(int scale);
    int textWidth(const std::string& utf8, int scale);
    void render(Box& box, SDL_Surface* window, const Viewport& view);
    void renderPicture(Box& box, SDL_Surface* image, int scale);
    // Replaces a box's look; returns the area that changed.
    SDL_Rect replace(Box& box, const std::string& text, const SaveThumbnail& picture, const SDL_Rect& area);
    void renderPage(SDL_Surface* window, const Viewport& view);
    // A box of the window's format, `area` picture pixels at `scale`, filled with the panel colour.
    static SurfacePtr panelSurface(SDL_Surface* window, const SDL_Rect& area, int scale);
    void blitPart(SDL_Surface* image, const SDL_Rect& on_window, SDL_Surface* window, const SDL_Rect& window_area);

    std::string font_file_;
    std::unique_ptr<TTF_Font, FontCloser> font_;
    int font_scale_ = 0;
    std::array<Box, 4> boxes_;
    std::optional<Page> page_;
    SDL_Rect page_area_{};
    SurfacePtr page_image_;
    int page_scale_ = 0;
    int page_zoom_ = 1;  // the page's layout units per picture pixel
};
