// Cost of verifying a shared run: the seven-level replay case's link (its
// copy among the run fuzz target's seeds) and a ten-level run's, decoded,
// then replayed without drawing, sound or waits; and of reducing it to the
// game it plays, as the board does (a verification and two more replays).
// Prints the link's length beside the time. Run from data/ on SDL's dummy drivers (see
// docs/performance.md).
#include "app/Game.h"
#include "run/Link.h"
#include <benchmark/benchmark.h>
#include <fstream>
#include <sstream>

namespace
{

void Judge(benchmark::State& state, const char* file, RunVerdict (CGame::*judge)(const CRun&))
{
    std::ifstream in(file);
    std::stringstream link;
    link << in.rdbuf();
    CRun run;
    std::string error;
    if (!ReadRunLink(link.str(), run, error)) {
        state.SkipWithError((std::string(file) + ": " + error).c_str());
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
        ReadRunLink(link.str(), decoded, error);
        const RunVerdict verdict = (game.*judge)(decoded);
        verified = verdict.verified;
        benchmark::DoNotOptimize(verdict.level);
    }
    if (!verified)
        state.SkipWithError("the run did not verify");
    state.counters["link_characters"] = double(link.str().size());
    state.counters["frames"] = double(run.m_claim.frames);
}

void VerifyRun(benchmark::State& state, const char* file)
{
    Judge(state, file, &CGame::VerifyRun);
}

void ReduceRun(benchmark::State& state, const char* file)
{
    Judge(state, file, &CGame::ReduceRun);
}

} // namespace

BENCHMARK_CAPTURE(VerifyRun, SevenLevels, "../fuzz/corpus/run/seven-levels-then-lost-1.txt")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(VerifyRun, TenLevels, "../fuzz/corpus/run/ten-levels-1.txt")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ReduceRun, SevenLevels, "../fuzz/corpus/run/seven-levels-then-lost-1.txt")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ReduceRun, TenLevels, "../fuzz/corpus/run/ten-levels-1.txt")
    ->Unit(benchmark::kMillisecond);
