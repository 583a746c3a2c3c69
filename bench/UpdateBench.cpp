// Cost of one game frame: Update alone, and Update with Draw, on a field of
// cross tiles where the beetle walks for ever, crossing an edge every 288
// frames. Run from data/ on SDL's dummy drivers (see the README).
#include "app/Game.h"
#include "beetle/Beetle.h"
#include "gfx/InchGauge.h"
#include "gfx/Menu.h"
#include "playfield/Level.h"
#include <benchmark/benchmark.h>
#include <cstdlib>

namespace
{

CGame* StartOnCrosses()
{
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    CGame* game = new CGame;
    if (!game->Init()) {
        delete game;
        return nullptr;
    }
    for (auto& column : game->m_level->m_cells)
        for (Cell& cell : column)
            cell = Cell{0, TileCross, StateFresh, 0};
    game->m_menu->m_active = false;
    game->m_beetle->m_col = 3;
    game->m_beetle->m_row = 2;
    game->m_beetle->PlaceOnTile(3); // heading right
    game->m_level->m_startCol = -1;
    return game;
}

void Frames(benchmark::State& state, bool draw)
{
    CGame* game = StartOnCrosses();
    if (!game) {
        state.SkipWithError("the game did not start; run from data/");
        return;
    }
    for (auto _ : state) {
        // Keep the gauge from filling, so no reshuffle punches holes that
        // would end the walk.
        game->m_gauge->m_count = 0;
        game->Update();
        if (draw)
            game->Draw();
    }
    // The walk must not have ended, or the loop measured something else.
    if (game->m_levelNumber != 1 || game->m_menu->m_active)
        state.SkipWithError("the walk ended");
    delete game;
}

void BM_Update(benchmark::State& state)
{
    Frames(state, false);
}
void BM_UpdateAndDraw(benchmark::State& state)
{
    Frames(state, true);
}

} // namespace

BENCHMARK(BM_Update);
BENCHMARK(BM_UpdateAndDraw);
BENCHMARK_MAIN();
