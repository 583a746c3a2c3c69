// The animated frame marking the playfield cell the player works on.
#include "gfx/Cursor.h"
#include "gfx/Grid.h"

CCursor::CCursor() : CSpriteAnim("Cursor.bmp", 4), m_col(CursorStartCol), m_row(CursorStartRow)
{
    m_animate = true;
    Place(m_col, m_row);
}

bool CCursor::Move(int code)
{
    bool wrapped = false;
    switch (code) {
    case CursorLeft:
        if (--m_col < 0) {
            m_col = GridColumns - 1;
            wrapped = true;
        }
        break;
    case CursorRight:
        if (++m_col > GridColumns - 1) {
            m_col = 0;
            wrapped = true;
        }
        break;
    case CursorUp:
        if (--m_row < 0) {
            m_row = GridRows - 1;
            wrapped = true;
        }
        break;
    case CursorDown:
        if (++m_row > GridRows - 1) {
            m_row = 0;
            wrapped = true;
        }
        break;
    }
    // Also for an unknown code, so the drawn position always follows the cell.
    Place(m_col, m_row);
    return wrapped;
}

void CCursor::Place(int32_t col, int32_t row)
{
    m_col = col;
    m_row = row;
    m_x = TileSize * col;
    m_y = TileSize * row;
}
