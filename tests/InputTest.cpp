// What a button press does, by the buttons held at that moment and the game's mode.
#include "GameHarness.h"
#include "Seams.h"
#include <algorithm>
#include <vector>

namespace
{

// Each row describes one call of HandleInput: the fields down to held are set up beforehand, the
// later ones are what must be found once it has returned. The rows are filled by position, so a
// field inserted in the middle shifts the values after it in each row.
struct InputCase {
    const char* name;
    bool menu, paused, fast;
    int selection;           // the menu's highlighted entry
    // The mark is put on (4, 3) before the call, so it only matters in a row whose cursor stays on
    // that cell.
    bool visitedUnderCursor; // the tile under the cursor refuses to turn
    // The game never sees the order of this list: {6, 8} and {8, 6} set the same two array
    // entries. The order only tells the reader which button came last, and the pairs of such rows
    // show that it makes no difference.
    std::vector<int> held;   // every button held, the pressed one included
    int col, row;            // the cursor afterwards (it starts at 4, 3)
    // Counted in clockwise quarter turns modulo 4, so one turn counter-clockwise from 0 gives 3.
    unsigned rotation;       // of the tile under the cursor afterwards (it starts at 0)
    // The quit combination contains 8 but does not toggle the pause: those rows expect pausedAfter
    // to equal paused, with only running going false.
    bool pausedAfter, running, fastAfter, menuAfter;
    int selectionAfter;
    // Counts attempts, not turns: a visited tile keeps its rotation and the sound is still
    // expected once.
    int rotateSounds;
};

} // namespace

