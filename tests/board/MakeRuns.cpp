// Runs for the board's tests and load, made by the game itself: from a seed
// (or a day's seed), a cursor cell and a few seeded presses, replayed to
// their end, with the result the replay reaches as their claim, and proved.
//   crawlway_board_runs [--seed S] [--day YYYY-MM-DD] [--count N] [--presses K] [--forge]
//                       [--draws D] [--paused F]
// prints N distinct runs' texts, one a line; --forge changes each claim's
// score after it is proved, so that the run no longer verifies.
//   crawlway_board_runs --vary KIND < runs
// prints each run read changed as a copier would change it, proved:
//   held    the held bits of buttons the game never reads set
//   unread  a tap of such a button after the last event, and many more
//           spread over the game (junk that makes the text long)
//   paused  a pause of 60 frames half way, with a turn pressed during it
//   quit    cut at the middle of its last level, where it quits
// --draws starts each D draws into its session; --paused pauses it in its
// first frame and ends it after F frames, all paused: the costliest replays.
// Run from the game's data folder on SDL's dummy drivers.
#include "app/Game.h"
#include "platform/Platform.h"
#include "run/Daily.h"
#include "run/Link.h"
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <iterator>
#include <random>
#include <set>
#include <string>

namespace
{

// The run's claim and level ends made again by a replay of it, as long as
// `frames` frames at most; false when it then fails to verify.
bool Prove(CGame& game, CRun& run, uint32_t frames)
{
    run.m_claim = RunResult();
    run.m_claim.frames = frames;
    run.m_claim = game.ReplayHeadless(run, run.m_levelEnds);
    while (!run.m_events.empty() && run.m_events.back().frame > run.m_claim.frames)
        run.m_events.pop_back();
    return game.VerifyRun(run).verified;
}

bool Vary(CGame& game, const std::string& kind, CRun& run)
{
    const uint32_t frames = run.m_claim.frames;
    const uint32_t last = run.m_events.empty() ? 0 : run.m_events.back().frame;
    std::vector<RunEvent>& events = run.m_events;
    if (kind == "held") {
        run.m_held |= 1u << ButtonSelect | 1u << ButtonY;
    } else if (kind == "unread") {
        std::vector<RunEvent> more;
        // As many as a run may hold, spread over its frames.
        const size_t room = RunEventLimit - events.size() - 2;
        for (uint32_t frame = 0; frame < frames; ++frame)
            while (more.size() < room * (frame + 1) / frames - 1)
                for (const uint8_t kind : {uint8_t(RunPress), uint8_t(RunRelease)})
                    more.push_back({frame, uint8_t(ButtonY), kind});
        more.push_back({last, uint8_t(ButtonSelect), uint8_t(RunPress)});
        more.push_back({last, uint8_t(ButtonSelect), uint8_t(RunRelease)});
        std::stable_sort(more.begin(), more.end(),
                         [](const RunEvent& a, const RunEvent& b) { return a.frame < b.frame; });
        std::vector<RunEvent> all;
        std::merge(events.begin(), events.end(), more.begin(), more.end(), std::back_inserter(all),
                   [](const RunEvent& a, const RunEvent& b) { return a.frame < b.frame; });
        events = all;
    } else if (kind == "paused") {
        const uint32_t at = frames / 2, length = 60;
        std::vector<RunEvent> all;
        for (const RunEvent& event : events)
            if (event.frame < at)
                all.push_back(event);
        all.push_back({at, 0, uint8_t(RunPause)});
        for (const uint8_t button : {uint8_t(ButtonLeft), uint8_t(ButtonB)})
            for (const uint8_t kind : {uint8_t(RunPress), uint8_t(RunRelease)})
                all.push_back({at + 10, button, kind});
        all.push_back({at + length, uint8_t(ButtonStart), uint8_t(RunPress)});
        all.push_back({at + length, uint8_t(ButtonStart), uint8_t(RunRelease)});
        for (const RunEvent& event : events)
            if (event.frame >= at)
                all.push_back({event.frame + length, event.button, event.kind});
        events = all;
        return Prove(game, run, frames + length);
    } else if (kind == "quit") {
        if (run.m_levelEnds.empty())
            return false;
        const uint32_t from =
            run.m_levelEnds.size() > 1 ? run.m_levelEnds[run.m_levelEnds.size() - 2] : 0;
        const uint32_t at = from + (run.m_levelEnds.back() - from) / 2;
        while (!events.empty() && events.back().frame >= at)
            events.pop_back();
        for (const uint8_t button : {uint8_t(ButtonL), uint8_t(ButtonR), uint8_t(ButtonStart)})
            events.push_back({at, button, uint8_t(RunPress)});
        return Prove(game, run, at);
    } else {
        return false;
    }
    return Prove(game, run, frames);
}

} // namespace

int main(int argc, char** argv)
{
    uint32_t seed = 1, count = 1, presses = 0, paused = 0;
    uint64_t draws = 0;
    bool forge = false, daily = false;
    std::string vary;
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
        else if (strcmp(argv[i], "--vary") == 0 && more)
            vary = argv[++i];
        else {
            fprintf(stderr, "crawlway_board_runs: unknown argument %s\n", argv[i]);
            return 2;
        }
    }
    CGame game;
    if (!game.Init())
        return 1;
    if (!vary.empty()) {
        for (std::string line; std::getline(std::cin, line);) {
            CRun run;
            std::string error;
            if (!ReadRunLink(line, run, error) || !Vary(game, vary, run)) {
                fprintf(stderr, "crawlway_board_runs: cannot vary a run by %s\n", vary.c_str());
                return 1;
            }
            printf("%s\n", run.Encode().c_str());
        }
        return 0;
    }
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
