// A game's whole state of play, taken and put back.
#include "Snapshot.h"
#include "beetle/Beetle.h"
#include "gfx/Cursor.h"
#include "gfx/InchGauge.h"
#include "gfx/Menu.h"
#include "playfield/Level.h"
#include <cstring>

void Snapshot::Take(const CGame& g)
{
    memcpy(cells, g.m_level->m_cells, sizeof cells);
    exitRequired = g.m_level->m_exitRequired;
    startCol = g.m_level->m_startCol;
    startRow = g.m_level->m_startRow;
    fx = g.m_beetle->m_fx;
    fy = g.m_beetle->m_fy;
    x = g.m_beetle->m_x;
    y = g.m_beetle->m_y;
    heading = g.m_beetle->m_column;
    beetleCol = g.m_beetle->m_col;
    beetleRow = g.m_beetle->m_row;
    entering = g.m_beetle->m_entering;
    gaugeCount = g.m_gauge->m_count;
    gaugeFull = g.m_gauge->m_full;
    level = g.m_levelNumber;
    score = g.m_score;
    bonus = g.m_bonus;
    needed = g.m_scoreNeeded;
    fast = g.m_fast;
    paused = g.m_paused;
    menu = g.m_menu->m_active;
    running = g.m_running;
    cursorCol = g.m_cursor->m_col;
    cursorRow = g.m_cursor->m_row;
    memcpy(buttons, g.m_buttons, sizeof buttons);
    frame = g.m_runFrame;
}

void Snapshot::Put(CGame& g) const
{
    memcpy(g.m_level->m_cells, cells, sizeof cells);
    g.m_level->m_exitRequired = exitRequired;
    g.m_level->m_startCol = startCol;
    g.m_level->m_startRow = startRow;
    g.m_beetle->m_fx = fx;
    g.m_beetle->m_fy = fy;
    g.m_beetle->m_x = x;
    g.m_beetle->m_y = y;
    g.m_beetle->m_column = heading;
    g.m_beetle->m_col = beetleCol;
    g.m_beetle->m_row = beetleRow;
    g.m_beetle->m_entering = entering;
    g.m_gauge->m_count = gaugeCount;
    g.m_gauge->m_full = gaugeFull;
    g.m_levelNumber = level;
    g.m_score = score;
    g.m_bonus = bonus;
    g.m_scoreNeeded = needed;
    g.m_fast = fast;
    g.m_paused = paused;
    g.m_menu->m_active = menu;
    g.m_running = running;
    g.m_cursor->Place(cursorCol, cursorRow);
    memcpy(g.m_buttons, buttons, sizeof buttons);
    g.m_runFrame = frame;
}
