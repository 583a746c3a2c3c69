// The handheld itself: joystick 0 is its button block and the display is
// its own screen, so there is nothing to stand in for.
#include "platform/Platform.h"

void PlatformPrepare() {}

bool PlatformKeyboardStandsIn()
{
    return false;
}

bool PlatformSilenceStandsIn()
{
    return false;
}

bool PlatformVideoDriverAccepted(const char*)
{
    return true;
}

void PlatformTranslateEvent(SDL_Event*) {}

int PlatformButtonForKey(SDLKey)
{
    return -1;
}

void PlatformIdle() {}

SDL_Surface* PlatformDisplayFormat(SDL_Surface* loaded)
{
    // SDL carries the colour key over into the converted surface.
    return SDL_DisplayFormat(loaded);
}
