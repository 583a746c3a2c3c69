// The step rules on known grids: crawl-in, entering cells, curves, edge crossings,
// scoring, the gauge's reshuffle and how levels are won and lost.
#include "GameHarness.h"
#include "Seams.h"
#include <cstring>
#include <vector>

using harness::CentreX;
using harness::CentreY;
using harness::MakeCell;

namespace
{

const int ColStep[4] = {0, 1, 0, -1};
const int RowStep[4] = {-1, 0, 1, 0};

// The game as it was when the level end's delay began: the walk's last state,
// before the next level replaces it.
struct AtDelay {
    bool seen = false;
    uint32_t score = 0, bonus = 0, level = 0, count = 0;
    Cell cells[GridColumns][GridRows];
    int x = 0, y = 0;
    Mix_Chunk* sound = nullptr;
    int randCalls = 0;
};

CGame* delayGame = nullptr;
AtDelay atDelay;

void CaptureAtDelay(Uint32)
{
    atDelay.seen = true;
    atDelay.score = delayGame->m_score;
    atDelay.bonus = delayGame->m_bonus;
    atDelay.level = delayGame->m_levelNumber;
    atDelay.count = delayGame->m_gauge->m_count;
    memcpy(atDelay.cells, delayGame->m_level->m_cells, sizeof atDelay.cells);
    atDelay.x = delayGame->m_beetle->m_x;
    atDelay.y = delayGame->m_beetle->m_y;
    atDelay.sound = seams::played.empty() ? nullptr : seams::played.back();
    atDelay.randCalls = seams::RandCalls();
}

} // namespace

class RulesTest : public GameHarness
{
  protected:
    void SetUp() override
    {
        GameHarness::SetUp();
        delayGame = m_game;
        atDelay = AtDelay();
        seams::onDelay = CaptureAtDelay;
        ResetPlay(1, 0, 0);
    }
    void TearDown() override
    {
        seams::onDelay = nullptr;
        delayGame = nullptr;
        GameHarness::TearDown();
    }
    // A level in progress: no exit unless the level has one, gauge empty, records cleared.
    void ResetPlay(uint32_t level, uint32_t score, uint32_t bonus)
    {
        CGame& game = *m_game;
        StartPlay();
        game.m_levelNumber = level;
        game.m_score = score;
        game.m_bonus = bonus;
        game.m_scoreNeeded = 10 * level + 100;
        game.m_fast = false;
        game.m_gauge->m_count = 0;
        game.m_gauge->m_full = false;
        game.m_level->m_exitRequired = level > 5;
        seams::delays.clear();
        seams::played.clear();
        atDelay = AtDelay();
    }
    void ExpectNewLevelOne()
    {
        const CGame& game = *m_game;
        EXPECT_EQ(game.m_levelNumber, 1u);
        EXPECT_EQ(game.m_score, 0u);
        EXPECT_EQ(game.m_bonus, 0u);
        EXPECT_EQ(game.m_scoreNeeded, 110u);
        EXPECT_TRUE(game.m_menu->m_active);
        EXPECT_FALSE(game.m_level->m_exitRequired);
    }
    // After a level end: a freshly generated grid and the beetle crawling in toward it.
    void ExpectFreshLevel()
    {
        const CGame& game = *m_game;
        EXPECT_EQ(seams::delays, std::vector<Uint32>{3000});
        EXPECT_FALSE(game.m_fast);
        EXPECT_EQ(game.m_gauge->m_count, 0u);
        EXPECT_FALSE(game.m_gauge->m_full);
        const CBeetle& beetle = *game.m_beetle;
        EXPECT_TRUE(beetle.m_entering);
        EXPECT_EQ(beetle.m_x, 300);
        EXPECT_EQ(beetle.m_y, 142);
        EXPECT_EQ(beetle.m_column, DirUp);
        EXPECT_EQ(beetle.m_col, game.m_level->m_startCol);
        EXPECT_EQ(beetle.m_row, game.m_level->m_startRow);
        int fresh = 0;
        for (const auto& column : game.m_level->m_cells)
            for (const Cell& cell : column)
                fresh += cell.kind != TileEmpty && cell.state == StateFresh;
        EXPECT_EQ(fresh, GridColumns * GridRows) << "a new layout";
    }
};

