// Where the beetle goes, as the rules see it: the cell of a position,
// whether a tile lets the beetle in, the heading a tile sends it on with, and
// the cell it comes into next. The rules (Rules.cpp) are made of these, and
// whatever steers the beetle (the run finder, the soak's bot) asks them.
#pragma once

#include "playfield/Cell.h"
#include <cstdint>

class CGame;

// A cell of the grid, and the heading the beetle goes into it with.
struct Ahead {
    int32_t col;
    int32_t row;
    int32_t heading;
};

// The cell of a beetle position, by its reference point 4 pixels right of
// and below it.
int32_t CellOf(int32_t position);
// Whether the beetle, heading this way, may come into the cell.
bool MayEnter(const Cell& cell, int32_t heading);
// The heading the beetle leaves a cell with, having come in with `heading`:
// a curve turns it at the centre.
int32_t HeadingOut(const Cell& cell, int32_t heading);
// The cell next to (col, row) in the heading's direction; past an edge, the
// one at the opposite edge, as the beetle crosses.
Ahead Neighbour(int32_t col, int32_t row, int32_t heading);
// The cell the beetle in play comes into next, with its heading then: out of
// the cell it is in, after the turn of a curve there.
Ahead CellAhead(const CGame& game);
