// Fuzz target: one font file, opened at the game's size, checked as start-up
// checks it, and, when it passes, written with as the menu writes.
#include "Input.h"
#include "app/Game.h"
#include "gfx/Menu.h"
#include <SDL.h>
#include <SDL_ttf.h>

namespace
{
SDL_Surface* screen = nullptr;
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    screen = OpenDummyDisplay();
    if (TTF_Init() == -1)
        abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const char* path = InputPath(".ttf");
    if (!WriteInput(path, data, size))
        abort();
    TTF_Font* font = TTF_OpenFont(path, 12);
    if (!font)
        return 0;
    if (FontWritesTheGame(font)) {
        CMenu menu(font);
        menu.Draw(screen);
    }
    TTF_CloseFont(font);
    return 0;
}
