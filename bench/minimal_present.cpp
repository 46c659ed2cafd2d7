// The yardstick of bench/effect-cpu-share: a minimal SDL 1.2 program that does nothing but present
// a window at the display's own depth, 60 frames a second, each frame a full window of new pixels.
//   build/bench/minimal_present WIDTH HEIGHT SECONDS [fullscreen]
#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv)
{
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s WIDTH HEIGHT SECONDS [fullscreen]\n", argv[0]);
        return 2;
    }
    const int w = std::atoi(argv[1]), h = std::atoi(argv[2]);
    const Uint32 duration_ms = static_cast<Uint32>(std::atof(argv[3]) * 1000);
    const bool fullscreen = argc > 4 && std::strcmp(argv[4], "fullscreen") == 0;
    if (SDL_Init(SDL_INIT_VIDEO) < 0) {
        std::fprintf(stderr, "SDL_Init: %s\n", SDL_GetError());
        return 1;
    }
    SDL_Surface* screen = SDL_SetVideoMode(w, h, 0, SDL_ANYFORMAT | (fullscreen ? SDL_FULLSCREEN : 0));
    if (!screen) {
        std::fprintf(stderr, "SDL_SetVideoMode: %s\n", SDL_GetError());
        SDL_Quit();
        return 1;
    }
    const Uint32 start = SDL_GetTicks();
    int frames = 0;
    for (Uint32 now = start; now - start < duration_ms; now = SDL_GetTicks()) {
        const Uint8 level = static_cast<Uint8>(frames * 2);
        SDL_FillRect(screen, nullptr, SDL_MapRGB(screen->format, level, level, level));
        SDL_UpdateRect(screen, 0, 0, 0, 0);
        ++frames;
        SDL_Event event;
        while (SDL_PollEvent(&event)) {
        }
        const Uint32 next = start + static_cast<Uint32>(frames) * 1000 / 60;
        const Uint32 after = SDL_GetTicks();
        if (next > after)
            SDL_Delay(next - after);
    }
    std::printf("%d frames of %d x %d at %d bits per pixel\n", frames, screen->w, screen->h, screen->format->BitsPerPixel);
    SDL_Quit();
    return 0;
}
