// The status line under the playfield, kept in view however long the game.
#pragma once

#include <SDL.h>
#include <SDL_ttf.h>

// Where the status line starts, just below the six rows of tiles.
const int StatusX = 10, StatusY = 218;

// The status line `text` rendered in black, and the x at which it is drawn.
// It is the text as given, in `font` at StatusX, whenever that fits on the
// 320-pixel screen. A line that would pass the right edge (a long game, or a
// wide font) keeps its labels and numbers but has the three spaces between
// its parts narrowed to two, then to one; it then moves left as far as it
// must, never past x = 0; and only then is it written in `narrowFont`, the
// same font at a smaller size, where there is one. Null when nothing renders.
SDL_Surface* RenderStatusLine(TTF_Font* font, TTF_Font* narrowFont, const char* text, int* x);

// The width in pixels of the widest status line a game can show in `font`
// (level 99, five-digit scores, a four-digit bonus), with one-space gaps.
int WidestStatusLine(TTF_Font* font);

// For a font too wide for that line even at x = 0: the font file `fileName`
// opened again at the largest size below `points` (down to 6) at which the
// line fits, with `*narrowPoints` set to it; the smallest tried when none
// fits. Null when the file cannot be opened again.
TTF_Font* OpenNarrowStatusFont(const char* fileName, int points, int* narrowPoints);
