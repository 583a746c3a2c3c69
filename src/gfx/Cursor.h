// The animated frame marking the playfield cell the player works on.
#pragma once

#include "gfx/SpriteAnim.h"

// Move codes of the cursor; a numbering of their own, not the beetle's headings.
enum CursorMove { CursorLeft = 0, CursorRight = 1, CursorUp = 2, CursorDown = 3 };

// The cell a new cursor stands on.
const int32_t CursorStartCol = 4, CursorStartRow = 3;

class CCursor : public CSpriteAnim
{
  public:
    CCursor();

    // Moves one cell, wrapping round the grid; true when it wrapped.
    bool Move(int code);
    // Puts the cursor on cell (col, row), drawn there too.
    void Place(int32_t col, int32_t row);

    int32_t m_col;
    int32_t m_row;
};
