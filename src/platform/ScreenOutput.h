// The screen the engine draws on. The engine composes a picture of its own size; the display puts
// it on the device: unchanged on the handheld, enlarged in a window or a full screen on a desktop.
// ScreenOutput.desktop.cpp and ScreenOutput.handheld.cpp define it; the build option TOVRANE_HANDHELD picks one.
#pragma once

#include <SDL.h>

#include <optional>

#include "graphics/ScaleBlit.h"
#include "graphics/ScreenOverlay.h"
#include "graphics/Surface.h"
#include "platform/DisplayGeometry.h"
#include "platform/PresentPacer.h"
#include "platform/WindowPlace.h"

// Whether --scale, --native and --handheld-size mean anything on this target. Where they do, the
// picture is composed at the game's own size unless --handheld-size asks for the handheld's.
bool windowSizeOptionsApply();

class ScreenOutput {
public:
    // Sets the first video mode for a width × height picture of `bpp` bits. `scale` 0 lets the
    // desktop choose the window scale. Returns false, with SDL's error set, when there is no mode.
    bool open(int width, int height, int bpp, int scale, bool fullscreen);

    // Switches between the window and the full screen. False when the switch failed (the old mode
    // is kept). `redraw` tells whether the picture must be presented again.
    bool setFullscreen(bool on, bool& redraw);

    // Shows the window `scale` times as large from now on (a full screen keeps its size until it is
    // left). False when the scale is out of range or the target has one screen size.
    bool setWindowScale(int scale);

    // The surface the engine composes into, width × height.
    SDL_Surface* picture() const { return picture_; }
    int scale() const { return view_.scale; }
    const Viewport& viewport() const { return view_; }

    // A resized window (SDL_VIDEORESIZE): the picture is shown at the largest whole scale that
    // fits, centred on black. True when the picture must be presented again.
    bool resize(int width, int height);
    // Marks and notices shown over the picture; the desktop draws them, the handheld does not.
    ScreenOverlay overlay;

    // Shows the picture's rectangle (picture pixels) on the device.
    void update(const SDL_Rect& rect);
    void updateAll();

    // Whether a frame of many that come faster than the display shows them (the steps of an
    // effect) is shown if drawn now: at most 60 such frames a second are, counting every update.
    // One that is not is best not drawn at all.
    bool admitPacedFrame();
    // Updates shown so far, paced or not (a frame may take several).
    long presents() const { return presents_; }

    // Turns the pointer positions of a mouse event from device pixels into picture pixels. Every
    // event goes through here before the engine sees it.
    void mapEvent(SDL_Event& event) const;
    // The pointer's position in picture pixels.
    void pointerPosition(int& x, int& y) const;
    // Moves the pointer to a position in picture pixels.
    void warpPointer(int x, int y) const;

private:
    bool setMode(bool fullscreen);
    Size fullscreenSize() const;
    Size modeSize(bool fullscreen) const;
    // Enlarges the rectangle (picture pixels) into the device's surface and shows it.
    void present(const SDL_Rect& rect);

    SDL_Surface* window_ = nullptr;   // the device's surface, owned by SDL
    SDL_Surface* picture_ = nullptr;  // window_ itself or owned_picture_
    SurfacePtr owned_picture_;
    int bpp_ = 16;
    int mode_bpp_ = 16;     // what the video mode is asked for: 0 for the display's own format
    Size window_size_;      // the window's size, kept while the full screen is shown
    bool fullscreen_ = false;
    std::optional<WindowPlace> window_place_;  // where the window was before the full screen
    Size desktop_;
    Viewport view_;
    PixelConversion conversion_;  // picture pixels to the device's format
    PresentPacer pacer_;
    long presents_ = 0;
};
