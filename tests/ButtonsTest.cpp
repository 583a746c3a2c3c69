// No button stays held for good: a release lost behind a burst larger than
// SDL's queue, or let go during the level-end pause, is caught up with by
// reading the keys' real state. The real state is set by writing into the
// array SDL_GetKeyState returns, which SDL itself only writes when it takes
// a key event from the system; pushed key events do not touch it. What the
// game finds on reading them anew enters its run, which replays to the same
// end.
#include "GameHarness.h"
#include "Seams.h"
#include <algorithm>

namespace
{

Uint8& KeyHeld(SDLKey key)
{
    return SDL_GetKeyState(nullptr)[key];
}

bool PushKey(Uint8 type, SDLKey key)
{
    SDL_Event event{};
    event.key.type = type;
    event.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
    event.key.keysym.sym = key;
    return SDL_PushEvent(&event) == 0;
}

// A key pressed or let go for real: its state, then its event if the queue
// has room. False when the event was lost.
bool Key(SDLKey key, bool down)
{
    KeyHeld(key) = down;
    return PushKey(down ? SDL_KEYDOWN : SDL_KEYUP, key);
}

// Fills SDL's queue to the brim with events of a button that has no role;
// returns how many went in.
int Flood()
{
    int pushed = 0;
    while (harness::PushButton(SDL_JOYBUTTONUP, 19))
        ++pushed;
    return pushed;
}

// What happens to the release of Left while it is held.
enum Loss {
    BurstInPlay,      // the queue is flooded during play, and the release does not fit
    NeverDelivered,   // let go during the level-end pause; SDL never reports it
    BurstDuringPause, // let go during the pause behind a flood
};

struct LossCase {
    const char* name;
    Loss loss;
};

Loss currentLoss;
bool releaseLost;
int flooded;

void LoseTheRelease()
{
    if (currentLoss != NeverDelivered)
        flooded = Flood();
    releaseLost =
        currentLoss == NeverDelivered ? (KeyHeld(SDLK_LEFT) = 0, true) : !Key(SDLK_LEFT, false);
}

} // namespace

class HeldButtonsTest : public GameHarness
{
  protected:
    void TearDown() override
    {
        for (SDLKey key : {SDLK_LEFT, SDLK_RIGHT, SDLK_UP, SDLK_DOWN, SDLK_z})
            KeyHeld(key) = 0;
        GameHarness::TearDown();
    }
};

// Played on the keyboard, which only the desktop reads.
#ifndef CRAWLWAY_HANDHELD_BUILD
TEST_F(HeldButtonsTest, ALostReleaseDoesNotLeaveTheButtonHeld)
{
    const LossCase cases[] = {
        {"a burst larger than the queue during play", BurstInPlay},
        {"let go during the level-end pause, never reported", NeverDelivered},
        {"let go during the level-end pause behind a burst", BurstDuringPause},
    };
    for (const LossCase& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        StartPlay();
        CGame& game = *m_game;
        // Recorded as a game from the menu is, where the field is the game's
        // own; the other cases lay one by hand, which no run can hold.
        if (c.loss == BurstInPlay)
            game.StartRecording();
        seams::onDelay = nullptr;
        currentLoss = c.loss;
        releaseLost = false;
        flooded = 0;
        if (c.loss != BurstInPlay) {
            // The walk ends in a few frames, and the level is won.
            FillGrid(TileCross, 0);
            At(4, 2) = harness::MakeCell(TileEmpty, 0);
            PlaceBeetle(harness::CentreX(3), harness::CentreY(2), DirRight);
            game.m_score = 1000;
            seams::onDelay = [](Uint32) { LoseTheRelease(); };
        }
        game.m_nextFrame = 1000;
        seams::StartClock(1017, 17);
        const int col = game.m_cursor->m_col;
        ASSERT_TRUE(Key(SDLK_LEFT, true));

        int passes = 0;
        int lostAt = 0;
        harness::RunLoop(
            game,
            [&](Uint32) {
                ++passes;
                if (passes == 5) {
                    EXPECT_EQ(game.m_buttons[ButtonLeft], 1) << "Left is held";
                }
                if (passes == 5 && c.loss == BurstInPlay)
                    LoseTheRelease();
                if (releaseLost && !lostAt)
                    lostAt = passes;
                // Some passes after the loss: a press of Right must act alone.
                if (lostAt && passes == lostAt + 5)
                    Key(SDLK_RIGHT, true);
                if (lostAt && passes == lostAt + 6) {
                    Key(SDLK_RIGHT, false);
                    harness::PushQuit();
                }
            },
            2000);

        ASSERT_TRUE(releaseLost) << "the release went through after all";
        if (c.loss != NeverDelivered) {
            EXPECT_GE(flooded, 100) << "the queue was already full";
        }
        if (c.loss != BurstInPlay) {
            EXPECT_EQ(game.m_levelNumber, 2u) << "the level was won";
        }
        for (int i = 0; i < ButtonCount; ++i)
            EXPECT_EQ(game.m_buttons[i], 0) << "button " << i;
        EXPECT_EQ(game.m_cursor->m_col, col) << "one column left and one right, nothing more";
        if (c.loss == BurstInPlay) {
            ASSERT_NE(game.m_run, nullptr);
            const CRun run = *game.m_run;
            const auto resynced = [](const RunEvent& e) {
                return e.button == ButtonLeft && e.kind == RunRelease;
            };
            EXPECT_TRUE(std::any_of(run.m_events.begin(), run.m_events.end(), resynced))
                << "the release found on reading the buttons anew is in the run";
            const RunVerdict verdict = game.VerifyRun(run);
            EXPECT_TRUE(verdict.verified) << verdict.sentence;
        }
    }
}

