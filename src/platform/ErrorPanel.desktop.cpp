// The desktop's error panel: the message in white on a dark panel filling the window, word-wrapped,
// until the player answers it or the time runs out.
#include "platform/ErrorPanel.h"

#include <SDL.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "engine/EventWait.h"
#include "graphics/Surface.h"

namespace {

// Used when the game's own font is what could not be opened.
const char* const FALLBACK_FONT = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const char* const CLOSE_HINT = "Press a key or click to close.";

struct FontCloser {
    void operator()(TTF_Font* font) const { TTF_CloseFont(font); }
};
using FontPtr = std::unique_ptr<TTF_Font, FontCloser>;

bool hasWindow()
{
    char driver[32] = "";
    return SDL_GetVideoSurface() && SDL_VideoDriverName(driver, sizeof driver) && std::strcmp(driver, "dummy") != 0;
}

FontPtr openPanelFont(const std::string& font_file, int size)
{
    if (!TTF_WasInit() && TTF_Init() < 0)
        return nullptr;
    FontPtr font(TTF_OpenFont(font_file.c_str(), size));
    if (!font)
        font.reset(TTF_OpenFont(FALLBACK_FONT, size));
    return font;
}

int textWidth(TTF_Font* font, const std::string& text)
{
    int w = 0, h = 0;
    return TTF_SizeUTF8(font, text.c_str(), &w, &h) == 0 ? w : 0;
}

// Breaks one line into lines no wider than `width` at blanks; a word wider than that stands alone.
void wrapInto(std::vector<std::string>& out, TTF_Font* font, const std::string& line, int width)
{
    std::string current;
    size_t at = 0;
    while (at < line.size()) {
        size_t end = line.find(' ', at + 1);
        if (end == std::string::npos)
            end = line.size();
        std::string word = line.substr(at, end - at);
        if (!current.empty() && textWidth(font, current + word) > width) {
            out.push_back(current);
            word.erase(0, word.find_first_not_of(' '));  // a new line starts at the word itself
            current = word;
        } else {
            current += word;
        }
        at = end;
    }
    out.push_back(current);
}

void drawPanel(SDL_Surface* window, TTF_Font* font, const std::vector<std::string>& lines)
{
    SDL_FillRect(window, nullptr, SDL_MapRGB(window->format, 0x20, 0x20, 0x20));
    const int margin = std::max(8, window->w / 40);
    std::vector<std::string> wrapped;
    for (std::string line : lines) {
        line.erase(line.find_last_not_of("\r\n") + 1);
        wrapInto(wrapped, font, line, window->w - 2 * margin);
    }
    wrapped.emplace_back();
    wrapped.emplace_back(CLOSE_HINT);
    const SDL_Color white{0xFF, 0xFF, 0xFF, 0};
    int y = margin;
    for (const std::string& line : wrapped) {
        if (!line.empty())
            if (SurfacePtr text{TTF_RenderUTF8_Blended(font, line.c_str(), white)}) {
                SDL_Rect at{static_cast<Sint16>(margin), static_cast<Sint16>(y), 0, 0};
                SDL_BlitSurface(text.get(), nullptr, window, &at);
            }
        y += TTF_FontLineSkip(font);
    }
    SDL_UpdateRect(window, 0, 0, 0, 0);
}

bool answersPanel(const SDL_Event& event)
{
    return event.type == SDL_KEYDOWN || event.type == SDL_MOUSEBUTTONDOWN || event.type == SDL_QUIT;
}

}  // namespace

void showErrorPanel(const std::vector<std::string>& lines, const std::string& font_file, int timeout_ms)
{
    if (!hasWindow())
        return;
    SDL_Surface* window = SDL_GetVideoSurface();
    const FontPtr font = openPanelFont(font_file, std::clamp(window->h / 28, 12, 32));
    if (!font)
        return;
    drawPanel(window, font.get(), lines);

    // What was queued before the panel came up does not answer it.
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
    }
    const Uint32 deadline = SDL_GetTicks() + static_cast<Uint32>(timeout_ms);
    while (static_cast<Sint32>(SDL_GetTicks() - deadline) < 0 && !quitRequested()) {
        if (!SDL_PollEvent(&event)) {
            SDL_Delay(10);
            continue;
        }
        if (answersPanel(event))
            return;
        if (event.type == SDL_VIDEOEXPOSE || event.type == SDL_ACTIVEEVENT)
            SDL_UpdateRect(window, 0, 0, 0, 0);
    }
}
