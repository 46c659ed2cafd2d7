// The browser: the picture goes 1:1 into the page's canvas, which the page's style sheet enlarges
// by a whole factor; full screen is the browser's. The pointer arrives in picture pixels already.
#include "platform/ScreenOutput.h"

#include <emscripten.h>

#include <vector>

#include "platform/SdlCompat.web.h"

namespace {

// The picture's pixels as the canvas takes them, RGBA; kept between frames.
std::vector<Uint8> rgba;

EM_JS(void, putCanvasPixels, (const Uint8* pixels, int x, int y, int w, int h), {
    const canvas = Module.canvas;
    if (!canvas)
        return;
    if (!Module.tovraneContext)
        Module.tovraneContext = canvas.getContext("2d");
    const data = new ImageData(new Uint8ClampedArray(HEAPU8.buffer, pixels, w * h * 4).slice(), w, h);
    Module.tovraneContext.putImageData(data, x, y);
    // When each picture went out, for the page's frame-rate measurements.
    Module.presented = (Module.presented || 0) + 1;
    Module.lastPresent = performance.now();
    if (!Module.firstPresent)
        Module.firstPresent = Module.lastPresent;
});

EM_JS(void, pictureSizeChanged, (int w, int h), {
    if (Module.onPictureSize)
        Module.onPictureSize(w, h);
});

EM_JS(int, setPageFullscreen, (int on), {
    if (Module.setFullscreen)
        return Module.setFullscreen(!!on) ? 1 : 0;
    return 0;
});

}  // namespace

bool windowSizeOptionsApply()
{
    // The page sizes the canvas to the browser window; --native still chooses the picture size.
    return true;
}

bool ScreenOutput::open(int width, int height, int bpp, int, bool fullscreen)
{
    bpp_ = bpp;
    view_ = windowViewport({width, height}, 1);
    owned_picture_ = allocRGB565Surface(width, height);
    if (!owned_picture_)
        return false;
    SDL_SetAlpha(owned_picture_.get(), 0, SDL_ALPHA_OPAQUE);
    picture_ = owned_picture_.get();
    return setMode(fullscreen);
}

Size ScreenOutput::fullscreenSize() const
{
    return view_.picture;
}

Size ScreenOutput::modeSize(bool) const
{
    return view_.picture;
}

bool ScreenOutput::setMode(bool fullscreen)
{
    // Emscripten's video mode sizes the canvas and starts its mouse and keyboard events; its own
    // surface is never drawn into.
    const Size size = modeSize(fullscreen);
    window_ = SDL_SetVideoMode(size.w, size.h, 32, SDL_SWSURFACE);
    if (!window_)
        return false;
    rgba.assign(static_cast<size_t>(size.w) * size.h * 4, 0);
    pictureSizeChanged(size.w, size.h);
    if (fullscreen)
        setPageFullscreen(1);
    return true;
}

bool ScreenOutput::setFullscreen(bool on, bool& redraw)
{
    redraw = false;
    return setPageFullscreen(on ? 1 : 0) != 0;
}

// The page's style sheet sizes the canvas, the browser paces its frames, and marks and notices
// are not laid over the canvas.
bool ScreenOutput::resize(int, int)
{
    return false;
}

bool ScreenOutput::setWindowScale(int)
{
    return false;
}

bool ScreenOutput::admitPacedFrame()
{
    return true;
}

void ScreenOutput::update(const SDL_Rect& rect)
{
    if (!window_ || !picture_)
        return;
    SDL_Rect area{};
    const SDL_Rect whole{0, 0, static_cast<Uint16>(view_.picture.w), static_cast<Uint16>(view_.picture.h)};
    const int x0 = std::max<int>(rect.x, 0), y0 = std::max<int>(rect.y, 0);
    const int x1 = std::min<int>(rect.x + rect.w, whole.w), y1 = std::min<int>(rect.y + rect.h, whole.h);
    if (x1 <= x0 || y1 <= y0)
        return;
    area = {static_cast<Sint16>(x0), static_cast<Sint16>(y0), static_cast<Uint16>(x1 - x0), static_cast<Uint16>(y1 - y0)};
    Uint8* out = rgba.data();
    for (int y = area.y; y < area.y + area.h; ++y) {
        const Uint16* row = reinterpret_cast<const Uint16*>(static_cast<const Uint8*>(picture_->pixels) + y * picture_->pitch);
        for (int x = area.x; x < area.x + area.w; ++x) {
            const Uint32 p = widen565(row[x]);
            *out++ = static_cast<Uint8>(p >> 16);
            *out++ = static_cast<Uint8>(p >> 8);
            *out++ = static_cast<Uint8>(p);
            *out++ = 0xFF;
        }
    }
    putCanvasPixels(rgba.data(), area.x, area.y, area.w, area.h);
}

void ScreenOutput::updateAll()
{
    update({0, 0, static_cast<Uint16>(view_.picture.w), static_cast<Uint16>(view_.picture.h)});
}

void ScreenOutput::mapEvent(SDL_Event&) const {}

void ScreenOutput::pointerPosition(int& x, int& y) const
{
    SDL_GetMouseState(&x, &y);
}

void ScreenOutput::warpPointer(int, int) const
{
    // A page cannot move the player's pointer.
}
