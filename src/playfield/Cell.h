// One cell of the playfield grid, packed into a 32-bit word; the grid's
// geometry comes with it.
#pragma once

#include "gfx/Grid.h"
#include <cstdint>
#include <cstring>

enum TileKind {
    TileEmpty = 0,
    TileOneWay = 1,
    TileStraight = 2,
    TileCurve = 3,
    TileCross = 4,
    TileBonus = 5,
    TileExit = 6
};

enum TileState { StateFresh = 0, StateVisited = 1, StateUsed = 2 };

// Bit fields from the least significant bit: rotation in bits 0-1, kind in
// bits 2-5, state in bits 6-7; the remaining 24 bits are always 0.
// The cell also reads and writes as the whole word, for code that sees the
// grid as plain numbers (a digest, a table of expected words).
struct Cell {
    uint32_t rotation : 2; // quarter turns clockwise
    uint32_t kind : 4;     // a TileKind
    uint32_t state : 2;    // a TileState
    uint32_t reserved : 24;

    operator uint32_t() const
    {
        uint32_t word;
        std::memcpy(&word, this, sizeof word);
        return word;
    }
    Cell& operator=(uint32_t word)
    {
        std::memcpy(this, &word, sizeof word);
        return *this;
    }
};
static_assert(sizeof(Cell) == 4, "a cell is one 32-bit word");
