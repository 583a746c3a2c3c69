// Cost of one game frame: Update alone, and Update with Draw, on a field of
// cross tiles where the beetle walks for ever, crossing an edge every 288
// frames. Run from data/ on SDL's dummy drivers (see docs/performance.md).
#include "Crosses.h"
#include "gfx/InchGauge.h"
#include "gfx/Menu.h"
#include <benchmark/benchmark.h>

namespace
{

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
