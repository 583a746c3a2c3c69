// The beetle: an animated sprite with an exact position and a heading.
#pragma once

#include "gfx/SpriteAnim.h"

// Headings, shared by the whole game; turning right adds 1 modulo 4.
enum Heading { DirUp = 0, DirRight = 1, DirDown = 2, DirLeft = 3 };

class CBeetle : public CSpriteAnim
{
  public:
    CBeetle();

    // Back to the entry position beside the playfield, facing up, crawling in
    // toward the start cell (startCol, startRow).
    void Reset(int32_t startCol, int32_t startRow);
    // Puts the beetle on the centre of the start cell, leaving it opposite
    // to the way a one-way tile of that rotation is entered.
    void PlaceOnTile(int32_t rotation);
    // One frame of movement.
    void Advance(bool fast);
    void TurnLeft();
    void TurnRight();
    void SetPosition(int32_t x, int32_t y);

    // The heading lives in m_column, so the sheet column drawn always shows it.
    float m_fx;
    float m_fy;
    bool m_entering;
    int32_t m_col;
    int32_t m_row;
};
