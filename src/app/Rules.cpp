// The rules of the game: what each frame of the beetle's movement means, and
// how a level is won or lost.
#include "app/Ahead.h"
#include "app/Game.h"
#include "app/StateLog.h"
#include "beetle/Beetle.h"
#include "gfx/InchGauge.h"
#include "gfx/Menu.h"
#include "platform/Platform.h"
#include "playfield/Level.h"
#include <cstdlib>
#include <ctime>

namespace
{

// Remainders of truncating division: a negative position is never a centre.
bool AtCentre(int32_t x, int32_t y)
{
    return x % TileSize == 14 && y % TileSize == 14;
}

// Silent while a run is replayed without being watched.
void Play(const CGame& game, Mix_Chunk* chunk)
{
    if (!game.m_headless)
        Mix_PlayChannelTimed(-1, chunk, 0, -1);
}

} // namespace

// Division truncates toward zero, so column -1 is reached only at x = -40,
// while column 8 is reached at x = 284.
int32_t CellOf(int32_t position)
{
    return (position + 4) / TileSize;
}

bool MayEnter(const Cell& cell, int32_t heading)
{
    if (cell.kind == TileEmpty || cell.state == StateUsed)
        return false;
    const int32_t rotation = cell.rotation;
    switch (cell.kind) {
    case TileStraight:
    case TileBonus:
        return (heading & 1) == (rotation & 1);
    case TileOneWay:
    case TileExit:
        return heading == rotation;
    case TileCurve:
        return heading != (rotation + 2) % 4 && heading != (rotation + 3) % 4;
    default:
        return true;
    }
}

int32_t HeadingOut(const Cell& cell, int32_t heading)
{
    // Left when it came in along the curve's rotation, right when it came in
    // a quarter turn on from it. At most one of these holds, and after the
    // turn neither does: the beetle turns once although it stays on the
    // centre for several frames.
    if (cell.kind != TileCurve)
        return heading;
    if (heading == int32_t(cell.rotation))
        return (heading + 3) % 4;
    if (heading == int32_t(cell.rotation + 1) % 4)
        return (heading + 1) % 4;
    return heading;
}

Ahead Neighbour(int32_t col, int32_t row, int32_t heading)
{
    static const int32_t stepCol[4] = {0, 1, 0, -1}; // by heading: up, right, down, left
    static const int32_t stepRow[4] = {-1, 0, 1, 0};
    return {(col + stepCol[heading] + GridColumns) % GridColumns,
            (row + stepRow[heading] + GridRows) % GridRows, heading};
}

Ahead CellAhead(const CGame& game)
{
    const CBeetle& beetle = *game.m_beetle;
    const int32_t col = CellOf(beetle.m_x), row = CellOf(beetle.m_y);
    return Neighbour(col, row, HeadingOut(game.m_level->m_cells[col][row], beetle.m_column));
}

void CGame::Update()
{
    const int32_t oldX = m_beetle->m_x;
    const int32_t oldY = m_beetle->m_y;
    m_beetle->Advance(m_fast);

    if (m_beetle->m_entering) {
        if (m_beetle->m_y <= 9) {
            m_beetle->PlaceOnTile(
                m_level->m_cells[m_level->m_startCol][m_level->m_startRow].rotation);
            m_level->m_startCol = -1; // one-way tiles are locked from now on
        }
        return;
    }

    const int32_t oldCol = CellOf(oldX);
    const int32_t oldRow = CellOf(oldY);
    int32_t col = CellOf(m_beetle->m_x);
    int32_t row = CellOf(m_beetle->m_y);
    const int32_t heading = m_beetle->m_column;

    if (col == oldCol && row == oldRow) {
        const Cell& cell = m_level->m_cells[col][row];
        if (!AtCentre(m_beetle->m_x, m_beetle->m_y))
            return;
        if (cell.kind == TileCurve) {
            m_beetle->m_column = HeadingOut(cell, heading);
        } else if (cell.kind == TileExit) {
            EndLevel(TileExit);
        }
        return;
    }

    bool crossed = true;
    if (col < 0)
        col = GridColumns - 1;
    else if (col > GridColumns - 1)
        col = 0;
    else if (row < 0)
        row = GridRows - 1;
    else if (row > GridRows - 1)
        row = 0;
    else
        crossed = false;

    const Cell entered = m_level->m_cells[col][row];
    if (!MayEnter(entered, heading)) {
        EndLevel(TileKind(entered.kind));
        return;
    }

    const uint32_t before = m_score;
    m_score += m_fast ? 8 : 4;
    if (m_level->m_cells[oldCol][oldRow].kind == TileBonus)
        m_bonus += m_fast ? 40 : 20;
    if (before < m_scoreNeeded && m_score >= m_scoreNeeded)
        Play(*this, m_sndPoints);

    if (crossed) {
        m_bonus += 3;
        m_fast = false;
        Play(*this, m_sndTunnel);
        if (m_gauge->m_full)
            m_level->Reshuffle(col, row);
        m_gauge->m_full = false;
        // Back in at the opposite edge, the reference point 4 pixels inside it.
        const int32_t left = TileSize * col;
        const int32_t top = TileSize * row;
        switch (heading) {
        case DirUp:
            m_beetle->SetPosition(left + 14, top + 28);
            break;
        case DirRight:
            m_beetle->SetPosition(left, top + 14);
            break;
        case DirDown:
            m_beetle->SetPosition(left + 14, top);
            break;
        case DirLeft:
            m_beetle->SetPosition(left + 28, top + 14);
            break;
        }
    }

    m_gauge->Step();
    m_level->MarkUsed(oldCol, oldRow);
    m_level->m_cells[col][row].state = StateVisited;
}

void CGame::EndLevel(TileKind kind)
{
    m_fast = false;
    // The pending bonus does not count toward the score needed.
    const bool lost = m_score < m_scoreNeeded || (m_level->m_exitRequired && kind != TileExit);
    m_score += m_bonus;
    m_bonus = 0;

    RecordLevelEnd();
    if (lost) {
        // The run ends with the score and the field the game was lost with.
        EndRecording();
        Play(*this, m_sndGameOver);
        NoteState(*this, "lost");
        if (!m_headless)
            PlatformWait(m_screen, LevelEndWait());
        m_score = 0;
        m_levelNumber = 1;
        if (m_seedGiven) {
            // After today's game, or one played from a run's start, the
            // draws that game left would lay its next field: anyone could
            // rehearse it. The next game is seeded afresh instead.
            const uint32_t given = m_seed;
            m_seed = uint32_t(time(nullptr));
            if (m_seed == given)
                ++m_seed;
            srand(m_seed);
            CountRandomDrawsFromZero();
            m_seedGiven = false;
        }
        m_fieldDraws = RandomDraws();
        m_level->Generate(1);
        m_beetle->Reset(m_level->m_startCol, m_level->m_startRow);
        PrepareLevel();
        m_menu->m_active = true;
    } else {
        Play(*this, m_sndNewLevel);
        NoteState(*this, "won");
        if (!m_headless)
            PlatformWait(m_screen, LevelEndWait());
        ++m_levelNumber;
        m_level->Generate(m_levelNumber);
        m_beetle->Reset(m_level->m_startCol, m_level->m_startRow);
        PrepareLevel();
    }
}

void CGame::PrepareLevel()
{
    m_gauge->m_count = 0;
    m_gauge->m_full = false;
    m_scoreNeeded = m_score + 10 * m_levelNumber + 100;
}
