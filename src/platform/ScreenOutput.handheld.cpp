// The handheld: the picture is the device's own 320 × 240 surface; no scaling, no pointer.
#include "platform/ScreenOutput.h"

#include <cstdio>
#include <cstdlib>

bool windowSizeOptionsApply()
{
    return false;
}

bool ScreenOutput::open(int width, int height, int bpp, int /*scale*/, bool fullscreen)
{
    SDL_ShowCursor(SDL_DISABLE);
    bpp_ = bpp;
    view_ = windowViewport({width, height}, 1);
    return setMode(fullscreen);
}

bool ScreenOutput::setMode(bool fullscreen)
{
    SDL_Surface* surface = SDL_SetVideoMode(view_.picture.w, view_.picture.h, bpp_, fullscreen ? SDL_FULLSCREEN : 0);
    if (!surface)
        return false;
    window_ = picture_ = surface;
    return true;
}

bool ScreenOutput::setFullscreen(bool on, bool& redraw)
{
    redraw = false;
    if (!window_ || SDL_WM_ToggleFullScreen(window_))
        return window_ != nullptr;
    // The video mode is set again; SDL frees the old screen surface itself.
    redraw = true;
    if (setMode(on))
        return true;
    printf("Couldn't set %dx%dx%d video mode: %s\n", view_.picture.w, view_.picture.h, bpp_, SDL_GetError());
    // The game cannot go on without a screen: back to the mode that worked.
    if (!setMode(!on))
        exit(-1);
    return false;
}

void ScreenOutput::update(const SDL_Rect& rect)
{
    if (window_)
        SDL_UpdateRect(window_, rect.x, rect.y, rect.w, rect.h);
}

void ScreenOutput::updateAll()
{
    if (window_)
        SDL_UpdateRect(window_, 0, 0, 0, 0);
}

void ScreenOutput::mapEvent(SDL_Event& /*event*/) const {}

void ScreenOutput::pointerPosition(int& x, int& y) const
{
    SDL_GetMouseState(&x, &y);
}

void ScreenOutput::warpPointer(int x, int y) const
{
    SDL_WarpMouse(static_cast<Uint16>(x), static_cast<Uint16>(y));
}

// The screen is the device's own: it is never resized, and every frame is shown as it comes.
bool ScreenOutput::resize(int /*width*/, int /*height*/)
{
    return false;
}

bool ScreenOutput::admitPacedFrame()
{
    return true;
}
bool ScreenOutput::setWindowScale(int)
{
    return false;
}
