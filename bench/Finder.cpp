// The search for a long steered run (Finder.h).
#include "Finder.h"
#include "app/Game.h"
#include "beetle/Beetle.h"
#include "gfx/Cursor.h"
#include "gfx/InchGauge.h"
#include "gfx/Menu.h"
#include "platform/Platform.h"
#include "playfield/Level.h"
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{

const int StepCol[4] = {0, 1, 0, -1}; // by heading: up, right, down, left
const int StepRow[4] = {-1, 0, 1, 0};

// As the rules find the cell of a position.
int32_t CellOf(int32_t position)
{
    return (position + 4) / TileSize;
}

int Wrap(int value, int size)
{
    return (value % size + size) % size;
}

// The heading the beetle leaves a cell with, having come in with `heading`:
// a curve it came into turns it at the centre, as the rules have it.
int HeadingOut(const Cell& cell, int heading)
{
    if (cell.kind != TileCurve)
        return heading;
    if (heading == int(cell.rotation))
        return (heading + 3) % 4;
    if (heading == int(cell.rotation + 1) % 4)
        return (heading + 1) % 4;
    return heading;
}

// The cell the beetle goes into next, and the heading it goes in with.
struct Ahead {
    int col, row, heading;
};

Ahead CellAhead(const CGame& g)
{
    const int col = CellOf(g.m_beetle->m_x), row = CellOf(g.m_beetle->m_y);
    const int heading = HeadingOut(g.m_level->m_cells[col][row], g.m_beetle->m_column);
    return {Wrap(col + StepCol[heading], GridColumns), Wrap(row + StepRow[heading], GridRows),
            heading};
}

} // namespace

Snapshot CFinder::Save() const
{
    Snapshot s;
    s.Take(m_game);
    s.draws = Draws();
    s.events = m_run.m_events.size();
    return s;
}

void CFinder::Restore(const Snapshot& s)
{
    s.Put(m_game);
    m_run.m_events.resize(s.events);
    // Only a way that drew random numbers moved the generator on.
    if (Draws() != s.draws) {
        srand(m_run.m_seed);
        for (uint64_t i = 0; i < s.draws; ++i)
            rand();
        CountRandomDrawsFromZero();
        m_drawBase = s.draws;
    }
}

// A press and its release before the coming frame, handled as a replay
// handles them.
void CFinder::Tap(int button)
{
    for (const RunKind kind : {RunPress, RunRelease}) {
        const RunEvent event = {m_game.m_runFrame, uint8_t(button), uint8_t(kind)};
        m_run.m_events.push_back(event);
        m_game.ApplyEvent(button, kind);
    }
}

// The cursor the short way round to the cell, then the fewest turns; no
// press at all when the tile already lies so.
void CFinder::TurnTo(int col, int row, int rotation)
{
    const int turns = Wrap(rotation - int(m_game.m_level->m_cells[col][row].rotation), 4);
    if (turns == 0)
        return;
    CCursor& cursor = *m_game.m_cursor;
    const int right = Wrap(col - cursor.m_col, GridColumns);
    for (int n = 0; n < std::min(right, GridColumns - right); ++n)
        Tap(right <= GridColumns / 2 ? ButtonRight : ButtonLeft);
    const int down = Wrap(row - cursor.m_row, GridRows);
    for (int n = 0; n < std::min(down, GridRows - down); ++n)
        Tap(down <= GridRows / 2 ? ButtonDown : ButtonUp);
    if (turns == 3)
        Tap(ButtonA);
    else
        for (int n = 0; n < turns; ++n)
            Tap(ButtonB);
}

// Frames as a replay plays them, up to the next cell the beetle enters or
// the level's end.
Outcome CFinder::Advance()
{
    CGame& g = m_game;
    const uint32_t level = g.m_levelNumber;
    for (;;) {
        const bool entering = g.m_beetle->m_entering;
        const int32_t col = CellOf(g.m_beetle->m_x), row = CellOf(g.m_beetle->m_y);
        g.StepFrame();
        if (g.m_menu->m_active)
            return Lost;
        if (g.m_levelNumber != level)
            return Won;
        if (entering) {
            if (!g.m_beetle->m_entering)
                return Placed;
            continue;
        }
        if (CellOf(g.m_beetle->m_x) != col || CellOf(g.m_beetle->m_y) != row)
            return Entered;
    }
}

// How many cells the beetle could still reach from (col, row), heading
// aside: a rough measure of the room a way leaves.
int CFinder::StepsToExit(int col, int row) const
{
    for (int c = 0; c < GridColumns; ++c)
        for (int r = 0; r < GridRows; ++r)
            if (m_game.m_level->m_cells[c][r].kind == TileExit) {
                const int dc = Wrap(c - col, GridColumns), dr = Wrap(r - row, GridRows);
                return std::min(dc, GridColumns - dc) + std::min(dr, GridRows - dr);
            }
    return 0;
}

int CFinder::Openness(int col, int row) const
{
    bool seen[GridColumns][GridRows] = {};
    int stack[GridColumns * GridRows][2];
    int count = 0, size = 0;
    stack[size][0] = col;
    stack[size][1] = row;
    ++size;
    seen[col][row] = true;
    while (size > 0) {
        --size;
        const int c = stack[size][0], r = stack[size][1];
        ++count;
        for (int h = 0; h < 4; ++h) {
            const int nc = Wrap(c + StepCol[h], GridColumns), nr = Wrap(r + StepRow[h], GridRows);
            const Cell& cell = m_game.m_level->m_cells[nc][nr];
            if (seen[nc][nr] || cell.kind == TileEmpty || cell.state == StateUsed ||
                cell.kind == TileExit)
                continue;
            seen[nc][nr] = true;
            stack[size][0] = nc;
            stack[size][1] = nr;
            ++size;
        }
    }
    return count;
}