TEST_F(RulesTest, CrawlInPlacesTheBeetleOnTheStartCellInThe330thFrame)
{
    struct Case {
        unsigned rotation;
        bool fast;
        int heading;
    };
    const std::vector<Case> cases = {
        {0, false, DirDown},  {1, false, DirLeft}, {2, false, DirUp},
        {3, false, DirRight}, {1, true, DirLeft}, // fast-forward keeps the crawl's pace
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "rotation " << c.rotation << (c.fast ? ", fast" : ""));
        ResetPlay(1, 0, 0);
        FillGrid(TileStraight, 1);
        At(2, 3) = MakeCell(TileOneWay, int(c.rotation));
        m_game->m_level->m_startCol = 2;
        m_game->m_level->m_startRow = 3;
        m_game->m_beetle->Reset(2, 3);
        m_game->m_fast = c.fast;
        const uint32_t grid = harness::GridDigest(*m_game->m_level);

        for (int frame = 1; frame < 330; ++frame)
            m_game->Update();
        EXPECT_TRUE(m_game->m_beetle->m_entering);
        EXPECT_EQ(m_game->m_beetle->m_x, 300);
        EXPECT_EQ(m_game->m_level->m_startCol, 2);

        m_game->Update();
        const CBeetle& beetle = *m_game->m_beetle;
        EXPECT_FALSE(beetle.m_entering);
        EXPECT_EQ(beetle.m_x, CentreX(2));
        EXPECT_EQ(beetle.m_y, CentreY(3));
        EXPECT_EQ(beetle.m_column, c.heading);
        EXPECT_EQ(m_game->m_level->m_startCol, -1);
        EXPECT_EQ(m_game->m_level->m_startRow, 3);
        EXPECT_EQ(m_game->m_score, 0u);
        EXPECT_EQ(m_game->m_bonus, 0u);
        EXPECT_EQ(m_game->m_gauge->m_count, 0u);
        EXPECT_EQ(m_game->m_fast, c.fast);
        EXPECT_EQ(harness::GridDigest(*m_game->m_level), grid) << "no cell changed";
        EXPECT_TRUE(seams::played.empty());
    }
}

// Every kind, heading and rotation, fresh and used: either an ordinary step or the end
// of the walk with the refusing cell's kind. The level has an exit and enough score, so
// the end is won exactly when that kind is the exit.
TEST_F(RulesTest, EnteringACellFollowsItsKindRotationAndState)
{
    // Headings each kind lets in, by rotation 0..3 (U up, R right, D down, L left).
    const char* const allowed[7][4] = {
        {"", "", "", ""},                 // empty
        {"U", "R", "D", "L"},             // one-way
        {"UD", "RL", "UD", "RL"},         // straight
        {"UR", "RD", "DL", "LU"},         // curve
        {"URDL", "URDL", "URDL", "URDL"}, // cross
        {"UD", "RL", "UD", "RL"},         // bonus
        {"U", "R", "D", "L"},             // exit
    };
    const char letters[] = "URDL";
    for (int kind = TileEmpty; kind <= TileExit; ++kind) {
        for (int rotation = 0; rotation < 4; ++rotation) {
            for (int heading = 0; heading < 4; ++heading) {
                for (TileState state : {StateFresh, StateUsed}) {
                    SCOPED_TRACE(testing::Message()
                                 << harness::KindName(kind) << " rotation " << rotation
                                 << " entered " << harness::HeadingName(heading)
                                 << (state == StateUsed ? ", used" : ""));
                    const bool enters =
                        state != StateUsed && strchr(allowed[kind][rotation], letters[heading]);
                    ResetPlay(6, 200, 0);
                    FillGrid(TileCross, 0);
                    At(3, 2) = MakeCell(TileStraight, heading);
                    const int col = 3 + ColStep[heading], row = 2 + RowStep[heading];
                    const Cell target = MakeCell(TileKind(kind), rotation, state);
                    At(col, row) = target;
                    PlaceBeetle(CentreX(3), CentreY(2), heading);

                    ASSERT_GT(UpdateToNextCell(), 0);
                    if (enters) {
                        EXPECT_TRUE(seams::delays.empty());
                        EXPECT_EQ(m_game->m_score, 204u);
                        EXPECT_EQ(m_game->m_bonus, 0u);
                        EXPECT_EQ(m_game->m_gauge->m_count, 1u);
                        EXPECT_EQ(At(3, 2).state, unsigned(StateUsed));
                        EXPECT_EQ(At(col, row).kind, target.kind);
                        EXPECT_EQ(At(col, row).rotation, target.rotation);
                        EXPECT_EQ(At(col, row).state, unsigned(StateVisited));
                        EXPECT_EQ(Heading(), heading);
                        EXPECT_TRUE(seams::played.empty());
                    } else {
                        ASSERT_TRUE(atDelay.seen) << "the walk should have ended";
                        EXPECT_EQ(atDelay.score, 200u) << "the refused step scores nothing";
                        EXPECT_EQ(atDelay.count, 0u);
                        EXPECT_EQ(atDelay.cells[3][2].state, unsigned(StateFresh));
                        EXPECT_EQ(uint32_t(atDelay.cells[col][row]), uint32_t(target));
                        EXPECT_EQ(atDelay.sound,
                                  kind == TileExit ? m_game->m_sndNewLevel : m_game->m_sndGameOver);
                        EXPECT_EQ(m_game->m_levelNumber, kind == TileExit ? 7u : 1u);
                    }
                }
            }
        }
    }
}

