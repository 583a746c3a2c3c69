// Entry point: run the game, then hand control back to the launcher; the exit
// status, where there is none, is 1 after a failed start-up. Where the game
// takes a command line, --watch plays a shared run, --play starts a new game
// from where a run started, --daily starts today's game (the day's field,
// the same for every player), and --record keeps the games played as runs.
#include "app/Game.h"
#include "platform/Platform.h"
#include "run/Link.h"
#include <cstdio>
#include <cstring>

namespace
{

const char* const Usage =
    "crawlway [--watch LINK-OR-FILE | --play LINK-OR-FILE | --daily] [--record FILE]";

} // namespace

int main(int argc, char** argv)
{
    const char* watch = nullptr;
    const char* play = nullptr;
    const char* record = nullptr;
    bool daily = false;
    // Each option but --daily takes the argument after it.
    for (int i = 1; i < argc; ++i) {
        if (PlatformReadsCommandLine() && strcmp(argv[i], "--daily") == 0) {
            daily = true;
            continue;
        }
        const char** option = !PlatformReadsCommandLine() || i + 1 >= argc ? nullptr
                              : strcmp(argv[i], "--watch") == 0            ? &watch
                              : strcmp(argv[i], "--play") == 0             ? &play
                              : strcmp(argv[i], "--record") == 0           ? &record
                                                                           : nullptr;
        if (!option) {
            fprintf(stderr, "Crawlway: unknown option %s; the game takes %s\n", argv[i], Usage);
            return 2;
        }
        *option = argv[++i];
    }
    if ((watch != nullptr) + (play != nullptr) + daily > 1) {
        fprintf(stderr,
                "Crawlway: a game is watched, played from a run or today's; the game takes %s\n",
                Usage);
        return 2;
    }
    CRun run;
    if (watch || play) {
        std::string error;
        if (!ReadRunArgument(watch ? watch : play, run, error)) {
            fprintf(stderr, "Crawlway: %s\n", error.c_str());
            return 1;
        }
    }

    CGame* game = new CGame;
    game->m_recordPath = record;
    const bool started = game->Init();
    bool verified = true;
    if (started && watch) {
        // Replayed without drawing first, so that what it proves is said
        // before it is shown.
        const RunVerdict verdict = game->VerifyRun(run);
        verified = verdict.verified;
        printf("%s\n", verdict.sentence.c_str());
        fflush(stdout);
        PlatformRunVerdict(verdict.verified, verdict.level, verdict.score, verdict.partsIn,
                           verdict.sentence.c_str());
        game->StartFrom(run);
        game->m_watching = &run;
    }
    if (started && daily)
        game->StartToday();
    if (started && play) {
        // The same field and the same random numbers from then on; the
        // buttons are the player's own, and the game is recorded anew.
        run.m_held = 0;
        game->StartFrom(run);
        game->StartRecording();
        game->m_seedGiven = true;
    }
    if (started)
        game->Run();
    else
        puts("Game->Init() failed.");
    delete game;
    PlatformReturnToLauncher();
    // Only where no launcher could take over: a failed start is not a
    // success, nor a run that does not replay to what it claims.
    return started && verified ? 0 : 1;
}
