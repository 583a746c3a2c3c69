// The playfield: generation, tile operations and drawing.
#include "playfield/Level.h"
#include "gfx/LoadImage.h"
#include <cstdlib>

namespace
{

// Per thread, as the random numbers are: threads that replay runs side by
// side count each their own.
thread_local uint64_t draws = 0;

// rand(), counted.
int Random()
{
    ++draws;
    return rand();
}

} // namespace

uint64_t RandomDraws()
{
    return draws;
}

void CountRandomDrawsFromZero()
{
    draws = 0;
}

CLevel::CLevel() : m_cells(), m_image(LoadImage("Tiles.bmp"))
{
    if (!m_image)
        throw "Level graphics could not be loaded.";
    m_startRow = 0;
    m_exitRequired = false;
    m_startCol = 0;
}

CLevel::~CLevel()
{
    SDL_FreeSurface(m_image);
}

// The order of the Random() calls below is part of the game: the same sequence
// of numbers must always give the same level.
void CLevel::Generate(uint32_t levelNumber)
{
    m_exitRequired = false;
    for (auto& column : m_cells)
        for (Cell& cell : column)
            cell = Cell{};

    m_startCol = Random() % GridColumns;
    m_startRow = Random() % GridRows;
    m_cells[m_startCol][m_startRow].kind = TileOneWay;
    m_cells[m_startCol][m_startRow].rotation = Random() % 4;

    // The extra one-way tile and the exit may land on the start cell (or on
    // each other) and simply replace what is there.
    if (levelNumber > 3) {
        int col = Random() % GridColumns;
        int row = Random() % GridRows;
        m_cells[col][row].kind = TileOneWay;
        m_cells[col][row].rotation = Random() % 4;
    }
    if (levelNumber > 5) {
        m_exitRequired = true;
        int col = Random() % GridColumns;
        int row = Random() % GridRows;
        m_cells[col][row].kind = TileExit;
        m_cells[col][row].rotation = Random() % 4;
    }

    // Signed on purpose: above level 20 the divisor is negative, and the
    // truncating remainder is zero exactly when it is for |divisor|.
    int32_t divisor = 40 - 2 * int32_t(levelNumber);
    if (divisor == 0)
        divisor = 2;
    for (int row = 0; row < GridRows; ++row) {
        for (int col = 0; col < GridColumns; ++col) {
            Cell& cell = m_cells[col][row];
            if (cell.kind != TileEmpty)
                continue;
            int b = Random() % 1000;
            if (b <= 124)
                cell.kind = TileCross;
            else if (b >= 450)
                cell.kind = TileCurve;
            else
                cell.kind = Random() % divisor == 0 ? TileBonus : TileStraight;
            cell.rotation = Random() % 4;
        }
    }
}

void CLevel::MarkUsed(int32_t col, int32_t row)
{
    Cell& cell = m_cells[col][row];
    if (cell.kind == TileCross || cell.kind == TileOneWay)
        return;
    cell.state = StateUsed;
}

bool CLevel::MayTurn(int32_t col, int32_t row) const
{
    const Cell& cell = m_cells[col][row];
    return !(cell.kind == TileOneWay && m_startCol == -1) && cell.state != StateVisited;
}

void CLevel::Rotate(int32_t col, int32_t row, bool clockwise)
{
    if (!MayTurn(col, row))
        return;
    // The 2-bit field wraps 3 -> 0 and 0 -> 3 by itself.
    Cell& cell = m_cells[col][row];
    cell.rotation = clockwise ? cell.rotation + 1 : cell.rotation - 1;
}

void CLevel::Reshuffle(int32_t col, int32_t row)
{
    // One hole, never in the cell being entered nor on a one-way or exit
    // tile; drawing an existing hole first adds none. Column is drawn first.
    for (;;) {
        int c = Random() % GridColumns;
        int r = Random() % GridRows;
        Cell& cell = m_cells[c][r];
        if (c == col && r == row) {
            if (cell.kind == TileEmpty)
                break;
            continue;
        }
        if (cell.kind == TileEmpty)
            break;
        if (cell.kind == TileOneWay || cell.kind == TileExit)
            continue;
        cell.kind = TileEmpty;
        break;
    }

    // Then clear every mark and turn bonus and one-way tiles into straight or
    // curve tiles by the parity of one draw each, in row order.
    for (int r = 0; r < GridRows; ++r) {
        for (int c = 0; c < GridColumns; ++c) {
            Cell& cell = m_cells[c][r];
            cell.state = StateFresh;
            if (cell.kind == TileBonus || cell.kind == TileOneWay)
                cell.kind = Random() % 2 ? TileStraight : TileCurve;
        }
    }
}

void CLevel::Draw(SDL_Surface* screen)
{
    for (int row = 0; row < GridRows; ++row) {
        for (int col = 0; col < GridColumns; ++col) {
            const Cell& cell = m_cells[col][row];
            SDL_Rect source = {0, 0, TileSize, TileSize};
            if (cell.kind == TileEmpty) {
                // sheet column 0, row 0, whatever the state
            } else if (cell.state == StateUsed) {
                source.y = TileSize;
            } else {
                source.x = Sint16(TileSize * cell.kind);
                source.y = Sint16(TileSize * cell.rotation);
                if (cell.state == StateVisited) {
                    if (cell.kind == TileStraight || cell.kind == TileBonus)
                        source.x = 7 * TileSize;
                    else if (cell.kind == TileCurve)
                        source.x = 8 * TileSize;
                }
            }
            SDL_Rect destination = {Sint16(TileSize * col), Sint16(TileSize * row), 0, 0};
            SDL_UpperBlit(m_image, &source, screen, &destination);
        }
    }
}