TEST_F(GameHarness, HandleInputFollowsTheHeldButtons)
{
    // clang-format off
    const std::vector<InputCase> cases = {
        // name                                  menu   paused fast  sel vis  held          col row rot paused running fast  menu  sel snd
        {"8 pauses",                             false, false, false, 0, false, {8},           4, 3, 0, true,  true,  false, false, 0, 0},
        {"8 resumes",                            false, true,  false, 0, false, {8},           4, 3, 0, false, true,  false, false, 0, 0},
        {"8 with 6 held toggles, nothing more",  false, false, false, 0, false, {6, 8},        4, 3, 0, true,  true,  false, false, 0, 0},
        {"6 with 8 held toggles pause back",     false, true,  false, 0, false, {8, 6},        4, 3, 0, false, true,  false, false, 0, 0},
        {"quit combination",                     false, false, false, 0, false, {10, 11, 8},   4, 3, 0, false, false, false, false, 0, 0},
        {"quit combination while paused",        false, true,  false, 0, false, {8, 10, 11},   4, 3, 0, true,  false, false, false, 0, 0},
        {"quit, then the rest of the press acts", false, false, false, 0, false, {2, 13, 10, 11, 8}, 3, 3, 1, false, false, false, false, 0, 1},
        {"10 and 11 without 8 do nothing",       false, false, false, 0, false, {10, 11},      4, 3, 0, false, true,  false, false, 0, 0},
        {"paused: cursor stays",                 false, true,  false, 0, false, {2},           4, 3, 0, true,  true,  false, false, 0, 0},
        {"paused: no rotation, no sound",        false, true,  false, 0, false, {13},          4, 3, 0, true,  true,  false, false, 0, 0},
        {"paused: no fast-forward",              false, true,  false, 0, false, {14},          4, 3, 0, true,  true,  false, false, 0, 0},
        {"2 moves left",                         false, false, false, 0, false, {2},           3, 3, 0, false, true,  false, false, 0, 0},
        {"6 moves right",                        false, false, false, 0, false, {6},           5, 3, 0, false, true,  false, false, 0, 0},
        {"0 moves up",                           false, false, false, 0, false, {0},           4, 2, 0, false, true,  false, false, 0, 0},
        {"4 moves down",                         false, false, false, 0, false, {4},           4, 4, 0, false, true,  false, false, 0, 0},
        {"6 pressed while 2 held: stays",        false, false, false, 0, false, {2, 6},        4, 3, 0, false, true,  false, false, 0, 0},
        {"2 and 0 held: both act",               false, false, false, 0, false, {2, 0},        3, 2, 0, false, true,  false, false, 0, 0},
        {"1 pressed while 4 held: 4 acts again", false, false, false, 0, false, {4, 1},        4, 4, 0, false, true,  false, false, 0, 0},
        {"12 turns counter-clockwise",           false, false, false, 0, false, {12},          4, 3, 3, false, true,  false, false, 0, 1},
        {"13 turns clockwise",                   false, false, false, 0, false, {13},          4, 3, 1, false, true,  false, false, 0, 1},
        {"12 wins over 13",                      false, false, false, 0, false, {13, 12},      4, 3, 3, false, true,  false, false, 0, 1},
        {"move first, then turn the new cell",   false, false, false, 0, false, {6, 13},       5, 3, 1, false, true,  false, false, 0, 1},
        {"visited tile: sound, no turn",         false, false, false, 0, true,  {12},          4, 3, 0, false, true,  false, false, 0, 1},
        {"14 sets fast-forward",                 false, false, false, 0, false, {14},          4, 3, 0, false, true,  true,  false, 0, 0},
        {"nothing here clears fast-forward",     false, false, true,  0, false, {2},           3, 3, 0, false, true,  true,  false, 0, 0},
        {"pause keeps fast-forward",             false, false, true,  0, false, {8},           4, 3, 0, true,  true,  true,  false, 0, 0},
        {"menu: 8 confirms Start Game",          true,  false, false, 0, false, {8},           4, 3, 0, false, true,  false, false, 0, 0},
        {"menu: quit combination only confirms", true,  false, false, 0, false, {10, 11, 8},   4, 3, 0, false, true,  false, false, 0, 0},
        {"menu: 8 on Exit stops the game",       true,  false, false, 2, false, {8},           4, 3, 0, false, false, false, true,  2, 0},
        {"menu: 13 confirms, no rotation",       true,  false, false, 0, false, {13},          4, 3, 0, false, true,  false, false, 0, 0},
        {"menu: 14 confirms, no fast-forward",   true,  false, false, 1, false, {14},          4, 3, 0, false, true,  false, true,  1, 0},
        {"menu: 4 moves the highlight only",     true,  false, false, 0, false, {4},           4, 3, 0, false, true,  false, true,  1, 0},
        {"menu: 2 does nothing",                 true,  false, false, 0, false, {2},           4, 3, 0, false, true,  false, true,  0, 0},
        {"menu: paused game stays paused",       true,  true,  false, 0, false, {8},           4, 3, 0, true,  true,  false, false, 0, 0},
    };
    // clang-format on
    CGame& game = *m_game;
    for (const InputCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The whole grid goes back to rotation 0 for each row. Without this a tile turned by an
        // earlier row would be counted again below.
        FillGrid(TileStraight, 0);
        if (c.visitedUnderCursor)
            At(4, 3).state = StateVisited;
        game.m_cursor->m_col = 4;
        game.m_cursor->m_row = 3;
        // The pixel position has to agree with the cell, 36 * 4 = 144 and 36 * 3 = 108. Rows in
        // which the cursor stays put still compare it with 36 times the column and row afterwards.
        game.m_cursor->m_x = 144;
        game.m_cursor->m_y = 108;
        game.m_menu->m_active = c.menu;
        game.m_menu->m_selection = c.selection;
        game.m_paused = c.paused;
        game.m_fast = c.fast;
        game.m_running = true;
        // The array is written directly, with no SDL event involved, so the rows test HandleInput
        // alone. Clearing it first keeps the buttons of the previous row from being held in this
        // one.
        for (int i = 0; i < ButtonCount; ++i)
            game.m_buttons[i] = 0;
        for (int button : c.held)
            game.m_buttons[button] = 1;
        seams::played.clear();

        game.HandleInput();

        EXPECT_EQ(game.m_cursor->m_col, c.col);
        EXPECT_EQ(game.m_cursor->m_row, c.row);
        EXPECT_EQ(game.m_cursor->m_x, 36 * c.col);
        EXPECT_EQ(game.m_cursor->m_y, 36 * c.row);
        // Looked up at the expected cell, not at (4, 3). With {6, 13} the cursor goes to (5, 3)
        // first, so that tile must have rotation 1 while the one it left stays at 0.
        EXPECT_EQ(At(c.col, c.row).rotation, c.rotation);
        // Counting the turned tiles over the whole grid catches a turn in the wrong place, which
        // the look at a single cell above would miss.
        int turned = 0;
        for (int col = 0; col < GridColumns; ++col)
            for (int row = 0; row < GridRows; ++row)
                turned += At(col, row).rotation != 0;
        EXPECT_EQ(turned, c.rotation != 0 ? 1 : 0) << "only the tile under the cursor turns";
        EXPECT_EQ(game.m_paused, c.pausedAfter);
        EXPECT_EQ(game.m_running, c.running);
        EXPECT_EQ(game.m_fast, c.fastAfter);
        EXPECT_EQ(game.m_menu->m_active, c.menuAfter);
        EXPECT_EQ(game.m_menu->m_selection, c.selectionAfter);
        // Compares the whole list of sounds: the rotate sound as often as the row says and no
        // other one. With a count of 0 the expected list is empty, so an unexpected sound fails as
        // well.
        EXPECT_EQ(seams::played, std::vector<Mix_Chunk*>(c.rotateSounds, game.m_sndRotate));
        for (int i = 0; i < ButtonCount; ++i) {
            const bool held = std::find(c.held.begin(), c.held.end(), i) != c.held.end();
            EXPECT_EQ(game.m_buttons[i], held ? 1 : 0) << "HandleInput only reads the array";
        }
    }
}

