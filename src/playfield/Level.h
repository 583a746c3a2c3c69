// The playfield: an 8 x 6 grid of path tiles drawn from one tile sheet.
#pragma once

#include "gfx/GfxObject.h"
#include "playfield/Cell.h"

// The playfield's draws from rand() in this thread since they were last
// counted from zero, which the game does as it seeds the generator: with the
// seed, they say where in the sequence of random numbers the game stands.
uint64_t RandomDraws();
void CountRandomDrawsFromZero();

class CLevel : public CGfxObject
{
  public:
    // Loads "Tiles.bmp"; throws the const char* "Level graphics could not be
    // loaded." when it cannot.
    CLevel();
    ~CLevel();
    CLevel(const CLevel&) = delete;
    CLevel& operator=(const CLevel&) = delete;

    void Generate(uint32_t levelNumber);
    void MarkUsed(int32_t col, int32_t row);
    // Whether Rotate turns the tile: one-way tiles are locked once the beetle
    // stands on the grid, and a visited tile (the one under the beetle, or a
    // cross or one-way tile it has been on) never turns.
    bool MayTurn(int32_t col, int32_t row) const;
    void Rotate(int32_t col, int32_t row, bool clockwise);
    void Reshuffle(int32_t col, int32_t row);
    void Draw(SDL_Surface* screen) override;

    Cell m_cells[GridColumns][GridRows]; // [column][row]
    SDL_Surface* m_image;
    bool m_exitRequired;
    int32_t m_startCol; // -1 once the beetle stands on the grid
    int32_t m_startRow;
};