TEST_F(RulesTest, CurvesTurnOnceAtTheirCentre)
{
    struct Case {
        int rotation, heading, turned;
    };
    const std::vector<Case> cases = {
        {0, DirUp, DirLeft},
        {0, DirRight, DirDown},
        {1, DirRight, DirUp},
        {1, DirDown, DirLeft},
        {2, DirDown, DirRight},
        {2, DirLeft, DirUp},
        {3, DirUp, DirRight},
        {3, DirLeft, DirDown},
        // Headings that fit neither turn (a tile turned into a curve under the beetle).
        {0, DirDown, DirDown},
        {0, DirLeft, DirLeft},
        {1, DirUp, DirUp},
        {2, DirRight, DirRight},
        {3, DirDown, DirDown},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "curve " << c.rotation << " entered " << harness::HeadingName(c.heading));
        ResetPlay(1, 0, 0);
        FillGrid(TileCross, 0);
        At(3, 2) = MakeCell(TileCurve, c.rotation);
        // 10 pixels before the curve's centre, coming toward it.
        PlaceBeetle(CentreX(3) - 10 * ColStep[c.heading], CentreY(2) - 10 * RowStep[c.heading],
                    c.heading);
        int turnX = 0, turnY = 0, turns = 0;
        for (int frame = 0; frame < 150; ++frame) {
            const int before = Heading();
            m_game->Update();
            if (Heading() != before) {
                ++turns;
                turnX = m_game->m_beetle->m_x;
                turnY = m_game->m_beetle->m_y;
            }
        }
        EXPECT_EQ(Heading(), c.turned);
        EXPECT_EQ(turns, c.turned != c.heading ? 1 : 0);
        if (turns) {
            EXPECT_EQ(turnX, CentreX(3));
            EXPECT_EQ(turnY, CentreY(2));
        }
        // It went on along the new heading: 150 frames bring it well past the centre.
        const int dx = m_game->m_beetle->m_x - CentreX(3), dy = m_game->m_beetle->m_y - CentreY(2);
        EXPECT_GT(dx * ColStep[c.turned] + dy * RowStep[c.turned], 15);
        EXPECT_TRUE(seams::delays.empty());
    }
}

