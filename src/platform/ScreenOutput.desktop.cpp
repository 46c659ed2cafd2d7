// The desktop: the picture is enlarged into a window k times its size, or into a full screen at
// the desktop's own resolution, centred on black; the system pointer stays visible.
#include "platform/ScreenOutput.h"

#include <cstdio>
#include <cstdlib>

#include "graphics/ScaleBlit.h"

bool windowSizeOptionsApply()
{
    return true;
}

bool ScreenOutput::open(int width, int height, int bpp, int scale, bool fullscreen)
{
    // SDL reports the desktop's size only before the first video mode is set.
    if (const SDL_VideoInfo* info = SDL_GetVideoInfo())
        desktop_ = {info->current_w, info->current_h};
    SDL_ShowCursor(SDL_ENABLE);
    bpp_ = bpp;
    const Size picture{width, height};
    window_scale_ = scale > 0 ? scale : defaultWindowScale(picture, desktop_);
    view_ = windowViewport(picture, window_scale_);
    owned_picture_ = allocRGB565Surface(width, height);
    if (!owned_picture_)
        return false;
    SDL_SetAlpha(owned_picture_.get(), 0, SDL_ALPHA_OPAQUE);
    picture_ = owned_picture_.get();
    return setMode(fullscreen);
}

Viewport ScreenOutput::viewportFor(bool fullscreen) const
{
    return fullscreen ? fullscreenViewport(view_.picture, fullscreenSize()) : windowViewport(view_.picture, window_scale_);
}

Size ScreenOutput::fullscreenSize() const
{
    // Without a known desktop size the full screen is as large as the window would be.
    if (desktop_.w > 0 && desktop_.h > 0)
        return desktop_;
    return windowViewport(view_.picture, window_scale_).scaledPicture();
}

Size ScreenOutput::modeSize(bool fullscreen) const
{
    return fullscreen ? fullscreenSize() : viewportFor(false).scaledPicture();
}

bool ScreenOutput::setMode(bool fullscreen)
{
    const Size size = modeSize(fullscreen);
    SDL_Surface* surface = SDL_SetVideoMode(size.w, size.h, bpp_, fullscreen ? SDL_FULLSCREEN : 0);
    if (!surface)
        return false;
    window_ = surface;
    view_ = viewportFor(fullscreen);
    // The borders of the full screen stay black; the picture is presented by the caller.
    SDL_FillRect(window_, nullptr, 0);
    SDL_UpdateRect(window_, 0, 0, 0, 0);
    return true;
}

bool ScreenOutput::setFullscreen(bool on, bool& redraw)
{
    redraw = false;
    if (!window_)
        return false;
    int x = 0, y = 0;
    pointerPosition(x, y);
    redraw = true;
    if (!setMode(on)) {
        const Size size = modeSize(on);
        printf("Couldn't set %dx%dx%d video mode: %s\n", size.w, size.h, bpp_, SDL_GetError());
        // The game cannot go on without a screen: back to the mode that worked.
        if (!setMode(!on))
            exit(-1);
        return false;
    }
    // The pointer stays over the same picture pixel.
    warpPointer(x, y);
    return true;
}

void ScreenOutput::update(const SDL_Rect& rect)
{
    if (!window_ || !picture_)
        return;
    const SDL_Rect area = view_.toWindow(rect);
    if (area.w == 0 || area.h == 0)
        return;
    {
        SurfaceLock lock(window_);
        if (!lock.ok())
            return;
        scaleBlit16(picture_, rect, window_, area.x, area.y, view_.scale);
    }
    overlay.drawOnto(window_, area, view_);
    SDL_UpdateRect(window_, area.x, area.y, area.w, area.h);
}

void ScreenOutput::updateAll()
{
    update({0, 0, static_cast<Uint16>(view_.picture.w), static_cast<Uint16>(view_.picture.h)});
}

void ScreenOutput::mapEvent(SDL_Event& event) const
{
    auto map = [this](Uint16& x, Uint16& y) {
        int px = x, py = y;
        view_.toPicture(px, py);
        x = static_cast<Uint16>(px);
        y = static_cast<Uint16>(py);
    };
    switch (event.type) {
    case SDL_MOUSEMOTION:
        map(event.motion.x, event.motion.y);
        event.motion.xrel = static_cast<Sint16>(event.motion.xrel / view_.scale);
        event.motion.yrel = static_cast<Sint16>(event.motion.yrel / view_.scale);
        break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        map(event.button.x, event.button.y);
        break;
    default:
        break;
    }
}

void ScreenOutput::pointerPosition(int& x, int& y) const
{
    SDL_GetMouseState(&x, &y);
    view_.toPicture(x, y);
}

void ScreenOutput::warpPointer(int x, int y) const
{
    view_.toWindow(x, y);
    SDL_WarpMouse(static_cast<Uint16>(x), static_cast<Uint16>(y));
}

bool ScreenOutput::setWindowScale(int scale)
{
    if (!window_ || scale < 1 || scale > MAX_WINDOW_SCALE)
        return false;
    window_scale_ = scale;
    return (window_->flags & SDL_FULLSCREEN) || setMode(false);
}