// One-way tiles turn while the beetle crawls in, and are locked once it is on the grid.
TEST_F(GameHarness, RotatingTheStartTileOnlyDuringTheCrawlIn)
{
    StartPlay();
    CGame& game = *m_game;
    // The layout comes from StartPlay, so the start tile's cell and rotation are read from the
    // level and the later values are worked out from them modulo 4.
    const int col = game.m_level->m_startCol, row = game.m_level->m_startRow;
    game.m_cursor->m_col = col;
    game.m_cursor->m_row = row;
    const unsigned rotation = At(col, row).rotation;
    // Set once and never released, so both calls of HandleInput below see the same held button and
    // differ only in where the beetle is.
    game.m_buttons[ButtonB] = 1;

    game.HandleInput();
    EXPECT_EQ(At(col, row).rotation, (rotation + 1) % 4);

    // The count is checked exactly, so a change in the length of the crawl-in fails here; 400
    // leaves room above the expected 330.
    ASSERT_EQ(UpdateUntil([&] { return !game.m_beetle->m_entering; }, 400), 330);
    // `rotation` is still the value from before the turn. If it was 0, the tile now has 1 and the
    // beetle must head 3; had the turn been ignored by the beetle, the heading would be 2.
    EXPECT_EQ(Heading(), int(rotation + 3) % 4) << "the beetle leaves by the turned tile";
    game.HandleInput();
    EXPECT_EQ(At(col, row).rotation, (rotation + 1) % 4);
    // Two plays for one actual turn: the locked tile refuses the second one, but the sound comes
    // all the same.
    EXPECT_EQ(Plays(game.m_sndRotate), 2);
}