// The beetle leaves the playfield when its reference point (4 pixels inside its frame)
// leaves it, and comes back in 4 pixels inside the opposite edge. Walking off the left
// or top edge it passes through negative positions, where no curve turns it.
TEST_F(RulesTest, EdgeCrossingsWrapToTheOppositeEdge)
{
    struct Case {
        const char* name;
        int col, row;      // the cell it leaves
        int x, y, heading; // where it starts in that cell
        Cell left;         // that cell's tile
        int lastX, lastY;  // its position in the frame before the crossing
        int inCol, inRow;  // the cell it comes in to
        int inX, inY;      // and its position there
    };
    const std::vector<Case> cases = {
        {"right", 7, 2, CentreX(7), CentreY(2), DirRight, MakeCell(TileStraight, 1), 283,
         CentreY(2), 0, 2, 0, CentreY(2)},
        {"left", 0, 2, 10, CentreY(2), DirLeft, MakeCell(TileCurve, 3), -39, CentreY(2), 7, 2, 280,
         CentreY(2)},
        {"down", 3, 5, CentreX(3), CentreY(5), DirDown, MakeCell(TileStraight, 0), CentreX(3), 211,
         3, 0, CentreX(3), 0},
        {"up", 3, 0, CentreX(3), 10, DirUp, MakeCell(TileCurve, 0), CentreX(3), -39, 3, 5,
         CentreX(3), 208},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResetPlay(1, 0, 0);
        FillGrid(TileCross, 0);
        At(c.col, c.row) = c.left;
        PlaceBeetle(c.x, c.y, c.heading);
        int lastX = 0, lastY = 0;
        const int frames = UpdateUntil(
            [&] {
                const CBeetle& beetle = *m_game->m_beetle;
                if (m_game->m_score == 0) {
                    lastX = beetle.m_x;
                    lastY = beetle.m_y;
                }
                return m_game->m_score != 0 || !seams::delays.empty();
            },
            400);
        ASSERT_GT(frames, 0);
        const CBeetle& beetle = *m_game->m_beetle;
        EXPECT_EQ(lastX, c.lastX);
        EXPECT_EQ(lastY, c.lastY);
        EXPECT_EQ(beetle.m_x, c.inX);
        EXPECT_EQ(beetle.m_y, c.inY);
        EXPECT_EQ(beetle.m_fx, float(c.inX));
        EXPECT_EQ(beetle.m_fy, float(c.inY));
        EXPECT_EQ(Heading(), c.heading) << "no turn on the way out";
        EXPECT_EQ(m_game->m_score, 4u);
        EXPECT_EQ(m_game->m_bonus, 3u);
        EXPECT_EQ(m_game->m_gauge->m_count, 1u);
        EXPECT_EQ(At(c.col, c.row).state, unsigned(StateUsed));
        EXPECT_EQ(At(c.inCol, c.inRow).state, unsigned(StateVisited));
        EXPECT_EQ(seams::played, std::vector<Mix_Chunk*>{m_game->m_sndTunnel});
        EXPECT_TRUE(seams::delays.empty());
    }
}

