// A long steered run for the verification benchmark: seeds are tried in
// turn until the search (Finder.h) finds a game that wins LEVELS levels; the
// run's link is written as one line, as the run fuzz target's seeds have it.
// Run from data/ on SDL's dummy drivers:
//   crawlway_findrun LEVELS FIRST-SEED SEEDS OUTPUT
// fuzz/corpus/run/ten-levels-1.txt is `crawlway_findrun 10 1700000000 1`.
#include "Finder.h"
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

int main(int argc, char** argv)
{
    if (argc != 5) {
        fprintf(stderr, "usage: crawlway_findrun LEVELS FIRST-SEED SEEDS OUTPUT\n");
        return 2;
    }
    const uint32_t levels = uint32_t(atol(argv[1]));
    const uint32_t first = uint32_t(strtoul(argv[2], nullptr, 10));
    const uint32_t seeds = uint32_t(atol(argv[3]));
    CGame game;
    if (!game.Init()) {
        fprintf(stderr, "the game did not start; run from data/\n");
        return 1;
    }
    CFinder finder(game, levels);
    for (uint32_t seed = first; seed != first + seeds; ++seed) {
        if (!finder.Find(seed, 200000)) {
            printf("seed %u: no run, reached level %u\n", seed, finder.m_best);
            fflush(stdout);
            continue;
        }
        CRun& run = finder.m_run;
        // What the run claims is what a replay of it reaches.
        run.m_claim.frames = RunFrameLimit;
        std::vector<uint32_t> ends;
        run.m_claim = game.ReplayHeadless(run, ends);
        run.m_levelEnds = ends;
        const RunVerdict verdict = game.VerifyRun(run);
        printf("seed %u: %s, %u frames, %zu events\n", seed, verdict.sentence.c_str(),
               run.m_claim.frames, run.m_events.size());
        if (!verdict.verified)
            return 1;
        FILE* file = fopen(argv[4], "w");
        if (!file ||
            fprintf(file, "https://example.org/crawlway/#run=%s", run.Encode().c_str()) < 0 ||
            fclose(file) != 0) {
            fprintf(stderr, "cannot write %s\n", argv[4]);
            return 1;
        }
        return 0;
    }
    return 1;
}
