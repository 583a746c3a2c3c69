// The one way pictures are read: BMP from the current directory, exactly
// magenta (and, in a picture with an alpha channel, every pixel less than half
// opaque) transparent by colour key, converted once to the display format.
#pragma once

#include <SDL.h>

// The largest width and height a picture may claim. The largest of the game's
// pictures is the 324 x 144 tile sheet on a 320 x 240 screen; 1024 leaves room
// for art three times as large while each of the copies made while loading
// stays within 1024 x 1024 x 4 bytes = 4 MB.
const int PictureSideLimit = 1024;

// Returns a surface owned by the caller, or null when the file cannot be
// opened, claims a size beyond PictureSideLimit or more pixel bytes than it
// holds, or cannot be read as a BMP picture or converted; SDL_GetError() then
// says why.
SDL_Surface* LoadImage(const char* fileName);

// True when `picture` is at least width x height pixels; otherwise false, with
// SDL_GetError() giving both sizes. Larger pictures pass, so art can grow.
bool PictureCovers(const SDL_Surface* picture, int width, int height);