TEST_F(RulesTest, StepsScoreAndBonusNormalAndFast)
{
    struct Case {
        const char* name;
        TileKind left;
        bool crosses, fast;
        uint32_t score, bonus; // added by the step
        bool fastAfter;
    };
    const std::vector<Case> cases = {
        {"step", TileStraight, false, false, 4, 0, false},
        {"step, fast", TileStraight, false, true, 8, 0, true},
        {"leaving a bonus tile", TileBonus, false, false, 4, 20, false},
        {"leaving a bonus tile, fast", TileBonus, false, true, 8, 40, true},
        {"edge crossing", TileStraight, true, false, 4, 3, false},
        {"edge crossing, fast", TileStraight, true, true, 8, 3, false},
        {"bonus tile over an edge", TileBonus, true, false, 4, 23, false},
        {"bonus tile over an edge, fast", TileBonus, true, true, 8, 43, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResetPlay(2, 50, 7);
        FillGrid(TileStraight, 1);
        const int col = c.crosses ? 7 : 3;
        At(col, 2) = MakeCell(c.left, 1);
        PlaceBeetle(CentreX(col), CentreY(2), DirRight);
        m_game->m_fast = c.fast;
        ASSERT_GT(UpdateToNextCell(), 0);
        EXPECT_EQ(m_game->m_score, 50 + c.score);
        EXPECT_EQ(m_game->m_bonus, 7 + c.bonus);
        EXPECT_EQ(m_game->m_fast, c.fastAfter);
        EXPECT_EQ(Plays(m_game->m_sndTunnel), c.crosses ? 1 : 0);
        EXPECT_TRUE(seams::delays.empty());
    }
}

// A refused step over an edge with a full gauge: no points, no bonus for the bonus tile
// left or the crossing, no tunnel sound and no reshuffle.
TEST_F(RulesTest, RefusedStepOverAnEdgeChangesNothing)
{
    ResetPlay(1, 150, 7);
    FillGrid(TileStraight, 1);
    At(7, 2) = MakeCell(TileBonus, 1);
    At(0, 2) = MakeCell(TileStraight, 0);
    m_game->m_gauge->m_count = 20;
    m_game->m_gauge->m_full = true;
    m_game->m_fast = true;
    PlaceBeetle(CentreX(7), CentreY(2), DirRight);
    seams::ScriptRand(std::vector<int>(200, 0)); // enough for the next level's layout
    ASSERT_GT(UpdateToNextCell(), 0);
    ASSERT_TRUE(atDelay.seen);
    EXPECT_EQ(atDelay.randCalls, 0) << "a reshuffle would have drawn numbers";
    EXPECT_EQ(atDelay.score, 157u) << "score and the pending bonus, nothing more";
    EXPECT_EQ(atDelay.count, 20u);
    EXPECT_EQ(atDelay.cells[7][2].state, unsigned(StateFresh));
    EXPECT_EQ(Plays(m_game->m_sndTunnel), 0);
    EXPECT_EQ(atDelay.sound, m_game->m_sndNewLevel);
}

TEST_F(RulesTest, PointsSoundAtTheStepThatReachesTheScoreNeeded)
{
    // Row 2 of crosses, walked round and round; the reshuffle at the crossing after the
    // gauge fills punches its hole at (0, 0), off the path.
    FillGrid(TileCross, 0);
    PlaceBeetle(CentreX(0), CentreY(2), DirRight);
    seams::ScriptRand({0, 0});
    int soundStep = 0;
    uint32_t before = 0, after = 0, bonus = 0;
    for (int step = 1; step <= 40; ++step) {
        const uint32_t score = m_game->m_score;
        const int sounds = Plays(m_game->m_sndPoints);
        ASSERT_GT(UpdateToNextCell(), 0) << "step " << step;
        ASSERT_TRUE(seams::delays.empty()) << "step " << step;
        if (Plays(m_game->m_sndPoints) != sounds && !soundStep) {
            soundStep = step;
            before = score;
            after = m_game->m_score;
            bonus = m_game->m_bonus;
        }
    }
    EXPECT_EQ(soundStep, 28);
    EXPECT_EQ(before, 108u);
    EXPECT_EQ(after, 112u);
    EXPECT_EQ(bonus, 9u) << "three crossings; the bonus does not count toward the score needed";
    EXPECT_EQ(Plays(m_game->m_sndPoints), 1) << "once per level";
    EXPECT_EQ(seams::RandLeft(), 0u);
    EXPECT_EQ(At(0, 0).kind, unsigned(TileEmpty));
}

TEST_F(RulesTest, LevelEndsWonOrLostByScoreAndExit)
{
    struct Case {
        const char* name;
        uint32_t level, score, needed, bonus;
        TileKind refusing; // the cell the beetle runs into
        bool won;
    };
    const std::vector<Case> cases = {
        {"exactly the score needed", 1, 110, 110, 0, TileEmpty, true},
        {"level 4, with bonus, on a used cell", 4, 500, 450, 43, TileStraight, true},
        {"level 5 leads to the first level with an exit", 5, 600, 600, 5, TileCurve, true},
        {"the bonus does not count toward the score needed", 1, 100, 110, 50, TileEmpty, false},
        {"too little score in level 3", 3, 300, 330, 0, TileCross, false},
        {"enough score, but the level's exit not reached", 6, 900, 760, 9, TileEmpty, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResetPlay(c.level, c.score, c.bonus);
        m_game->m_scoreNeeded = c.needed;
        m_game->m_fast = true;
        m_game->m_gauge->m_count = 13;
        m_game->m_gauge->m_full = true;
        FillGrid(TileStraight, 1);
        At(4, 2) = c.refusing == TileStraight ? MakeCell(TileStraight, 1, StateUsed)
                                              : MakeCell(c.refusing, 2);
        if (c.refusing == TileCross)
            At(4, 2).state = StateUsed;
        PlaceBeetle(CentreX(3), CentreY(2), DirRight);

        ASSERT_GT(UpdateToNextCell(), 0);
        ASSERT_TRUE(atDelay.seen);
        EXPECT_EQ(atDelay.score, c.score + c.bonus);
        EXPECT_EQ(atDelay.bonus, 0u);
        EXPECT_EQ(atDelay.level, c.level);
        ExpectFreshLevel();
        if (c.won) {
            const uint32_t score = c.score + c.bonus;
            EXPECT_EQ(atDelay.sound, m_game->m_sndNewLevel);
            EXPECT_EQ(m_game->m_levelNumber, c.level + 1);
            EXPECT_EQ(m_game->m_score, score);
            EXPECT_EQ(m_game->m_bonus, 0u);
            EXPECT_EQ(m_game->m_scoreNeeded, score + 10 * (c.level + 1) + 100);
            EXPECT_FALSE(m_game->m_menu->m_active) << "play goes straight on";
            EXPECT_EQ(m_game->m_level->m_exitRequired, c.level + 1 > 5);
        } else {
            EXPECT_EQ(atDelay.sound, m_game->m_sndGameOver);
            ExpectNewLevelOne();
        }
    }
}

TEST_F(RulesTest, ExitEndsTheLevelAtItsCentre)
{
    struct Case {
        const char* name;
        uint32_t score;
        int heading; // the exit's rotation is DirRight
        bool won;
        uint32_t scoreAtEnd;
    };
    const std::vector<Case> cases = {
        {"reached with too little score", 0, DirRight, false, 4},
        {"reached with enough score", 500, DirRight, true, 504},
        {"run into with the wrong heading counts as reached", 500, DirDown, true, 500},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResetPlay(6, c.score, 0);
        FillGrid(TileCross, 0);
        At(3, 2) = MakeCell(TileStraight, 1);
        const int fromCol = c.heading == DirRight ? 3 : 4, fromRow = c.heading == DirRight ? 2 : 1;
        At(fromCol, fromRow) = MakeCell(TileStraight, c.heading);
        At(4, 2) = MakeCell(TileExit, DirRight);
        PlaceBeetle(CentreX(fromCol), CentreY(fromRow), c.heading);

        ASSERT_GT(UpdateUntil([] { return !seams::delays.empty(); }, 400), 0);
        ASSERT_TRUE(atDelay.seen);
        EXPECT_EQ(atDelay.score, c.scoreAtEnd);
        if (c.heading == DirRight) {
            // An ordinary step in, then the end at the exit's centre.
            EXPECT_EQ(atDelay.count, 1u);
            EXPECT_EQ(atDelay.cells[3][2].state, unsigned(StateUsed));
            EXPECT_EQ(atDelay.cells[4][2].state, unsigned(StateVisited));
            EXPECT_EQ(atDelay.x, CentreX(4));
            EXPECT_EQ(atDelay.y, CentreY(2));
        } else {
            EXPECT_EQ(atDelay.count, 0u);
        }
        EXPECT_EQ(atDelay.sound, c.won ? m_game->m_sndNewLevel : m_game->m_sndGameOver);
        EXPECT_EQ(m_game->m_levelNumber, c.won ? 7u : 1u);
    }
}

// The exit on the start cell: placed facing right or down the beetle is still at the
// centre after its next move and the walk ends there; facing left or up it walks off,
// the exit is used up, and running into it again later counts as reaching it.
TEST_F(RulesTest, ExitOnTheStartCell)
{
    struct Case {
        int rotation, heading;
        int frames; // Update calls until the walk ends, counted from Reset
        bool won;
    };
    const std::vector<Case> cases = {
        {3, DirRight, 331, false},
        {0, DirDown, 331, false},
        {1, DirLeft, -1, true},
        {2, DirUp, -1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(harness::HeadingName(c.heading));
        ResetPlay(6, 500, 0);
        m_game->m_scoreNeeded = 520; // five steps round the row or column and back suffice
        FillGrid(TileCross, 0);
        At(3, 2) = MakeCell(TileExit, c.rotation);
        m_game->m_level->m_startCol = 3;
        m_game->m_level->m_startRow = 2;
        m_game->m_beetle->Reset(3, 2);

        const int frames = UpdateUntil([] { return !seams::delays.empty(); }, 4000);
        ASSERT_GT(frames, 0);
        if (c.frames > 0) {
            EXPECT_EQ(frames, c.frames);
        }
        ASSERT_TRUE(atDelay.seen);
        if (c.won) {
            EXPECT_EQ(atDelay.cells[3][2].state, unsigned(StateUsed)) << "used when left";
            EXPECT_GE(atDelay.score, 520u);
        } else {
            EXPECT_EQ(atDelay.score, 500u);
            EXPECT_EQ(atDelay.x, CentreX(3));
            EXPECT_EQ(atDelay.y, CentreY(2));
        }
        EXPECT_EQ(atDelay.sound, c.won ? m_game->m_sndNewLevel : m_game->m_sndGameOver);
    }
}

// With a full gauge, the next edge crossing reshuffles the playfield before the beetle
// is put in place; the cell entered is never the hole, and the count goes on.
TEST_F(RulesTest, FullGaugeReshufflesAtTheNextEdgeCrossing)
{
    struct Case {
        const char* name;
        uint32_t count;
        bool full, reshuffles;
        uint32_t countAfter;
    };
    const std::vector<Case> cases = {
        {"full, gone round past 20", 12, true, true, 13},
        {"just full", 20, true, true, 1},
        {"not full", 7, false, false, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResetPlay(1, 0, 0);
        FillGrid(TileStraight, 1);
        At(1, 1) = MakeCell(TileOneWay, 0);
        At(2, 4) = MakeCell(TileBonus, 3);
        At(5, 5) = MakeCell(TileCurve, 2, StateUsed);
        At(6, 2) = MakeCell(TileStraight, 1, StateUsed);
        m_game->m_gauge->m_count = c.count;
        m_game->m_gauge->m_full = c.full;
        PlaceBeetle(CentreX(7), CentreY(2), DirRight);
        // Hole: first the cell being entered (skipped), then (3, 3); then the one-way
        // tile turns straight (odd) and the bonus tile a curve (even), in row order.
        if (c.reshuffles)
            seams::ScriptRand({0, 2, 3, 3, 5, 8});
        else
            seams::ScriptRand({});

        ASSERT_GT(UpdateToNextCell(), 0);
        EXPECT_TRUE(seams::delays.empty());
        EXPECT_EQ(seams::RandLeft(), 0u);
        EXPECT_FALSE(m_game->m_gauge->m_full);
        EXPECT_EQ(m_game->m_gauge->m_count, c.countAfter);
        EXPECT_EQ(At(0, 2).kind, unsigned(TileStraight));
        EXPECT_EQ(At(0, 2).state, unsigned(StateVisited));
        EXPECT_EQ(At(7, 2).state, unsigned(StateUsed)) << "marked after the reshuffle";
        EXPECT_EQ(m_game->m_beetle->m_x, 0);
        if (c.reshuffles) {
            EXPECT_EQ(At(3, 3).kind, unsigned(TileEmpty));
            EXPECT_EQ(At(1, 1).kind, unsigned(TileStraight));
            EXPECT_EQ(At(2, 4).kind, unsigned(TileCurve));
            EXPECT_EQ(At(5, 5).state, unsigned(StateFresh));
            EXPECT_EQ(At(6, 2).state, unsigned(StateFresh));
        } else {
            EXPECT_EQ(At(3, 3).kind, unsigned(TileStraight));
            EXPECT_EQ(At(1, 1).kind, unsigned(TileOneWay));
            EXPECT_EQ(At(5, 5).state, unsigned(StateUsed));
            EXPECT_EQ(At(6, 2).state, unsigned(StateUsed));
        }
    }
}

TEST_F(RulesTest, TileUnderTheBeetleDoesNotTurn)
{
    FillGrid(TileStraight, 1);
    PlaceBeetle(CentreX(3), CentreY(2), DirRight);
    ASSERT_GT(UpdateToNextCell(), 0);
    ASSERT_EQ(At(4, 2).state, unsigned(StateVisited));
    m_game->m_cursor->m_col = 4;
    m_game->m_cursor->m_row = 2;
    m_game->RotateAtCursor(true);
    EXPECT_EQ(At(4, 2).rotation, 1u);
    EXPECT_EQ(Plays(m_game->m_sndRotate), 1);
    // The tile ahead still turns.
    m_game->m_cursor->m_col = 5;
    m_game->RotateAtCursor(true);
    EXPECT_EQ(At(5, 2).rotation, 2u);
}
