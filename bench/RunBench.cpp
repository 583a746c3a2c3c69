// Cost of verifying a shared run: the seven-level replay case's link (its
// copy among the run fuzz target's seeds), decoded, then replayed without
// drawing, sound or waits. Prints the link's length beside the time. Run
// from data/ on SDL's dummy drivers (see docs/performance.md).
#include "app/Game.h"
#include <benchmark/benchmark.h>
#include <fstream>
#include <sstream>

namespace
{

const char* const SevenLevels = "../fuzz/corpus/run/seven-levels-then-lost-1.txt";

void BM_VerifySevenLevelRun(benchmark::State& state)
{
    std::ifstream in(SevenLevels);
    std::stringstream link;
    link << in.rdbuf();
    CRun run;
    std::string error;
    if (!run.Decode(link.str(), error)) {
        state.SkipWithError((std::string(SevenLevels) + ": " + error).c_str());
        return;
    }
    CGame game;
    if (!game.Init()) {
        state.SkipWithError("the game did not start; run from data/");
        return;
    }
    bool verified = false;
    for (auto _ : state) {
        CRun decoded;
        decoded.Decode(link.str(), error);
        benchmark::DoNotOptimize(game.VerifyRun(decoded, verified));
    }
    if (!verified)
        state.SkipWithError("the run did not verify");
    state.counters["link_characters"] = double(link.str().size());
    state.counters["frames"] = double(run.m_claim.frames);
}

} // namespace

BENCHMARK(BM_VerifySevenLevelRun)->Unit(benchmark::kMillisecond);
