// The search for a long steered run (Finder.h).
#include "Finder.h"
#include "app/Ahead.h"
#include "app/Game.h"
#include "beetle/Beetle.h"
#include "gfx/Cursor.h"
#include "gfx/Menu.h"
#include "platform/Platform.h"
#include "playfield/Level.h"
#include <algorithm>
#include <vector>

namespace
{

int Wrap(int value, int size)
{
    return (value % size + size) % size;
}

// The heading the beetle leaves the tile with when the tile lies at
// `rotation` and the beetle comes in with `heading`; -1 when that rotation
// does not let it in.
int WayOut(Cell cell, int rotation, int heading)
{
    cell.rotation = uint32_t(rotation);
    return MayEnter(cell, heading) ? HeadingOut(cell, heading) : -1;
}

// The rotation that lets the beetle in and sends it out by `out`: the
// tile's own when it does, else the lowest.
int RotationFor(const Cell& cell, int heading, int out)
{
    if (WayOut(cell, int(cell.rotation), heading) == out)
        return int(cell.rotation);
    int rotation = 0;
    while (WayOut(cell, rotation, heading) != out)
        ++rotation;
    return rotation;
}

// A way tried, and its rank: the lower, the sooner it is taken.
struct Way {
    int rank;
    int rotation;
};

bool ByRank(const Way& a, const Way& b)
{
    return a.rank < b.rank;
}

} // namespace

CFinder::Saved CFinder::Save() const
{
    return {m_game.m_runFrame, m_run.m_events.size()};
}

// The run so far replayed up to the saved frame, then the presses that frame
// had had by then, as they came.
void CFinder::Restore(const Saved& saved)
{
    m_run.m_events.resize(saved.events);
    m_game.SeekRun(m_run, saved.frame);
    m_game.m_headless = true;
    size_t first = saved.events;
    while (first > 0 && m_run.m_events[first - 1].frame == saved.frame)
        --first;
    for (size_t i = first; i < saved.events; ++i)
        m_game.ApplyEvent(m_run.m_events[i].button, RunKind(m_run.m_events[i].kind));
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

// How many cells the beetle could still reach from (col, row), heading
// aside: a rough measure of the room a way leaves.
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
            const Ahead next = Neighbour(c, r, h);
            const Cell& cell = m_game.m_level->m_cells[next.col][next.row];
            if (seen[next.col][next.row] || cell.kind == TileEmpty || cell.state == StateUsed ||
                cell.kind == TileExit)
                continue;
            seen[next.col][next.row] = true;
            stack[size][0] = next.col;
            stack[size][1] = next.row;
            ++size;
        }
    }
    return count;
}

// At the start of a level, the beetle crawling in: the start tile may still
// be turned, which chooses the beetle's first heading. Each rotation is tried
// as far as the beetle standing on the tile, then the rotations are taken in
// the order of the room they leave ahead of it.
bool CFinder::SearchLevel()
{
    CGame& g = m_game;
    if (g.m_levelNumber > m_levels) {
        LoseTheRest();
        return true;
    }
    m_levelNodes = 0;
    m_best = std::max(m_best, g.m_levelNumber);
    const Saved start = Save();
    const int col = g.m_level->m_startCol, row = g.m_level->m_startRow;
    std::vector<Way> tried;
    for (int rotation = 0; rotation < 4; ++rotation) {
        TurnTo(col, row, rotation);
        if (Advance() == Placed) {
            const Ahead ahead = CellAhead(g);
            tried.push_back({-Openness(ahead.col, ahead.row), rotation});
        }
        Restore(start);
    }
    std::stable_sort(tried.begin(), tried.end(), ByRank);
    for (const Way& way : tried) {
        TurnTo(col, row, way.rotation);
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

    // One rotation for each way out of the tile that the beetle may take, in
    // the order of the rotations from its heading round: the tile as it lies
    // when it gives that way already, else the lowest rotation that does. A
    // barrier, a quarter turn on from the first, when it shuts the beetle out.
    // A tile that cannot turn, or lets the beetle in at no rotation, is left
    // as it lies: the level may end there.
    std::vector<int> ways;
    int barrier = -1;
    if (g.m_level->MayTurn(nc, nr)) {
        for (int n = 0; n < 4; ++n) {
            const int out = WayOut(next, (heading + n) % 4, heading);
            if (out < 0)
                continue;
            const int rotation = RotationFor(next, heading, out);
            if (std::find(ways.begin(), ways.end(), rotation) == ways.end())
                ways.push_back(rotation);
        }
        if (!ways.empty() && WayOut(next, (ways[0] + 1) % 4, heading) < 0)
            barrier = (ways[0] + 1) % 4;
    }
    if (ways.empty())
        ways.push_back(int(next.rotation));

    const Saved before = Save();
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
    std::stable_sort(tried.begin(), tried.end(), ByRank);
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

// The level after the last one asked for: each tile ahead that would let the
// beetle in at some rotation is turned to the first, from a quarter turn off
// its heading round, that does not; and the game is lost.
void CFinder::LoseTheRest()
{
    CGame& g = m_game;
    for (Outcome outcome = Advance(); outcome != Lost; outcome = Advance()) {
        const Ahead ahead = CellAhead(g);
        if (!g.m_level->MayTurn(ahead.col, ahead.row))
            continue;
        const Cell cell = g.m_level->m_cells[ahead.col][ahead.row];
        int opens = 0, shut = -1;
        for (int n = 0; n < 4; ++n) {
            const int rotation = (ahead.heading + 1 + n) % 4;
            if (WayOut(cell, rotation, ahead.heading) >= 0)
                ++opens;
            else if (shut < 0)
                shut = rotation;
        }
        if (opens > 0 && shut >= 0)
            TurnTo(ahead.col, ahead.row, shut);
    }
}

bool CFinder::Find(uint32_t seed, long budget)
{
    m_run = CRun();
    m_run.m_seed = seed;
    m_run.m_cursorCol = 4; // where the cursor stands when the game starts
    m_run.m_cursorRow = 3;
    // A way is taken back by replaying the run, which plays as far as asked.
    m_run.m_claim.frames = RunFrameLimit;
    m_game.StartFrom(m_run);
    m_game.m_headless = true;
    m_nodes = 0;
    m_best = 0;
    m_budget = budget;
    return SearchLevel();
}
