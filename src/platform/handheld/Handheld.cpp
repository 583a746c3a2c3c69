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

void PlatformPrepareWindow() {}

void PlatformPresent(SDL_Surface* screen, bool)
{
    SDL_Flip(screen);
}

void PlatformNotePlaying(bool) {}

void PlatformIdle(Uint32) {}

SDL_Surface* PlatformDisplayFormat(SDL_Surface* loaded)
{
    // SDL carries the colour key over into the converted surface.
    return SDL_DisplayFormat(loaded);
}

void PlatformDisplayOpened()
{
    // The touch screen of some models reports as a mouse the game has no use for.
    SDL_EventState(SDL_MOUSEMOTION, SDL_IGNORE);
    SDL_EventState(SDL_MOUSEBUTTONDOWN, SDL_IGNORE);
    SDL_EventState(SDL_MOUSEBUTTONUP, SDL_IGNORE);
}

void PlatformReadButtons(SDL_Joystick* joystick, Uint8* buttons)
{
    const int count = joystick ? SDL_JoystickNumButtons(joystick) : 0;
    for (int button = 0; button < ButtonCount; ++button)
        buttons[button] = button < count && SDL_JoystickGetButton(joystick, button) ? 1 : 0;
}
