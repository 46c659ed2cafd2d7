// The desktop: the picture is enlarged into a window k times its size, which the player may
// resize, or into a full screen at the desktop's own resolution, centred on black; the system
// pointer stays visible. The window has the display's own pixel format, into which the enlarging
// blit converts, so SDL never converts a frame again.
#include "platform/ScreenOutput.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>

bool windowSizeOptionsApply()
{
    return true;
}

namespace {

uint64_t steadyMicroseconds()
{
    using namespace std::chrono;
    return static_cast<uint64_t>(duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count());
}

}  // namespace

bool ScreenOutput::open(int width, int height, int bpp, int scale, bool fullscreen)
{
    // SDL reports the desktop's size and format only before the first video mode is set.
    if (const SDL_VideoInfo* info = SDL_GetVideoInfo()) {
        desktop_ = {info->current_w, info->current_h};
        // A palette cannot show the picture's colours: there SDL is left to map them.
        mode_bpp_ = info->vfmt && info->vfmt->BitsPerPixel >= 15 ? 0 : bpp;
    }
    SDL_ShowCursor(SDL_ENABLE);
    bpp_ = bpp;
    const Size picture{width, height};
    const int window_scale = scale > 0 ? scale : defaultWindowScale(picture, desktop_);
    view_ = windowViewport(picture, window_scale);
    window_size_ = view_.scaledPicture();
    owned_picture_ = allocRGB565Surface(width, height);
    if (!owned_picture_)
        return false;
    SDL_SetAlpha(owned_picture_.get(), 0, SDL_ALPHA_OPAQUE);
    picture_ = owned_picture_.get();
    return setMode(fullscreen);
}

Size ScreenOutput::fullscreenSize() const
{
    // Without a known desktop size the full screen is as large as the window.
    if (desktop_.w > 0 && desktop_.h > 0)
        return desktop_;
    return window_size_;
}

Size ScreenOutput::modeSize(bool fullscreen) const
{
    return fullscreen ? fullscreenSize() : window_size_;
}

bool ScreenOutput::setMode(bool fullscreen)
{
    const Size size = modeSize(fullscreen);
    const Uint32 flags = (mode_bpp_ == 0 ? SDL_ANYFORMAT : 0) | (fullscreen ? SDL_FULLSCREEN : SDL_RESIZABLE);
    SDL_Surface* surface = SDL_SetVideoMode(size.w, size.h, mode_bpp_, flags);
    if (!surface)
        return false;
    const bool new_format = !window_ || window_->format->BitsPerPixel != surface->format->BitsPerPixel ||
                            window_->format->Rmask != surface->format->Rmask ||
                            window_->format->Gmask != surface->format->Gmask ||
                            window_->format->Bmask != surface->format->Bmask;
    window_ = surface;
    fullscreen_ = fullscreen;
    if (new_format)
        conversion_ = PixelConversion(*surface->format);
    view_ = fittedViewport(view_.picture, {surface->w, surface->h});
    // The borders stay black; the picture is presented by the caller.
    SDL_FillRect(window_, nullptr, SDL_MapRGB(window_->format, 0, 0, 0));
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
    if (on)
        window_place_ = currentWindowPlace();
    redraw = true;
    if (!setMode(on)) {
        const Size size = modeSize(on);
        printf("Couldn't set %dx%dx%d video mode: %s\n", size.w, size.h, bpp_, SDL_GetError());
        // The game cannot go on without a screen: back to the mode that worked.
        if (!setMode(!on))
            exit(-1);
        return false;
    }
    if (!on && window_place_)
        moveWindowTo(*window_place_);
    // The pointer stays over the same picture pixel.
    warpPointer(x, y);
    return true;
}

bool ScreenOutput::resize(int width, int height)
{
    if (!window_ || fullscreen_ || width < 1 || height < 1 || (width == window_->w && height == window_->h))
        return false;
    const Size before = window_size_;
    window_size_ = {width, height};
    if (setMode(false))
        return true;
    printf("Couldn't set %dx%dx%d video mode: %s\n", width, height, bpp_, SDL_GetError());
    window_size_ = before;
    if (!setMode(false))
        exit(-1);
    return true;
}

bool ScreenOutput::admitPacedFrame()
{
    return pacer_.admit(steadyMicroseconds());
}

void ScreenOutput::update(const SDL_Rect& rect)
{
    if (!window_ || !picture_)
        return;
    pacer_.shown(steadyMicroseconds());
    present(rect);
}

void ScreenOutput::present(const SDL_Rect& rect)
{
    const SDL_Rect area = view_.toWindow(rect);
    if (area.w == 0 || area.h == 0)
        return;
    {
        SurfaceLock lock(window_);
        if (!lock.ok())
            return;
        scaleBlit(picture_, rect, window_, area.x, area.y, view_.scale, conversion_);
        // What is drawn over the enlarged picture on the display alone goes here, before the update.
    }
    overlay.drawOnto(window_, area, view_);
    // A window smaller than the picture shows only what fits.
    const int w = std::min<int>(area.w, window_->w - area.x), h = std::min<int>(area.h, window_->h - area.y);
    if (w > 0 && h > 0)
        SDL_UpdateRect(window_, area.x, area.y, static_cast<Uint32>(w), static_cast<Uint32>(h));
    ++presents_;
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
    window_size_ = windowViewport(view_.picture, scale).scaledPicture();
    return fullscreen_ || setMode(false);
}
