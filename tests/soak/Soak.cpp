// The soak: the real start-up, main loop and shutdown, game after game, for
// a bounded number of frames on a virtual clock, with a seeded bot at the
// buttons. The bot steers (it moves the cursor to the cell ahead of the
// beetle and turns it), and presses random buttons, numbers beyond the
// handheld's among them, keys, and bursts larger than SDL's queue. Games
// start at level 1, 18 to 30, 100 and 1000. Built with the sanitizers by
// `make soak`; it fails on a sanitizer finding (the sanitizers end it),
// when the resident memory grows beyond the bound given, or when a game that
// started at level 1 leaves a run that does not verify: every game the bot
// plays from the menu is recorded, and its run replayed to its claim.
//
//   crawlway_soak [--seed N] [--frames N] [--rss-growth-mb N]    (run in data/)
#include "../Seams.h"
#include "app/Ahead.h"
#include "app/Game.h"
#include "beetle/Beetle.h"
#include "gfx/Cursor.h"
#include "gfx/Menu.h"
#include "platform/Platform.h"
#include "playfield/Level.h"
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace
{

const long FramesPerGame = 5000;
const long RssEvery = 10000; // frames between two memory readings

std::mt19937 bot;
CGame* game = nullptr;
long frames = 0, gameFrames = 0;
long won = 0, lost = 0, games = 0, quits = 0;
uint32_t highest = 0;
long firstRss = 0, lastRss = 0, maxRss = 0;
long warmFrames = 0;

// The runs of this session's games that started at level 1, as they ended,
// each with the number of its game; and whether a game is being recorded
// from level 1 as last seen.
std::vector<std::pair<long, CRun>> runs;
bool recordingFromLevel1 = false;
long recordedGames = 0, verified = 0;
unsigned soakSeed = 1;

// A recording that started or ended since the last pass.
void NoteRecording()
{
    if (game->m_recording && !recordingFromLevel1 && game->m_runFrame <= 1 &&
        game->m_levelNumber == 1) {
        recordingFromLevel1 = true;
        ++recordedGames;
    } else if (!game->m_recording && recordingFromLevel1) {
        recordingFromLevel1 = false;
        if (game->m_run)
            runs.push_back({recordedGames, *game->m_run});
    }
}

// Each run of the session replayed on a game of its own; false, with the
// seed and the game named, for one that does not verify.
bool VerifyRuns(unsigned sessionSeed)
{
    CGame verifier;
    if (!verifier.Init()) {
        fprintf(stderr, "soak: start-up failed for the verifier\n");
        return false;
    }
    for (const auto& [number, run] : runs) {
        const RunVerdict verdict = verifier.VerifyRun(run);
        if (!verdict.verified) {
            printf("soak: FAILED: game %ld (soak seed %u, session seed %u) does not verify: %s\n",
                   number, soakSeed, sessionSeed, verdict.sentence.c_str());
            return false;
        }
        ++verified;
    }
    runs.clear();
    return true;
}

long RssKb()
{
    FILE* status = fopen("/proc/self/status", "r");
    if (!status)
        return 0;
    char line[256];
    long kb = 0;
    while (fgets(line, sizeof line, status))
        if (strncmp(line, "VmRSS:", 6) == 0)
            kb = atol(line + 6);
    fclose(status);
    return kb;
}

int Random(int below)
{
    return int(bot() % unsigned(below));
}

void Push(Uint8 type, int button)
{
    SDL_Event event{};
    event.jbutton.type = type;
    event.jbutton.button = Uint8(button);
    event.jbutton.state = type == SDL_JOYBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
    SDL_PushEvent(&event);
}

void Tap(int button)
{
    Push(SDL_JOYBUTTONDOWN, button);
    Push(SDL_JOYBUTTONUP, button);
}

void PushKey(bool down, SDLKey key)
{
    SDL_Event event{};
    event.key.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    event.key.keysym.sym = key;
    SDL_PushEvent(&event);
}

// One cursor move toward the cell ahead of the beetle, straight on from the
// cell it is in, or a turn of that cell while its shape does not let the
// beetle in: the bot does not tell a used tile from a fresh one.
void Steer()
{
    const CBeetle& beetle = *game->m_beetle;
    if (beetle.m_entering)
        return;
    const Ahead ahead = Neighbour(CellOf(beetle.m_x), CellOf(beetle.m_y), beetle.m_column);
    const CCursor& cursor = *game->m_cursor;
    if (cursor.m_col < ahead.col)
        Tap(ButtonRight);
    else if (cursor.m_col > ahead.col)
        Tap(ButtonLeft);
    else if (cursor.m_row < ahead.row)
        Tap(ButtonDown);
    else if (cursor.m_row > ahead.row)
        Tap(ButtonUp);
    else {
        Cell shape = game->m_level->m_cells[ahead.col][ahead.row];
        shape.state = StateFresh;
        if (!MayEnter(shape, ahead.heading))
            Tap(ButtonB);
    }
}

void Mischief()
{
    switch (Random(6)) {
    case 0: // any number a joystick event can carry, most beyond the array
        Push(Random(2) ? SDL_JOYBUTTONDOWN : SDL_JOYBUTTONUP, Random(256));
        break;
    case 1: { // a key, one of the game's or any other
        static const SDLKey keys[] = {SDLK_UP, SDLK_DOWN, SDLK_LEFT, SDLK_RIGHT, SDLK_z,
                                      SDLK_x,  SDLK_c,    SDLK_p,    SDLK_F11};
        const int key = Random(2) ? keys[Random(sizeof keys / sizeof keys[0])] : Random(SDLK_LAST);
        PushKey(Random(2), SDLKey(key));
        break;
    }
    case 2: { // a burst larger than the queue
        const int count = 100 + Random(200);
        for (int i = 0; i < count; ++i)
            Push(SDL_JOYBUTTONUP, 19);
        break;
    }
    case 3: // fast-forward
        Tap(ButtonX);
        break;
    default: // a button of the game held down or let go
        Push(Random(3) ? SDL_JOYBUTTONUP : SDL_JOYBUTTONDOWN, Random(20));
        break;
    }
}

void Report(const char* when)
{
    printf(
        "soak %s: frames %ld, games %ld, levels won %ld, lost %ld, highest level %u, RSS %ld kB\n",
        when, frames, games, won, lost, highest, lastRss);
    fflush(stdout);
}

void EachPass(Uint32)
{
    // The seams' records would grow for ever.
    seams::played.clear();
    seams::texts.clear();
    seams::delays.clear();
    NoteRecording();
    ++frames;
    ++gameFrames;
    if (game->m_levelNumber > highest)
        highest = game->m_levelNumber;
    if (frames % RssEvery == 0) {
        lastRss = RssKb();
        if (lastRss > maxRss)
            maxRss = lastRss;
        if (!firstRss && frames >= warmFrames)
            firstRss = lastRss;
        Report("at");
    }
    if (gameFrames >= FramesPerGame) {
        // Escape: SDL_QUIT, the way a player leaves.
        PushKey(true, SDLK_ESCAPE);
        return;
    }
    if (game->m_menu->m_active) {
        // "Start Game", now and then by way of the other entries.
        if (Random(8) == 0)
            Tap(game->m_menu->m_selection == 0 ? ButtonStart : ButtonUp);
        else if (Random(200) == 0)
            Tap(ButtonDown);
        return;
    }
    if (game->m_paused && Random(4) == 0)
        Tap(ButtonStart);
    if (Random(3) == 0)
        Steer();
    if (Random(40) == 0)
        Mischief();
}

void AtLevelEnd(Uint32)
{
    const bool wasLost = !seams::played.empty() && seams::played.back() == game->m_sndGameOver;
    wasLost ? ++lost : ++won;
    // Buttons let go, or pressed, while the game stands still.
    if (Random(2))
        Push(SDL_JOYBUTTONUP, Random(20));
    if (Random(4) == 0)
        Mischief();
}

} // namespace