// A tap on the screen, as the browser passes it on, through the main loop: on
// a menu entry it moves the highlight there and confirms it; on a cell during
// play it moves the cursor there, straight, and turns the tile clockwise;
// elsewhere and during a pause it does nothing.
TEST_F(GameHarness, ATapReachesWhatWasTapped)
{
    const struct {
        const char* name;
        bool menu, paused;
        int selection;
        // On the playfield a tap's cell is its position divided by 36: (150, 110) gives (4, 3) and
        // (287, 215) gives (7, 5), while x 288 or y 216 is one past the last cell. In the menu the
        // rows probe the edges of three entries of 20 pixels each, from y 96 to 155.
        int x, y;
        bool running, menuAfter;
        int selectionAfter;
        int col, row;      // the cursor afterwards (it starts at 4, 3)
        // One tap turns the tile by one step at most, so this is 1 where a cell was hit in play
        // and 0 elsewhere.
        unsigned rotation; // of the tile there (all start at 0)
    } cases[] = {
        {"menu: Start Game", true, false, 0, 160, 105, true, false, 0, 4, 3, 0},
        {"menu: the band's top row", true, false, 1, 5, 96, true, false, 0, 4, 3, 0},
        {"menu: the second entry", true, false, 0, 200, 125, true, true, 1, 4, 3, 0},
        {"menu: the second entry's last row", true, false, 0, 200, 135, true, true, 1, 4, 3, 0},
        {"menu: Exit, round from the second", true, false, 1, 150, 145, false, true, 2, 4, 3, 0},
        {"menu: above the entries", true, false, 0, 160, 95, true, true, 0, 4, 3, 0},
        {"menu: below the entries", true, false, 2, 160, 156, true, true, 2, 4, 3, 0},
        {"play: the cursor's own cell", false, false, 0, 150, 110, true, false, 0, 4, 3, 1},
        {"play: the top-left cell", false, false, 0, 0, 0, true, false, 0, 0, 0, 1},
        {"play: the bottom-right cell", false, false, 0, 287, 215, true, false, 0, 7, 5, 1},
        {"play: beside the field", false, false, 0, 288, 100, true, false, 0, 4, 3, 0},
        {"play: below the field", false, false, 0, 100, 216, true, false, 0, 4, 3, 0},
        {"pause: a cell", false, true, 0, 0, 0, true, false, 0, 4, 3, 0},
    };
    CGame& game = *m_game;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FillGrid(TileCross, 0);
        game.m_cursor->m_col = 4;
        game.m_cursor->m_row = 3;
        game.m_menu->m_active = c.menu;
        game.m_menu->m_selection = c.selection;
        game.m_paused = c.paused;
        // Needed again for each row, because the quit or the Exit entry has stopped the loop of
        // the row before.
        game.m_running = true;
        // Starts zeroed, so the fields of the event that are not set below hold 0. Both
        // coordinates travel packed into the one integer `code`.
        SDL_Event tap{};
        tap.user.type = EventTap;
        tap.user.code = TapCode(c.x, c.y);
        // SDL 1.2 returns 0 when the event was queued. If it was not, the row would test nothing,
        // hence the assertion.
        ASSERT_EQ(SDL_PushEvent(&tap), 0);
        seams::StartClock(1000, 17);
        // Set to the clock's starting time, so that a frame is due as soon as the loop begins.
        game.m_nextFrame = 1000;
        // One pass for the tap; the quit only when the tap has not ended the game.
        harness::RunLoop(
            game,
            [](Uint32) {
                SDL_Event quit{};
                quit.type = SDL_QUIT;
                SDL_PushEvent(&quit);
            },
            10);

        EXPECT_EQ(game.m_menu->m_active, c.menuAfter);
        EXPECT_EQ(game.m_menu->m_selection, c.selectionAfter);
        EXPECT_EQ(game.m_paused, c.paused);
        EXPECT_EQ(game.m_cursor->m_col, c.col);
        EXPECT_EQ(game.m_cursor->m_row, c.row);
        int turned = 0;
        for (int col = 0; col < GridColumns; ++col)
            for (int row = 0; row < GridRows; ++row)
                turned += At(col, row).rotation != 0;
        EXPECT_EQ(At(c.col, c.row).rotation, c.rotation);
        // Together with the check of the tapped cell, this shows that no second tile was turned.
        EXPECT_EQ(turned, c.rotation ? 1 : 0);
        for (int i = 0; i < ButtonCount; ++i)
            EXPECT_EQ(game.m_buttons[i], 0) << "a tap leaves no button held";
        if (!c.running) {
            // Exit ended the loop by itself, before any quit came.
            SDL_Event left;
            // SDL_PollEvent returns 0 for an empty queue. A quit found here would mean that the
            // loop went on after the tap on Exit.
            EXPECT_EQ(SDL_PollEvent(&left), 0);
        }
    }
}
