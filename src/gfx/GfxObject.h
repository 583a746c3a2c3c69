// Base of everything the game draws: a position on the screen and one Draw.
#pragma once

#include <SDL.h>
#include <cstdint>

// The drawable classes have no virtual destructor on purpose: every object is
// created with new and deleted through a pointer of its own concrete class.
class CGfxObject
{
  public:
    virtual void Draw(SDL_Surface* screen) = 0;

    int32_t m_x = 0;
    int32_t m_y = 0;
};
