// Runs for the board's tests and load, made by the game itself: from a seed
// (or a day's seed), a cursor cell and a few seeded presses, replayed to
// their end, with the result the replay reaches as their claim, and proved.
//   crawlway_board_runs [--seed S] [--day YYYY-MM-DD] [--count N] [--presses K] [--forge]
//                       [--draws D] [--paused F]
// prints N distinct runs' texts, one a line; --forge changes each claim's
// score after it is proved, so that the run no longer verifies. --draws
// starts each D draws into its session; --paused pauses it in its first
// frame and ends it after F frames, all paused: the costliest replays.
// Run from the game's data folder on SDL's dummy drivers.
#include "app/Game.h"
#include "platform/Platform.h"
#include "run/Daily.h"
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <set>

int main(int argc, char** argv)
{
    uint32_t seed = 1, count = 1, presses = 0, paused = 0;
    uint64_t draws = 0;
    bool forge = false, daily = false;
    Day day;
    for (int i = 1; i < argc; ++i) {
        const bool more = i + 1 < argc;
        if (strcmp(argv[i], "--seed") == 0 && more)
            seed = uint32_t(strtoul(argv[++i], nullptr, 10));
        else if (strcmp(argv[i], "--count") == 0 && more)
            count = uint32_t(strtoul(argv[++i], nullptr, 10));
        else if (strcmp(argv[i], "--presses") == 0 && more)
            presses = uint32_t(strtoul(argv[++i], nullptr, 10));
        else if (strcmp(argv[i], "--draws") == 0 && more)
            draws = strtoull(argv[++i], nullptr, 10);
        else if (strcmp(argv[i], "--paused") == 0 && more)
            paused = uint32_t(strtoul(argv[++i], nullptr, 10));
        else if (strcmp(argv[i], "--day") == 0 && more && ReadDay(argv[i + 1], day))
            daily = true, ++i;
        else if (strcmp(argv[i], "--forge") == 0)
            forge = true;
        else {
            fprintf(stderr, "crawlway_board_runs: unknown argument %s\n", argv[i]);
            return 2;
        }
    }
    CGame game;
    if (!game.Init())
        return 1;
    // The presses' own random numbers: rand() is the game's.
    std::mt19937 pick(seed);
    const int buttons[] = {ButtonUp, ButtonDown, ButtonLeft, ButtonRight, ButtonA, ButtonB};
    std::set<std::string> made;
    for (uint32_t attempt = 0; made.size() < count && attempt < count * 20 + 100; ++attempt) {
        CRun run;
        run.m_seed = daily ? DaySeed(day) : seed + attempt;
        run.m_draws = draws;
        run.m_cursorCol = int32_t(pick() % 8);
        run.m_cursorRow = int32_t(pick() % 6);
        uint32_t frame = 0;
        if (paused)
            run.m_events.push_back({0, 0, RunPause});
        for (uint32_t p = 0; p < presses; ++p) {
            frame += 1 + pick() % 40;
            const uint8_t button = uint8_t(buttons[pick() % 6]);
            run.m_events.push_back({frame, button, RunPress});
            run.m_events.push_back({frame + 2, button, RunRelease});
            frame += 2;
        }
        // Played to its loss, or for as long as a run may last.
        run.m_claim.frames = paused ? paused : RunFrameLimit;
        run.m_claim = game.ReplayHeadless(run, run.m_levelEnds);
        while (!run.m_events.empty() && run.m_events.back().frame >= run.m_claim.frames)
            run.m_events.pop_back();
        const RunVerdict verdict = game.VerifyRun(run);
        if (!verdict.verified) {
            fprintf(stderr, "crawlway_board_runs: a made run did not verify: %s\n",
                    verdict.sentence.c_str());
            return 1;
        }
        if (forge)
            run.m_claim.score += 10;
        if (made.insert(run.Encode()).second)
            printf("%s\n", run.Encode().c_str());
    }
    return made.size() == count ? 0 : 1;
}
