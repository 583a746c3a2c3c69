// The level end's pause where nothing can cover the screen: the handheld's
// own display, and the browser, whose page keeps the canvas drawn.
#include "platform/Platform.h"

void PlatformWait(SDL_Surface*, Uint32 ms)
{
    SDL_Delay(ms);
}
