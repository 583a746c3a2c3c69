// A started game on SDL's dummy drivers, with helpers to lay a known grid, put the
// beetle anywhere and run the rules or the main loop frame by frame.
#pragma once

#include "app/Game.h"
#include "beetle/Beetle.h"
#include "gfx/Cursor.h"
#include "gfx/InchGauge.h"
#include "gfx/Menu.h"
#include "platform/Platform.h"
#include "playfield/Level.h"
#include <functional>
#include <gtest/gtest.h>
#include <string>

namespace harness
{

Cell MakeCell(TileKind kind, int rotation, TileState state = StateFresh);
std::string KindName(int kind);
std::string HeadingName(int heading);
// FNV-1a over the 48 cell words, column by column.
uint32_t GridDigest(const CLevel& level);
// The centre position of a cell: where the beetle's frame starts when it stands there.
int CentreX(int col);
int CentreY(int row);

// Runs the main loop with `perPass` called on every idle pass (from SDL_GetTicks),
// with the tick about to be returned. Ends the loop by force, failing the test, after
// `maxPasses` idle passes, so that a loop that never ends cannot hang the suite.
void RunLoop(CGame& game, const std::function<void(Uint32)>& perPass, long maxPasses);

bool PushButton(Uint32 type, Uint8 button);
bool PushQuit();

} // namespace harness

// The working directory must hold the game's data (ctest runs in data/).
class GameHarness : public testing::Test
{
  protected:
    void SetUp() override;
    void TearDown() override;

    Cell& At(int col, int row)
    {
        return m_game->m_level->m_cells[col][row];
    }
    // Every cell the same, fresh.
    void FillGrid(TileKind kind, int rotation);
    // A beetle already walking (past its crawl-in, so one-way tiles are locked), at
    // pixel (x, y), with this heading.
    void PlaceBeetle(int x, int y, int heading);
    // The menu hidden, as after "Start Game".
    void StartPlay();
    // Calls Update until `done` holds or `maxFrames` frames have run; returns the
    // number of frames run, or -1 when `done` never held.
    int UpdateUntil(const std::function<bool()>& done, int maxFrames);
    // Calls Update until the beetle's cell (by its reference point) differs from the
    // one it stands in now, or a level ends; returns the frames run or -1.
    int UpdateToNextCell(int maxFrames = 400);
    int Heading() const
    {
        return m_game->m_beetle->m_column;
    }
    int Plays(Mix_Chunk* chunk) const;

    CGame* m_game = nullptr;
};
