// The floor under the game's processor use on a desktop, for
// scripts/cpu-use.sh: the display opened as the game opens it, and an
// unchanged screen shown at the game's frame rate with the game's idle nap.
// Whatever this costs is the SDL layer's showing of frames, not the game's.
#include "platform/Platform.h"
#include <cstdio>

int main()
{
    PlatformPrepare();
    if (SDL_Init(SDL_INIT_VIDEO) < 0) {
        fprintf(stderr, "flip-only: %s\n", SDL_GetError());
        return 1;
    }
    SDL_Surface* screen =
        SDL_SetVideoMode(320, 240, 16, SDL_HWSURFACE | SDL_DOUBLEBUF | SDL_FULLSCREEN);
    if (!screen) {
        fprintf(stderr, "flip-only: %s\n", SDL_GetError());
        SDL_Quit();
        return 1;
    }
    SDL_WM_SetCaption("crawlway flip-only", "crawlway");
    SDL_ShowCursor(SDL_DISABLE);
    SDL_FillRect(screen, nullptr, SDL_MapRGB(screen->format, 255, 255, 192));

    // The main loop's pacing: a frame at the first tick after it is due.
    Uint32 nextFrame = SDL_GetTicks() + 16;
    for (bool running = true; running;) {
        SDL_Event event;
        if (SDL_PollEvent(&event)) {
            running = event.type != SDL_QUIT && event.type != SDL_KEYDOWN;
            continue;
        }
        const Uint32 now = SDL_GetTicks();
        if (Sint32(now - nextFrame) > 0) {
            SDL_Flip(screen);
            nextFrame = now + 16;
        } else {
            PlatformIdle(nextFrame + 1 - now);
        }
    }
    SDL_Quit();
    return 0;
}
