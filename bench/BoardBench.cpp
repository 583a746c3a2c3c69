// The board's verification: ten-level runs verified a second by the board's
// verifier with one thread and with one a processor core, posted by twice as
// many clients as there are threads; and what the costliest runs the board
// takes to replay cost: one that starts as many draws into its session as the
// board takes and ends at once, and one that also stays paused with as many
// presses as a run may hold for as many frames as the board replays. Run
// from data/ on SDL's dummy drivers (make board-speed prints the figures).
#include "app/Game.h"
#include "board/Verifier.h"
#include "platform/Platform.h"
#include "run/Link.h"
#include <atomic>
#include <benchmark/benchmark.h>
#include <fstream>
#include <sstream>
#include <thread>

namespace
{

bool TenLevels(CRun& run, std::string& error)
{
    std::ifstream in("../fuzz/corpus/run/ten-levels-1.txt");
    std::stringstream link;
    link << in.rdbuf();
    return ReadRunLink(link.str(), run, error);
}

void VerifyOnThreads(benchmark::State& state)
{
    const size_t threads =
        state.range(0) ? size_t(state.range(0)) : std::max(1u, std::thread::hardware_concurrency());
    CRun run;
    std::string error;
    if (!TenLevels(run, error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    CVerifier verifier;
    if (!verifier.Start(threads, 1024, std::chrono::seconds(60), error)) {
        state.SkipWithError("the game did not start; run from data/");
        return;
    }
    const size_t clients = 2 * threads, perClient = 100;
    std::atomic<bool> failed{false};
    for (auto _ : state) {
        std::vector<std::thread> posting;
        for (size_t c = 0; c < clients; ++c)
            posting.emplace_back([&] {
                for (size_t i = 0; i < perClient; ++i) {
                    RunVerdict verdict;
                    if (!verifier.Verify(run, verdict) || !verdict.verified)
                        failed = true;
                }
            });
        for (std::thread& thread : posting)
            thread.join();
    }
    if (failed)
        state.SkipWithError("a run was not verified");
    state.SetItemsProcessed(int64_t(state.iterations() * clients * perClient));
    // The same counters in every benchmark, as the CSV that make board-speed
    // reads has one header.
    state.counters["threads"] = double(threads);
    state.counters["frames"] = double(run.m_claim.frames);
    state.counters["events"] = double(run.m_events.size());
}

// A run at the board's limits, replayed by a game as a verifying thread
// replays it.
void AtTheLimits(benchmark::State& state, bool paused)
{
    CRun run;
    run.m_seed = 1;
    run.m_draws = VerifyDrawLimit;
    if (paused) {
        // Paused in its first frame, then a press and a release every few
        // frames, each looked for among all of them, up to the last frame.
        run.m_events.push_back({0, 0, RunPause});
        const uint32_t pairs = (RunEventLimit - 1) / 2;
        for (uint32_t i = 0; i < pairs; ++i) {
            const uint32_t frame = uint32_t(uint64_t(i) * (VerifyFrameLimit - 2) / pairs) + 1;
            run.m_events.push_back({frame, uint8_t(ButtonA), RunPress});
            run.m_events.push_back({frame + 1, uint8_t(ButtonA), RunRelease});
        }
        run.m_claim.frames = VerifyFrameLimit;
    }
    CGame game;
    if (!game.Init()) {
        state.SkipWithError("the game did not start; run from data/");
        return;
    }
    uint32_t frames = 0;
    for (auto _ : state) {
        std::vector<uint32_t> ends;
        frames = game.ReplayHeadless(run, ends).frames;
    }
    state.counters["threads"] = 1;
    state.counters["frames"] = double(frames);
    state.counters["events"] = double(run.m_events.size());
}

} // namespace

BENCHMARK(VerifyOnThreads)->Arg(1)->Arg(0)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(AtTheLimits, Draws, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(AtTheLimits, DrawsAndPausedFrames, true)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