// Up and then Z pressed during a lost level's pause, Z still held when it ends: the
// menu comes up on "Start Game" and stays, and Z counts as held from then on without
// having acted; the next press of Down moves the highlight.
TEST_F(HeldButtonsTest, KeysPressedDuringTheLevelEndPauseOnlyCountAsHeld)
{
    StartPlay();
    CGame& game = *m_game;
    FillGrid(TileCross, 0);
    At(4, 2) = harness::MakeCell(TileEmpty, 0);
    PlaceBeetle(harness::CentreX(3), harness::CentreY(2), DirRight);
    seams::onDelay = [](Uint32) {
        EXPECT_TRUE(Key(SDLK_UP, true));
        EXPECT_TRUE(Key(SDLK_UP, false));
        EXPECT_TRUE(Key(SDLK_z, true));
    };
    game.m_nextFrame = 1000;
    seams::StartClock(1017, 17);
    int passesAfter = 0;
    harness::RunLoop(
        game,
        [&](Uint32) {
            if (seams::delays.empty())
                return;
            if (++passesAfter == 1) {
                for (int i = 0; i < ButtonCount; ++i)
                    EXPECT_EQ(game.m_buttons[i], i == ButtonA ? 1 : 0) << "button " << i;
                EXPECT_TRUE(game.m_menu->m_active);
                EXPECT_EQ(game.m_menu->m_selection, 0);
                Key(SDLK_DOWN, true);
                Key(SDLK_DOWN, false);
            } else if (passesAfter == 3) {
                harness::PushQuit();
            }
        },
        200000);
    seams::onDelay = nullptr;

    EXPECT_EQ(seams::delays, std::vector<Uint32>{3000}) << "the level was lost";
    EXPECT_EQ(passesAfter, 3) << "the game went on after the pause";
    EXPECT_TRUE(game.m_menu->m_active);
    EXPECT_EQ(game.m_menu->m_selection, 1) << "Down moved the highlight, with Z held";
}
#endif

TEST_F(HeldButtonsTest, EventsWithoutARoleAreNotQueued)
{
    // Moving the mouse over the window would otherwise fill the queue.
    for (Uint8 type : {SDL_MOUSEMOTION, SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONUP})
        EXPECT_EQ(SDL_EventState(type, SDL_QUERY), SDL_IGNORE) << "event type " << int(type);
    for (Uint8 type : {SDL_KEYDOWN, SDL_KEYUP, SDL_JOYBUTTONDOWN, SDL_JOYBUTTONUP, SDL_JOYHATMOTION,
                       SDL_JOYAXISMOTION, SDL_QUIT, SDL_ACTIVEEVENT})
        EXPECT_EQ(SDL_EventState(type, SDL_QUERY), SDL_ENABLE) << "event type " << int(type);
}
