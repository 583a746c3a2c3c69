// The one way pictures are read: BMP from the current directory, magenta as
// the transparent colour key, converted once to the display format.
#pragma once

#include <SDL.h>

// Returns a surface owned by the caller, or null when the file cannot be
// opened, read as a BMP picture or converted; SDL_GetError() then says why.
SDL_Surface* LoadImage(const char* fileName);
