// Fuzz target: one picture file, loaded, checked and drawn the way the game
// does with each of its pictures.
#include "Input.h"
#include "gfx/LoadImage.h"
#include <SDL.h>

namespace
{
SDL_Surface* screen = nullptr;
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    screen = OpenDummyDisplay();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const char* path = InputPath(".bmp");
    if (!WriteInput(path, data, size))
        abort();
    SDL_Surface* picture = LoadImage(path);
    if (!picture)
        return 0;
    // The tile sheet's layout, the largest any picture is checked against.
    PictureCovers(picture, 324, 144);
    SDL_SetAlpha(picture, 0, 255);
    SDL_Rect at = {0, 0, 0, 0};
    SDL_UpperBlit(picture, nullptr, screen, &at);
    SDL_FreeSurface(picture);
    return 0;
}