// At the start of a level, the beetle crawling in: the start tile may still
// be turned, which chooses the beetle's first heading.
bool CFinder::SearchLevel()
{
    CGame& g = m_game;
    if (g.m_levelNumber > m_levels) {
        LoseTheRest();
        return true;
    }
    m_levelNodes = 0;
    m_best = std::max(m_best, g.m_levelNumber);
    const Snapshot start = Save();
    const int col = g.m_level->m_startCol, row = g.m_level->m_startRow;
    std::vector<std::pair<int, int>> order;
    for (int rotation = 0; rotation < 4; ++rotation) {
        // The beetle leaves the start tile opposite to its rotation.
        const int heading = (rotation + 2) % 4;
        const int nc = Wrap(col + StepCol[heading], GridColumns);
        const int nr = Wrap(row + StepRow[heading], GridRows);
        order.push_back({-Openness(nc, nr), rotation});
    }
    std::sort(order.begin(), order.end());
    for (const auto& choice : order) {
        TurnTo(col, row, choice.second);
        if (!g.m_fast)
            Tap(ButtonX);
        if (Advance() == Placed && SearchNode())
            return true;
        Restore(start);
        if (m_nodes > m_budget)
            return false;
    }
    return false;
}

// The beetle has just come into a cell (or onto the start tile): the tile
// after it is set for one of the ways on, or across the way to end the level.
bool CFinder::SearchNode()
{
    CGame& g = m_game;
    if (++m_nodes > m_budget || ++m_levelNodes > m_budget / 4)
        return false;
    const Ahead ahead = CellAhead(g);
    const int nc = ahead.col, nr = ahead.row, heading = ahead.heading;
    const Cell next = g.m_level->m_cells[nc][nr];

    // Rotations that let the beetle in, and one that does not.
    std::vector<int> ways;
    int barrier = -1;
    if (next.kind == TileEmpty || next.state == StateUsed) {
        ways.push_back(int(next.rotation)); // nothing to do: the level ends
    } else if (next.kind == TileCross) {
        ways.push_back(int(next.rotation));
    } else if (next.kind == TileOneWay) {
        ways.push_back(int(next.rotation)); // locked
    } else if (next.kind == TileCurve) {
        ways.push_back(heading);
        ways.push_back((heading + 3) % 4);
        barrier = (heading + 1) % 4;
    } else if (next.kind == TileExit) {
        ways.push_back(heading);
        barrier = (heading + 1) % 4;
    } else {
        ways.push_back(int(next.rotation & 1) == (heading & 1) ? int(next.rotation)
                                                               : (heading & 1));
        barrier = (ways[0] + 1) % 4;
    }

    const Snapshot before = Save();
    // Ending the level as soon as it is won keeps the game short.
    if (barrier >= 0 && g.m_score >= g.m_scoreNeeded && !g.m_level->m_exitRequired) {
        TurnTo(nc, nr, barrier);
        if (Advance() == Won && SearchLevel())
            return true;
        Restore(before);
        if (m_nodes > m_budget)
            return false;
    }

    // Each way is tried as far as the next cell, then the ways are taken in
    // the order of the room they leave, or toward the exit once it may end
    // the level.
    struct Way {
        int rank;
        int rotation;
    };
    std::vector<Way> tried;
    for (const int rotation : ways) {
        TurnTo(nc, nr, rotation);
        if (!g.m_fast)
            Tap(ButtonX);
        const Outcome outcome = Advance();
        int rank = 0;
        if (outcome == Won) {
            rank = -1000;
        } else if (outcome == Entered) {
            const int col2 = CellOf(g.m_beetle->m_x), row2 = CellOf(g.m_beetle->m_y);
            rank = -Openness(col2, row2);
            if (g.m_level->m_exitRequired && g.m_score + 16 >= g.m_scoreNeeded)
                rank += 100 * StepsToExit(col2, row2);
        } else {
            rank = 1000000; // lost
        }
        tried.push_back({rank, rotation});
        Restore(before);
    }
    std::stable_sort(tried.begin(), tried.end(),
                     [](const Way& a, const Way& b) { return a.rank < b.rank; });
    for (const Way& way : tried) {
        if (way.rank >= 1000000)
            break;
        TurnTo(nc, nr, way.rotation);
        if (!g.m_fast)
            Tap(ButtonX);
        const Outcome outcome = Advance();
        if (outcome == Won && SearchLevel())
            return true;
        if (outcome == Entered && SearchNode())
            return true;
        Restore(before);
        if (m_nodes > m_budget)
            return false;
    }
    return false;
}

// The level after the last one asked for: each tile ahead that can turn is
// turned across the way, and the game is lost.
void CFinder::LoseTheRest()
{
    CGame& g = m_game;
    for (Outcome outcome = Advance(); outcome != Lost; outcome = Advance()) {
        const Ahead ahead = CellAhead(g);
        const int kind = g.m_level->m_cells[ahead.col][ahead.row].kind;
        // A quarter turn off the heading lets no straight, curve or exit in.
        if (kind == TileStraight || kind == TileBonus || kind == TileCurve || kind == TileExit)
            TurnTo(ahead.col, ahead.row, (ahead.heading + 1) % 4);
    }
}

bool CFinder::Find(uint32_t seed, long budget)
{
    m_run = CRun();
    m_run.m_seed = seed;
    m_run.m_cursorCol = 4; // where the cursor stands when the game starts
    m_run.m_cursorRow = 3;
    m_game.StartFrom(m_run);
    m_game.m_headless = true;
    m_drawBase = 0;
    m_nodes = 0;
    m_best = 0;
    m_budget = budget;
    return SearchLevel();
}
