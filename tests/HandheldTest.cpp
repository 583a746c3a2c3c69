// The handheld build: joystick 0 is required, its buttons reach the game
// under their own numbers, and the keyboard stands in for nothing.
#include "GameHarness.h"
#include "HandheldPad.h"
#include "Seams.h"
#include <vector>

namespace
{

// Runs the main loop until `done` holds, with a frame due on every pass.
bool LoopUntil(CGame& game, const std::function<bool()>& done)
{
    bool held = false;
    harness::RunLoop(
        game,
        [&](Uint32) {
            if (done()) {
                held = true;
                game.m_running = false;
            }
        },
        2000);
    game.m_running = true;
    return held;
}

class HandheldButtons : public GameHarness
{
  protected:
    void SetUp() override
    {
        seams::StartClock(1000, 17);
        GameHarness::SetUp();
        ASSERT_TRUE(handheldpad::missing.empty()) << handheldpad::missing;
        ASSERT_NE(m_game->m_joystick, nullptr);
    }
};

} // namespace

TEST(HandheldStartUp, WithoutJoystickZeroStartUpStopsAndSaysWhy)
{
    // SDL's own reason for a joystick 0 that is not there.
    handheldpad::attach = false;
    ASSERT_EQ(SDL_Init(SDL_INIT_JOYSTICK), 0) << SDL_GetError();
    ASSERT_EQ(SDL_NumJoysticks(), 0);
    SDL_ClearError();
    EXPECT_EQ(SDL_JoystickOpen(0), nullptr);
    const std::string reason = SDL_GetError();
    SDL_Quit();
    ASSERT_FALSE(reason.empty());

    CGame* game = new CGame;
    testing::internal::CaptureStderr();
    const bool started = game->Init();
    const std::string err = testing::internal::GetCapturedStderr();
    handheldpad::attach = true;
    EXPECT_FALSE(started);
    EXPECT_FALSE(game->m_running);
    EXPECT_EQ(game->m_joystick, nullptr);
    // Nothing after the joystick's step: no font, no sound, no object.
    EXPECT_EQ(game->m_font, nullptr);
    EXPECT_EQ(game->m_sndNewLevel, nullptr);
    EXPECT_EQ(game->m_menu, nullptr);
    EXPECT_EQ(game->m_level, nullptr);
    EXPECT_EQ(game->m_beetle, nullptr);
    EXPECT_TRUE(seams::played.empty());
    delete game;

    ASSERT_FALSE(err.empty());
    EXPECT_EQ(err.find('\n'), err.size() - 1) << "one line: " << err;
    EXPECT_NE(err.find("joystick 0"), std::string::npos) << err;
    EXPECT_NE(err.find(reason), std::string::npos) << err;
}

TEST_F(HandheldButtons, EveryButtonArrivesUnderItsOwnNumber)
{
    // Paused, so that no press but Start's changes anything.
    StartPlay();
    m_game->m_paused = true;
    for (int button = 0; button < 19; ++button) {
        SCOPED_TRACE("button " + std::to_string(button));
        ASSERT_TRUE(handheldpad::SetButton(button, true));
        EXPECT_TRUE(LoopUntil(*m_game, [&] { return m_game->m_buttons[button] == 1; }));
        for (int other = 0; other < ButtonCount; ++other)
            EXPECT_EQ(m_game->m_buttons[other], other == button) << "entry " << other;
        ASSERT_TRUE(handheldpad::SetButton(button, false));
        EXPECT_TRUE(LoopUntil(*m_game, [&] { return m_game->m_buttons[button] == 0; }));
        m_game->m_paused = true;
    }
}

// The rows of the README's controls table, pressed on the joystick instead
// of the keyboard.
TEST_F(HandheldButtons, ButtonsDriveTheGameAsTheKeysDoOnTheDesktop)
{
    struct Case {
        const char* what;
        std::vector<int> pressed; // in this order, held together
        int col, row;             // the cursor afterwards (from 4, 3)
        unsigned rotation;        // of the tile at (4, 3) afterwards (from 0)
        bool paused, fast, running;
    };
    // clang-format off
    const std::vector<Case> cases = {
        {"Up moves the cursor up",       {ButtonUp},                      4, 2, 0, false, false, true},
        {"Left moves it left",           {ButtonLeft},                    3, 3, 0, false, false, true},
        {"Down moves it down",           {ButtonDown},                    4, 4, 0, false, false, true},
        {"Right moves it right",         {ButtonRight},                   5, 3, 0, false, false, true},
        {"A turns counter-clockwise",    {ButtonA},                       4, 3, 3, false, false, true},
        {"B turns clockwise",            {ButtonB},                       4, 3, 1, false, false, true},
        {"X fast-forwards",              {ButtonX},                       4, 3, 0, false, true,  true},
        {"Start pauses",                 {ButtonStart},                   4, 3, 0, true,  false, true},
        {"Select and Y do nothing",      {ButtonSelect, ButtonY},         4, 3, 0, false, false, true},
        {"L, R and Start quit",          {ButtonL, ButtonR, ButtonStart}, 4, 3, 0, false, false, false},
    };
    // clang-format on
    CGame& game = *m_game;
    StartPlay();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FillGrid(TileStraight, 0);
        game.m_cursor->m_col = 4;
        game.m_cursor->m_row = 3;
        game.m_paused = false;
        game.m_fast = false;
        // One press at a time, each run through the main loop until it has
        // arrived, or until the game itself has ended the loop.
        bool quit = false;
        for (int button : c.pressed) {
            ASSERT_TRUE(handheldpad::SetButton(button, true));
            bool arrived = false;
            harness::RunLoop(
                game,
                [&](Uint32) {
                    arrived = game.m_buttons[button] == 1;
                    if (arrived)
                        game.m_running = false;
                },
                2000);
            quit = !arrived;
            game.m_running = !quit;
        }
        EXPECT_EQ(game.m_cursor->m_col, c.col);
        EXPECT_EQ(game.m_cursor->m_row, c.row);
        EXPECT_EQ(At(4, 3).rotation, c.rotation);
        EXPECT_EQ(game.m_paused, c.paused);
        EXPECT_EQ(game.m_fast, c.fast);
        EXPECT_EQ(!quit, c.running);
        for (int button : c.pressed)
            ASSERT_TRUE(handheldpad::SetButton(button, false));
        game.m_running = true;
        const int last = c.pressed.back();
        EXPECT_TRUE(LoopUntil(game, [&] { return game.m_buttons[last] == 0; }));
    }
}
