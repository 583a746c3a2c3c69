// The beetle: an animated sprite with an exact position and a heading.
#include "beetle/Beetle.h"
#include "playfield/Cell.h"

CBeetle::CBeetle()
    : CSpriteAnim("Beetle.bmp", 4, 4), m_fx(0), m_fy(0), m_entering(false), m_col(0), m_row(0)
{
    m_animate = true;
}

void CBeetle::Reset(int32_t startCol, int32_t startRow)
{
    m_column = DirUp;
    m_fx = 300.0f;
    m_fy = 142.0f;
    m_x = 300;
    m_y = 142;
    m_entering = true;
    m_col = startCol;
    m_row = startRow;
}

void CBeetle::PlaceOnTile(int32_t rotation)
{
    m_entering = false;
    m_x = TileSize * m_col + 14;
    m_y = TileSize * m_row + 14;
    m_fx = float(m_x);
    m_fy = float(m_y);
    if (rotation >= 0 && rotation <= 3)
        m_column = (rotation + 2) % 4;
}

// All arithmetic is single precision, and positions truncate toward zero
// (-0.6 becomes 0): the rules depend on both, frame for frame.
void CBeetle::Advance(bool fast)
{
    if (m_entering) {
        // The crawl-in keeps its own pace, also in fast-forward.
        m_fy = m_fy - 0.4f;
        m_y = int32_t(m_fy);
        return;
    }
    const float speed = fast ? 1.0f : 0.2f;
    switch (m_column) {
    case DirUp:
        m_fy = m_fy - speed;
        break;
    case DirRight:
        m_fx = m_fx + speed;
        break;
    case DirDown:
        m_fy = m_fy + speed;
        break;
    case DirLeft:
        m_fx = m_fx - speed;
        break;
    }
    m_x = int32_t(m_fx);
    m_y = int32_t(m_fy);
}

void CBeetle::TurnLeft()
{
    m_column = (m_column + 3) % 4;
}

void CBeetle::TurnRight()
{
    m_column = (m_column + 1) % 4;
}

void CBeetle::SetPosition(int32_t x, int32_t y)
{
    m_x = x;
    m_y = y;
    m_fx = float(x);
    m_fy = float(y);
}
