// The screen the engine draws on. The engine composes a picture of its own size; the display puts
// it on the device: unchanged on the handheld, enlarged in a window or a full screen on a desktop.
// ScreenOutput.desktop.cpp and ScreenOutput.handheld.cpp define it; the build option TOVRANE_HANDHELD picks one.
#pragma once

#include <SDL.h>

#include "graphics/ScreenOverlay.h"
#include "graphics/Surface.h"
#include "platform/DisplayGeometry.h"

// Whether --scale and --native mean anything on this target.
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

    // Marks and notices shown over the picture; the desktop draws them, the handheld does not.
    ScreenOverlay overlay;

    // Shows the picture's rectangle (picture pixels) on the device.
    void update(const SDL_Rect& rect);
    void updateAll();

    // Turns the pointer positions of a mouse event from device pixels into picture pixels. Every
    // event goes through here before the engine sees it.
    void mapEvent(SDL_Event& event) const;
    // The pointer's position in picture pixels.
    void pointerPosition(int& x, int& y) const;
    // Moves the pointer to a position in picture pixels.
    void warpPointer(int x, int y) const;

private:
    bool setMode(bool fullscreen);
    // Where the picture goes in the window or the full screen, and the video mode's size.
    Viewport viewportFor(bool fullscreen) const;
    Size fullscreenSize() const;
    Size modeSize(bool fullscreen) const;

    SDL_Surface* window_ = nullptr;   // the device's surface, owned by SDL
    SDL_Surface* picture_ = nullptr;  // window_ itself or owned_picture_
    SurfacePtr owned_picture_;
    int bpp_ = 16;
    int window_scale_ = 1;
    Size desktop_;
    Viewport view_;
};
