// The parts of SDL 1.2 that emscripten's SDL headers (modelled on a later SDL) lack: the CD-ROM
// interface and SDL_RWFromFP taking a FILE; and how SDL widens 565 pixels. Every source of the browser build includes this first; the page has no CD drive.
#pragma once

#include <SDL.h>

#ifndef SDL_INIT_CDROM
#define SDL_INIT_CDROM 0x00000100
#endif

#define CD_FPS 75
#define SDL_MAX_TRACKS 99

typedef struct SDL_CDtrack {
    Uint8 id;
    Uint8 type;
    Uint16 unused;
    Uint32 length;
    Uint32 offset;
} SDL_CDtrack;

typedef enum { CD_TRAYEMPTY, CD_STOPPED, CD_PLAYING, CD_PAUSED, CD_ERROR = -1 } CDstatus;

typedef struct SDL_CD {
    int id;
    CDstatus status;
    int numtracks;
    int cur_track;
    int cur_frame;
    SDL_CDtrack track[SDL_MAX_TRACKS + 1];
} SDL_CD;

#ifdef __cplusplus
extern "C" {
#endif
int SDL_CDNumDrives(void);
SDL_CD* SDL_CDOpen(int drive);
CDstatus SDL_CDStatus(SDL_CD* cdrom);
int SDL_CDPlayTracks(SDL_CD* cdrom, int start_track, int start_frame, int ntracks, int nframes);
int SDL_CDStop(SDL_CD* cdrom);
void SDL_CDClose(SDL_CD* cdrom);
#ifdef __cplusplus
}

#include <cstdio>

// An RGB565 pixel as 0xRRGGBB the way the desktop's SDL widens it into 32-bit pixels (the
// screenshot and the canvas). Its table looks up the two bytes of the pixel apart, so green, split
// between them, is the sum of its two parts, each scaled to 0..255 and rounded down.
inline Uint32 widen565(Uint16 pixel)
{
    const Uint32 r = pixel >> 11, g = (pixel >> 5) & 0x3F, b = pixel & 0x1F;
    const Uint32 green = (g >> 3) * 8 * 255 / 63 + (g & 7) * 255 / 63;
    return ((r * 255 / 31) << 16) | (green << 8) | (b * 255 / 31);
}

inline SDL_RWops* SDL_RWFromFP(FILE* file, int autoclose)
{
    return SDL_RWFromFP(static_cast<void*>(file), autoclose ? SDL_TRUE : SDL_FALSE);
}
#endif
