// The one image-loading sequence shared by every picture of the game.
#include "gfx/LoadImage.h"

SDL_Surface* LoadImage(const char* fileName)
{
    SDL_RWops* stream = SDL_RWFromFile(fileName, "rb");
    // Loading from a null stream would only replace SDL's reason ("couldn't
    // open ...") with a less useful one, so stop here with the same result.
    if (!stream)
        return nullptr;
    SDL_Surface* loaded = SDL_LoadBMP_RW(stream, 1);
    if (!loaded)
        return nullptr;

    // The key is mapped in the file's own format; SDL_DisplayFormat carries
    // it over into the converted surface.
    SDL_SetColorKey(loaded, SDL_SRCCOLORKEY, SDL_MapRGB(loaded->format, 255, 0, 255));
    SDL_Surface* converted = SDL_DisplayFormat(loaded);
    SDL_FreeSurface(loaded);
    return converted;
}