int main(int argc, char** argv)
{
    unsigned seed = 1;
    long total = 100000;
    long boundMb = 32;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        if (option == "--seed")
            seed = unsigned(atol(argv[i + 1]));
        else if (option == "--frames")
            total = atol(argv[i + 1]);
        else if (option == "--rss-growth-mb")
            boundMb = atol(argv[i + 1]);
    }
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    bot.seed(seed);
    soakSeed = seed;
    // Memory is judged from the end of the first game on, once the
    // libraries underneath have made their caches.
    warmFrames = FramesPerGame;
    printf("soak: seed %u, %ld frames, RSS growth bound %ld MB\n", seed, total, boundMb);

    const uint32_t starts[] = {1, 18, 100, 1000};
    while (frames < total) {
        seams::Reset();
        game = new CGame;
        if (!game->Init()) {
            fprintf(stderr, "soak: start-up failed (run in data/)\n");
            return 1;
        }
        ++games;
        // Seeded play: the level made anew from the bot's seed, at the
        // game's start level, behind the menu; the game takes the seed as
        // its own, so that its runs start where they did.
        const unsigned sessionSeed = bot();
        srand(sessionSeed);
        CountRandomDrawsFromZero();
        game->m_seed = sessionSeed;
        game->m_fieldDraws = 0;
        recordingFromLevel1 = false;
        uint32_t level = starts[games % 4];
        if (level == 18)
            level += Random(13);
        game->m_levelNumber = level;
        game->m_level->Generate(level);
        game->m_beetle->Reset(game->m_level->m_startCol, game->m_level->m_startRow);
        game->PrepareLevel();
        // Some games start close to the tick count's wrap.
        const Uint32 start = Random(4) == 0 ? 0xffffffffu - Uint32(Random(200000)) : Random(100000);
        game->m_now = start;
        game->m_nextFrame = start + 16;
        seams::StartClock(start + 17, 17);
        seams::onTicks = EachPass;
        seams::onDelay = AtLevelEnd;
        gameFrames = 0;
        game->Run();
        // A game quit in the middle ends its recording as the loop ends.
        NoteRecording();
        if (gameFrames < FramesPerGame)
            ++quits;
        seams::onTicks = nullptr;
        seams::onDelay = nullptr;
        delete game;
        game = nullptr;
        if (!VerifyRuns(sessionSeed))
            return 1;
    }
    lastRss = RssKb();
    Report("done");
    printf("soak: %ld games ended early by the bot (Exit, quit combination or Escape)\n", quits);
    printf("soak: %ld games recorded from level 1, %ld runs verified\n", recordedGames, verified);
    if (verified == 0) {
        printf("soak: FAILED: no run was verified\n");
        return 1;
    }
    const long growthKb = lastRss - firstRss;
    printf(
        "soak: RSS from %ld kB (after the first game) to %ld kB, highest %ld kB, growth %ld kB\n",
        firstRss, lastRss, maxRss, growthKb);
    if (firstRss && growthKb > boundMb * 1024) {
        printf("soak: FAILED: RSS grew by more than %ld MB\n", boundMb);
        return 1;
    }
    return 0;
}
