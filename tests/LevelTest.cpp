// The playfield: loading the tile sheet, generating levels from scripted and
// real random numbers, rotating, marking, reshuffling and drawing tiles.
#include "Level.h"
#include "GameHarness.h"
#include "Seams.h"
#include "TestScreen.h"
#include <cstdlib>
#include <set>
#include <utility>
#include <vector>

namespace
{

// Packs a cell word: rotation in bits 0 and 1, kind in bits 2 to 5, state in bits 6 and 7. Kind 3,
// rotation 1 and state 2 give 1 + 12 + 128 = 0x8d. Nothing is masked, so a rotation of 4 would
// spill into the kind.
uint32_t Make(int kind, int rotation, int state = StateFresh)
{
    return uint32_t(rotation) | uint32_t(kind) << 2 | uint32_t(state) << 6;
}

// Takes a word apart for the failure messages; 0x5a reads as kind 6, rotation 2, state 1. Anything
// above bit 7 is shown separately, since a cell should have nothing there.
std::string Describe(uint32_t word)
{
    return harness::KindName((word >> 2) & 15) + " rotation " + std::to_string(word & 3) +
           " state " + std::to_string((word >> 6) & 3) + " high bits " + std::to_string(word >> 8);
}

// Each 36 x 36 frame of the synthetic tile sheet has its own colour.
Rgb FrameColour(int column, int row)
{
    // The sheet has columns 0 to 8 and rows 0 to 3, so the largest values are 16 + 24 * 8 = 208
    // and 32 + 48 * 3 = 176, which fit a Uint8. More columns or rows would need smaller steps.
    return {Uint8(16 + 24 * column), Uint8(32 + 48 * row), 96};
}

// Differs from each frame colour in all three channels, so a cell that was not drawn cannot pass
// for a frame.
const Rgb Background = {0, 0, 0};

class LevelTest : public TestScreen
{
  protected:
    void SetUp() override
    {
        TestScreen::SetUp();
        // Nine columns by four rows of 36 pixels. The sheet is written anew for each test, which
        // matters because one of them deletes it and puts text in its place. CLevel loads it on
        // construction, so it must exist before a test creates one.
        WriteBmp("Tiles.bmp", 324, 144, [](int x, int y) { return FrameColour(x / 36, y / 36); });
    }

    // Compares whole words, so a stray bit above the state fails as much as a wrong kind. The
    // checks do not stop at the first difference: each wrong cell is reported with its position.
    static void ExpectGrid(const CLevel& level, const uint32_t (&expected)[8][6])
    {
        for (int col = 0; col < 8; ++col) {
            for (int row = 0; row < 6; ++row) {
                EXPECT_EQ(uint32_t(level.m_cells[col][row]), expected[col][row])
                    << "cell (" << col << ", " << row << ") is "
                    << Describe(uint32_t(level.m_cells[col][row])) << ", expected "
                    << Describe(expected[col][row]);
            }
        }
    }
};

// Checks the layout in both directions, from word to fields and from fields to word. The other
// tests build their expected grids with Make and depend on this layout.
TEST(CellTest, FieldsSitAtTheirBitsOfTheWord)
{
    struct Case {
        uint32_t word;
        unsigned rotation, kind, state;
    } cases[] = {
        {0x00, 0, 0, 0}, {0x03, 3, 0, 0}, {0x3c, 0, 15, 0},
        {0xc0, 0, 0, 3}, {0x8d, 1, 3, 2}, {0x5a, 2, 6, 1},
    };
    for (const Case& c : cases) {
        Cell cell{};
        cell = c.word;
        EXPECT_EQ(cell.rotation, c.rotation) << std::hex << c.word;
        EXPECT_EQ(cell.kind, c.kind) << std::hex << c.word;
        EXPECT_EQ(cell.state, c.state) << std::hex << c.word;
        EXPECT_EQ(cell.reserved, 0u) << std::hex << c.word;

        // Zeroed first, because the comparison below takes in the reserved bits too and nothing
        // else sets them.
        Cell built{};
        built.rotation = c.rotation;
        built.kind = c.kind;
        built.state = c.state;
        EXPECT_EQ(uint32_t(built), c.word);
    }
}

TEST_F(LevelTest, ConstructionFailsWithoutAReadableTileSheet)
{
    {
        // The block ends this level's life before the sheet is removed, so the failing
        // constructions below are tested on their own.
        CLevel level;
        EXPECT_NE(level.m_image, nullptr);
        EXPECT_EQ(level.m_startCol, 0);
        EXPECT_EQ(level.m_startRow, 0);
        EXPECT_FALSE(level.m_exitRequired);
    }
    remove("Tiles.bmp");
    // The order matters: the sheet has just been deleted, so the first pass finds no file, and the
    // second creates one that is not a picture. Both must fail with the same message.
    for (bool present : {false, true}) {
        SCOPED_TRACE(present ? "not a picture" : "missing");
        if (present)
            WriteFile("Tiles.bmp", "no picture in here, only text");
        const char* message = nullptr;
        try {
            CLevel level;
            ADD_FAILURE() << "constructed without a tile sheet";
        } catch (const char* thrown) {
            // The constructor throws a plain C string, so the handler has to name that type. An
            // exception of another type would pass it by and fail the test.
            message = thrown;
        }
        ASSERT_NE(message, nullptr);
        EXPECT_STREQ(message, "Level graphics could not be loaded.");
    }
}

// Builds the rand() results of one Generate call in the order it asks for
// them, with large values so that only the remainders matter.
struct Placement {
    // Drawn in this order, three rand() calls for each placed tile. Cases of low levels leave the
    // unused ones as {}, and the level number decides whether they are scripted at all.
    int col, row, rotation;
};

struct FillTile {
    TileKind kind;
    int rotation;
};

// The order of the calls is the order of the draws: first Place for each special tile, then Fill
// for each remaining cell. After that `draws` is handed to seams::ScriptRand, just before Generate
// runs.
class GenerateScript
{
  public:
    void Place(const Placement& p)
    {
        // Each value is the wanted result plus a multiple of the divisor. For {5, 2, 3} they are
        // 8000029, 466694 and 20000047, whose remainders by 8, 6 and 4 are 5, 2 and 3.
        draws.push_back(p.col + 8 * 1000003);
        draws.push_back(p.row + 6 * (77777 + p.col));
        draws.push_back(p.rotation + 4 * 5000011);
    }

    // The tile of the i-th filled cell: kinds and band limits (0, 124, 125,
    // 449, 450, 999) taken in turn; `divisor` is the level's bonus divisor.
    FillTile Fill(int i, int divisor)
    {
        // The divisor is negative above level 20, but a number divides evenly by -10 exactly when
        // it does by 10. Using the absolute value keeps the scripted draws positive, as rand()
        // results are.
        const int d = std::abs(divisor);
        const int rotation = (3 * i + 1) % 4;
        FillTile tile;
        // The first draw modulo 1000 picks the band: up to 124 a cross, 125 to 449 the middle
        // band, from 450 a curve. Only the middle band takes another draw, and that one must come
        // before the rotation's.
        switch (i % 8) {
        case 0:
            Band(0, i), tile.kind = TileCross;
            break;
        case 1:
            Band(450, i), tile.kind = TileCurve;
            break;
        case 2:
            Band(125, i), draws.push_back(d * 5 + 1), tile.kind = TileStraight;
            break;
        case 3:
            Band(124, i), tile.kind = TileCross;
            break;
        case 4:
            // A multiple of the divisor makes the middle band a bonus tile. The other cases use
            // remainders of 1 and d - 1, on either side of a multiple, for a straight.
            Band(449, i), draws.push_back(d * 3), tile.kind = TileBonus;
            break;
        case 5:
            Band(999, i), tile.kind = TileCurve;
            break;
        case 6:
            Band(449, i), draws.push_back(d * 1000 + d - 1), tile.kind = TileStraight;
            break;
        default:
            // Zero is a multiple of every divisor, so this is a bonus tile at any level.
            Band(125, i), draws.push_back(0), tile.kind = TileBonus;
            break;
        }
        // The rotation is the last draw of a cell whatever its kind. It runs through 1, 0, 3, 2 as
        // i grows, so neighbouring cells in the fill order differ and a shift by one cell shows.
        draws.push_back(rotation + 4 * (7919 * i + 13));
        tile.rotation = rotation;
        return tile;
    }

    // Open to the tests, which also append values of their own between Place and Fill.
    std::vector<int> draws;

  private:
    void Band(int b, int i)
    {
        // Only the remainder by 1000 counts: Band(450, 1) pushes 450 + 33000 = 33450.
        draws.push_back(b + 1000 * (31 * i + 2));
    }
};

// Falls by 2 per level: 38 at level 1, 2 at level 19. Level 20 would give 0, which cannot be
// divided by, so it becomes 2; beyond that the result is negative, -2 at level 21 and -20 at level
// 30.
int Divisor(int level)
{
    int d = 40 - 2 * level;
    return d == 0 ? 2 : d;
}

TEST_F(LevelTest, GenerateBuildsTheLayoutFromTheRandomNumbers)
{
    struct Case {
        const char* what;
        int level;
        Placement start, extra, exit;
        // Written out by hand, not derived from the placements, so they also check the expected
        // grid that the test builds. With all three tiles on one cell only the exit is left.
        int oneWays, exits; // one-way and exit tiles left on the grid
    };
    const std::vector<Case> cases = {
        {"level 1", 1, {5, 2, 3}, {}, {}, 1, 0},
        {"level 3: no extra tile yet", 3, {0, 0, 0}, {}, {}, 1, 0},
        {"level 4: extra one-way tile", 4, {2, 4, 1}, {6, 1, 2}, {}, 2, 0},
        {"level 5: extra tile on the start cell", 5, {3, 3, 0}, {3, 3, 2}, {}, 1, 0},
        {"level 6: exit", 6, {1, 5, 2}, {7, 0, 3}, {4, 2, 1}, 2, 1},
        {"level 6: exit on the start cell", 6, {6, 3, 1}, {0, 4, 2}, {6, 3, 3}, 1, 1},
        {"level 7: exit on the extra tile", 7, {2, 2, 1}, {5, 5, 0}, {5, 5, 2}, 1, 1},
        {"level 25: all three on one cell", 25, {7, 5, 1}, {7, 5, 2}, {7, 5, 3}, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A zero word doubles as the mark for a cell not yet placed. That works because the kinds
        // of placed tiles are not 0, even with rotation 0.
        uint32_t expected[8][6] = {};
        GenerateScript script;
        script.Place(c.start);
        expected[c.start.col][c.start.row] = Make(TileOneWay, c.start.rotation);
        int placements = 1;
        // The later tile simply overwrites the earlier one, here as in the level: start, then
        // extra, then exit. A tile that gets covered has still used up its three draws.
        if (c.level > 3) {
            script.Place(c.extra);
            expected[c.extra.col][c.extra.row] = Make(TileOneWay, c.extra.rotation);
            ++placements;
        }
        if (c.level > 5) {
            script.Place(c.exit);
            expected[c.exit.col][c.exit.row] = Make(TileExit, c.exit.rotation);
            ++placements;
        }
        int filled = 0, middleBand = 0;
        // Cells are filled row by row although the array is indexed by column first. Swapping the
        // loops would hand the scripted tiles to the wrong cells.
        for (int row = 0; row < 6; ++row) {
            for (int col = 0; col < 8; ++col) {
                if (expected[col][row] != 0)
                    continue;
                FillTile tile = script.Fill(filled++, Divisor(c.level));
                expected[col][row] = Make(tile.kind, tile.rotation);
                middleBand += tile.kind == TileStraight || tile.kind == TileBonus;
            }
        }

        CLevel level;
        seams::ScriptRand(script.draws);
        level.Generate(c.level);
        ExpectGrid(level, expected);
        // The start position stays where the first tile was placed, even if the extra tile or the
        // exit has since covered it.
        EXPECT_EQ(level.m_startCol, c.start.col);
        EXPECT_EQ(level.m_startRow, c.start.row);
        EXPECT_EQ(level.m_exitRequired, c.level > 5);
        EXPECT_EQ(seams::RandLeft(), 0u);
        // Level 1 as an example: 3 draws for the start, 2 for each of the 47 filled cells and 1
        // more for the 23 in the middle band, 120 in all.
        EXPECT_EQ(seams::RandCalls(), 3 * placements + 2 * filled + middleBand);

        int oneWays = 0, exits = 0;
        for (auto& column : level.m_cells) {
            for (const Cell& cell : column) {
                oneWays += cell.kind == TileOneWay;
                exits += cell.kind == TileExit;
            }
        }
        EXPECT_EQ(oneWays, c.oneWays);
        EXPECT_EQ(exits, c.exits);
    }
}

// Cells that coincide leave more cells to fill, so the number of scripted fills is part of the
// check: one short or one over would show up in RandLeft or in the counts.
TEST_F(LevelTest, CoincidingTilesReplaceWhatIsOnTheStartCell)
{
    CLevel level;
    // The extra one-way tile drawn onto the start cell: one one-way tile,
    // carrying the second rotation, and 47 filled cells.
    {
        GenerateScript script;
        script.Place({4, 1, 1});
        script.Place({4, 1, 2});
        for (int i = 0; i < 47; ++i)
            script.Fill(1, Divisor(4)); // all curves
        seams::ScriptRand(script.draws);
        level.Generate(4);
        EXPECT_EQ(uint32_t(level.m_cells[4][1]), Make(TileOneWay, 2));
        int curves = 0;
        for (auto& column : level.m_cells)
            for (const Cell& cell : column)
                curves += cell.kind == TileCurve;
        EXPECT_EQ(curves, 47);
        EXPECT_EQ(seams::RandLeft(), 0u);
    }
    // The exit drawn onto the start cell: the start cell names an exit tile.
    {
        GenerateScript script;
        script.Place({0, 5, 3});
        script.Place({1, 5, 0});
        script.Place({0, 5, 1});
        // Two different cells are taken, (0, 5) by the start and then the exit, (1, 5) by the
        // extra tile, which leaves 46. Index 0 scripts a cross each time.
        for (int i = 0; i < 46; ++i)
            script.Fill(0, Divisor(6)); // all crosses
        seams::ScriptRand(script.draws);
        level.Generate(6);
        EXPECT_EQ(level.m_startCol, 0);
        EXPECT_EQ(level.m_startRow, 5);
        EXPECT_EQ(uint32_t(level.m_cells[0][5]), Make(TileExit, 1));
        EXPECT_EQ(uint32_t(level.m_cells[1][5]), Make(TileOneWay, 0));
        EXPECT_TRUE(level.m_exitRequired);
        EXPECT_EQ(seams::RandLeft(), 0u);
    }
}

TEST_F(LevelTest, BonusDivisorFollowsTheLevelNumber)
{
    // The first filled cell lands in the middle band; the next draw decides
    // between bonus and straight. The draws are chosen so that a divisor
    // clamped at 2, taken as unsigned, or of the wrong size gives the other kind.
    struct Case {
        int level;
        int draw;
        TileKind kind;
    };
    // Level 22 has the divisor -4. A draw of 6 must give a straight, where a clamped divisor of 2
    // would give a bonus; a draw of 8 must give a bonus, where -4 read as a huge unsigned number
    // would leave a remainder.
    const std::vector<Case> cases = {
        {1, 38 * 3, TileBonus},      {1, 40, TileStraight},  {1, 38 * 50000, TileBonus},
        {19, 6, TileBonus},          {19, 3, TileStraight},  {20, 10, TileBonus},
        {20, 7, TileStraight},       {21, 4, TileBonus},     {21, 5, TileStraight},
        {22, 8, TileBonus},          {22, 6, TileStraight},  {22, 4 * 333333, TileBonus},
        {30, 40, TileBonus},         {30, 10, TileStraight}, {30, 30, TileStraight},
        {30, 20 * 99999, TileBonus},
    };
    CLevel level;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "level " << c.level << " draw " << c.draw);
        GenerateScript script;
        // The placed tiles are kept in the last row, away from (0, 0), so that (0, 0) is always
        // the first cell to be filled and takes the three draws pushed below.
        script.Place({7, 5, 0});
        if (c.level > 3)
            script.Place({6, 5, 0});
        if (c.level > 5)
            script.Place({5, 5, 0});
        // Any value from 125 to 449 would do; it makes Generate ask for the draw under test. The 2
        // after that draw is the rotation.
        script.draws.push_back(300);
        script.draws.push_back(c.draw);
        script.draws.push_back(2);
        int filled = 48 - (c.level > 5 ? 3 : c.level > 3 ? 2 : 1);
        // Starts at 1 because the first cell is already scripted. The rest are curves, which take
        // two draws each and never use the divisor, so the 2 passed here has no effect.
        for (int i = 1; i < filled; ++i)
            script.Fill(1, 2); // curves
        seams::ScriptRand(script.draws);
        level.Generate(c.level);
        EXPECT_EQ(uint32_t(level.m_cells[0][0]), Make(c.kind, 2))
            << Describe(uint32_t(level.m_cells[0][0]));
        EXPECT_EQ(seams::RandLeft(), 0u);
    }
}

// Leaves of an earlier game: marks, holes and bits that no cell may carry.
void Mess(CLevel& level, unsigned seed)
{
    for (int col = 0; col < 8; ++col) {
        for (int row = 0; row < 6; ++row) {
            // Unsigned arithmetic wraps, which is fine for garbage. The top byte is then forced
            // on, so each cell that Generate fails to overwrite is certain to fail the check of
            // the high bits; the three cells set below are the exception.
            uint32_t garbage = (seed + 1u) * 2654435761u * uint32_t(6 * col + row + 1);
            level.m_cells[col][row] = garbage | 0xFF000000u;
        }
    }
    level.m_cells[0][0] = 0;                             // empty
    level.m_cells[1][0] = Make(TileEmpty, 1, StateUsed); // a hole left used
    level.m_cells[2][0] = Make(TileCross, 3, StateVisited);
    // Wrong on purpose: levels up to 5 must clear the flag, and a start column of -1 must be
    // replaced.
    level.m_exitRequired = true;
    level.m_startCol = -1;
    level.m_startRow = 5;
}

TEST_F(LevelTest, EveryGeneratedLevelIsFreshAndComplete)
{
    CLevel level;
    for (unsigned seed = 1; seed <= 60; ++seed) {
        // The numbers lie on both sides of each threshold: 3 and 4 for the extra tile, 5 and 6 for
        // the exit, 19 to 22 where the divisor reaches 0 and turns negative.
        for (uint32_t number : {1u, 2u, 3u, 4u, 5u, 6u, 10u, 19u, 20u, 21u, 22u, 30u, 200u}) {
            SCOPED_TRACE(testing::Message() << "seed " << seed << " level " << number);
            Mess(level, seed + number);
            srand(seed * 7919 + number);
            // The random numbers are not scripted here and the counter runs on from level to
            // level, so only the difference belongs to this call.
            int before = seams::RandCalls();
            level.Generate(number);
            int calls = seams::RandCalls() - before;

            EXPECT_GE(level.m_startCol, 0);
            EXPECT_LE(level.m_startCol, 7);
            EXPECT_GE(level.m_startRow, 0);
            EXPECT_LE(level.m_startRow, 5);
            EXPECT_EQ(level.m_exitRequired, number > 5);
            int oneWays = 0, exits = 0, middleBand = 0, bad = 0;
            for (int col = 0; col < 8; ++col) {
                for (int row = 0; row < 6; ++row) {
                    const Cell& cell = level.m_cells[col][row];
                    uint32_t word = uint32_t(cell);
                    // Holes do not count as complete: a generated level must have a tile in each
                    // cell, fresh and without bits above the state.
                    bool ok = cell.kind >= TileOneWay && cell.kind <= TileExit &&
                              cell.state == StateFresh && (word >> 8) == 0;
                    if (!ok) {
                        ++bad;
                        ADD_FAILURE()
                            << "cell (" << col << ", " << row << ") is " << Describe(word);
                    }
                    oneWays += cell.kind == TileOneWay;
                    exits += cell.kind == TileExit;
                    middleBand += cell.kind == TileStraight || cell.kind == TileBonus;
                }
            }
            // Ends the whole test at the first broken level, so that a general fault does not
            // repeat its messages for hundreds of others.
            if (bad)
                return;
            const Cell& start = level.m_cells[level.m_startCol][level.m_startRow];
            // The exit may have been drawn onto the start cell, so above level 5 either kind is
            // right there.
            EXPECT_TRUE(start.kind == TileOneWay || start.kind == TileExit);
            EXPECT_EQ(exits, number > 5 ? 1 : 0);
            if (number <= 3) {
                EXPECT_EQ(oneWays, 1);
                EXPECT_EQ(start.kind, TileOneWay);
            } else if (number <= 5) {
                EXPECT_TRUE(oneWays == 1 || oneWays == 2) << oneWays;
            } else {
                // Zero is possible as well, when the exit covers the only one-way tile left.
                EXPECT_LE(oneWays, 2);
            }
            // Three draws per placed tile, two per filled cell, one more in the middle band.
            int placed = 1 + (number > 3) + (number > 5);
            // The filled cells are derived from the tiles actually found, which accounts for
            // coinciding placements: three on one cell leave one special tile and 47 filled cells,
            // but still cost nine draws.
            EXPECT_EQ(calls, 3 * placed + 2 * (48 - oneWays - exits) + middleBand);
        }
    }
}

TEST_F(LevelTest, SameRandomNumbersGiveTheSameLevel)
{
    CLevel level;
    for (uint32_t number : {1u, 5u, 9u}) {
        SCOPED_TRACE(testing::Message() << "level " << number);
        srand(4242 + number);
        level.Generate(number);
        uint32_t first[8][6];
        for (int col = 0; col < 8; ++col)
            for (int row = 0; row < 6; ++row)
                first[col][row] = uint32_t(level.m_cells[col][row]);
        int startCol = level.m_startCol, startRow = level.m_startRow;

        // The next call draws on and makes another layout...
        level.Generate(number);
        int same = 0;
        for (int col = 0; col < 8; ++col)
            for (int row = 0; row < 6; ++row)
                same += uint32_t(level.m_cells[col][row]) == first[col][row];
        // One differing cell is enough. It shows that the equality checked afterwards comes from
        // the seed and not from a layout fixed by the level number.
        EXPECT_LT(same, 48);

        // ...while the same numbers again make the same one.
        Mess(level, number);
        // Seeding again after the grid was overwritten shows that the result depends on the random
        // numbers alone, not on what the cells held before.
        srand(4242 + number);
        level.Generate(number);
        ExpectGrid(level, first);
        EXPECT_EQ(level.m_startCol, startCol);
        EXPECT_EQ(level.m_startRow, startRow);
    }
}

// A grid of every kind in varied rotations and states, for single-cell operations.
void FillPattern(CLevel& level)
{
    // The remainders keep the values in range: kinds 0 to 6, rotations 0 to 3, states 0 to 2.
    // Neighbours differ, so an operation that hits the wrong cell is noticed.
    for (int col = 0; col < 8; ++col)
        for (int row = 0; row < 6; ++row)
            level.m_cells[col][row] =
                Make((col + row) % 7, (3 * col + row) % 4, (col + 2 * row) % 3);
}

TEST_F(LevelTest, RotateTurnsAQuarterUnlessLocked)
{
    struct Case {
        TileKind kind;
        TileState state;
        // Only one-way tiles depend on the start column: they turn while it is 0 or more and are
        // locked at -1. It need not be the tile's own column, as the tile sits in column 5 and
        // still turns with 0 or 7. Visited tiles never turn, used ones do.
        int startCol, rotation;
        bool clockwise;
        int expected;
    };
    const std::vector<Case> cases = {
        {TileStraight, StateFresh, 0, 3, true, 0},   {TileStraight, StateFresh, -1, 0, false, 3},
        {TileStraight, StateFresh, 2, 1, true, 2},   {TileStraight, StateVisited, -1, 2, true, 2},
        {TileCurve, StateUsed, -1, 1, true, 2},      {TileCurve, StateUsed, 3, 2, false, 1},
        {TileCurve, StateVisited, 4, 2, false, 2},   {TileCross, StateFresh, -1, 2, false, 1},
        {TileCross, StateVisited, 0, 0, false, 0},   {TileBonus, StateFresh, -1, 3, true, 0},
        {TileBonus, StateVisited, -1, 1, false, 1},  {TileOneWay, StateFresh, 0, 3, true, 0},
        {TileOneWay, StateFresh, 7, 0, false, 3},    {TileOneWay, StateFresh, -1, 1, true, 1},
        {TileOneWay, StateFresh, -1, 0, false, 0},   {TileOneWay, StateVisited, 3, 2, true, 2},
        {TileOneWay, StateVisited, -1, 2, false, 2}, {TileExit, StateFresh, -1, 0, false, 3},
        {TileExit, StateFresh, 5, 3, true, 0},       {TileExit, StateUsed, -1, 2, true, 3},
        {TileExit, StateVisited, 5, 1, true, 1},     {TileEmpty, StateFresh, -1, 3, true, 0},
        {TileEmpty, StateUsed, 2, 0, false, 3},
    };
    CLevel level;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << harness::KindName(c.kind) << " state " << c.state
                                        << " start column " << c.startCol << " rotation "
                                        << c.rotation << (c.clockwise ? " clockwise" : " back"));
        FillPattern(level);
        level.m_cells[5][2] = Make(c.kind, c.rotation, c.state);
        level.m_startCol = c.startCol;
        // Copied after the tile under test is in place; only that one word is then changed, so
        // Rotate must leave the other 47 cells, and this one's kind and state, as they were.
        uint32_t expected[8][6];
        for (int col = 0; col < 8; ++col)
            for (int row = 0; row < 6; ++row)
                expected[col][row] = uint32_t(level.m_cells[col][row]);
        expected[5][2] = Make(c.kind, c.expected, c.state);
        level.Rotate(5, 2, c.clockwise);
        ExpectGrid(level, expected);
        EXPECT_EQ(level.m_startCol, c.startCol);
    }
}

TEST_F(LevelTest, MarkUsedSparesCrossAndOneWayTiles)
{
    struct Case {
        TileKind kind;
        TileState state;
        // Varied to show that it has no influence here, unlike in Rotate: a one-way tile keeps its
        // state at 3 as well as at -1.
        int startCol;
        TileState expected;
    };
    const std::vector<Case> cases = {
        {TileCross, StateFresh, 0, StateFresh},   {TileCross, StateVisited, -1, StateVisited},
        {TileOneWay, StateFresh, 3, StateFresh},  {TileOneWay, StateVisited, -1, StateVisited},
        {TileOneWay, StateFresh, -1, StateFresh}, {TileExit, StateFresh, -1, StateUsed},
        {TileExit, StateVisited, 2, StateUsed},   {TileEmpty, StateFresh, -1, StateUsed},
        {TileEmpty, StateUsed, 0, StateUsed},     {TileStraight, StateVisited, -1, StateUsed},
        {TileStraight, StateUsed, -1, StateUsed}, {TileCurve, StateFresh, 0, StateUsed},
        {TileCurve, StateVisited, -1, StateUsed}, {TileBonus, StateVisited, 6, StateUsed},
    };
    CLevel level;
    for (const Case& c : cases) {
        // Each rotation is tried because the state shares the word with it: setting the mark must
        // not disturb the lower bits.
        for (int rotation = 0; rotation < 4; ++rotation) {
            SCOPED_TRACE(testing::Message()
                         << harness::KindName(c.kind) << " state " << c.state << " start column "
                         << c.startCol << " rotation " << rotation);
            FillPattern(level);
            level.m_cells[6][1] = Make(c.kind, rotation, c.state);
            level.m_startCol = c.startCol;
            uint32_t expected[8][6];
            for (int col = 0; col < 8; ++col)
                for (int row = 0; row < 6; ++row)
                    expected[col][row] = uint32_t(level.m_cells[col][row]);
            expected[6][1] = Make(c.kind, rotation, c.expected);
            level.MarkUsed(6, 1);
            ExpectGrid(level, expected);
        }
    }
}

// The grid a reshuffle starts from: marks everywhere, one old hole at (2, 5),
// the exit at (3, 1), and bonus and one-way tiles whose order by rows
// ((5, 0), (1, 2), (0, 3), (6, 4)) differs from their order by columns.
void ReshuffleGrid(CLevel& level)
{
    for (int col = 0; col < 8; ++col) {
        for (int row = 0; row < 6; ++row) {
            // Only plain kinds fill the background. Bonus, one-way, exit and empty cells thus
            // exist just where they are set below, and the cases can list each of them.
            const TileKind kinds[] = {TileStraight, TileCurve, TileCross};
            level.m_cells[col][row] =
                Make(kinds[(col + row) % 3], (col + 3 * row) % 4, (2 * col + row) % 3);
        }
    }
    level.m_cells[2][5] = Make(TileEmpty, 1, StateUsed);
    level.m_cells[3][1] = Make(TileExit, 2, StateVisited);
    level.m_cells[5][0] = Make(TileBonus, 3, StateFresh);
    level.m_cells[1][2] = Make(TileOneWay, 0, StateVisited);
    level.m_cells[0][3] = Make(TileBonus, 1, StateUsed);
    level.m_cells[6][4] = Make(TileOneWay, 2, StateFresh);
    level.m_cells[4][4] = Make(TileStraight, 1, StateVisited);
    level.m_cells[7][0] = Make(TileStraight, 3, StateUsed);
    level.m_cells[7][5] = Make(TileCurve, 0, StateFresh);
    level.m_startCol = -1;
}

TEST_F(LevelTest, ReshuffleMakesOneHoleAndClearsTheGrid)
{
    using CellAt = std::pair<int, int>;
    struct Case {
        const char* what;
        CellAt given;
        // Reshuffle draws a column and a row until the cell is acceptable. In the first case it
        // turns down (4, 4) as the given cell, (1, 2) and (6, 4) as one-way tiles and (3, 1) as
        // the exit, then takes (7, 0). An old hole ends the drawing too, even when it is the given
        // cell.
        std::vector<CellAt> phase1; // cells drawn, in order
        std::vector<CellAt> holes;  // empty cells afterwards
        // An odd draw makes a straight, an even one a curve: 2000000001 turns (5, 0) into a
        // straight and 1234567890 turns (1, 2) into a curve.
        std::vector<int> phase2;    // one draw per bonus or one-way tile left, by rows
        std::vector<std::pair<CellAt, TileKind>> turned;
    };
    const std::vector<Case> cases = {
        {"draws again on the given cell, a one-way tile and the exit",
         {4, 4},
         {{4, 4}, {1, 2}, {3, 1}, {6, 4}, {7, 0}},
         {{2, 5}, {7, 0}},
         {2000000001, 1234567890, 4, 7},
         {{{5, 0}, TileStraight},
          {{1, 2}, TileCurve},
          {{0, 3}, TileCurve},
          {{6, 4}, TileStraight}}},
        {"the hole on a bonus tile, which then draws nothing",
         {4, 4},
         {{5, 0}},
         {{2, 5}, {5, 0}},
         {2, 3, 1},
         {{{1, 2}, TileCurve}, {{0, 3}, TileStraight}, {{6, 4}, TileStraight}}},
        {"an old hole drawn first: no new one",
         {4, 4},
         {{4, 4}, {2, 5}},
         {{2, 5}},
         {1, 1, 0, 0},
         {{{5, 0}, TileStraight},
          {{1, 2}, TileStraight},
          {{0, 3}, TileCurve},
          {{6, 4}, TileCurve}}},
        {"the given cell is the old hole and is drawn",
         {2, 5},
         {{2, 5}},
         {{2, 5}},
         {8, 9, 10, 11},
         {{{5, 0}, TileCurve},
          {{1, 2}, TileStraight},
          {{0, 3}, TileCurve},
          {{6, 4}, TileStraight}}},
        {"the given bonus tile is kept and turned like the others",
         {0, 3},
         {{0, 3}, {3, 1}, {7, 5}},
         {{2, 5}, {7, 5}},
         {0, 0, 1, 0},
         {{{5, 0}, TileCurve}, {{1, 2}, TileCurve}, {{0, 3}, TileStraight}, {{6, 4}, TileCurve}}},
    };
    CLevel level;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ReshuffleGrid(level);
        uint32_t before[8][6];
        for (int col = 0; col < 8; ++col)
            for (int row = 0; row < 6; ++row)
                before[col][row] = uint32_t(level.m_cells[col][row]);

        std::vector<int> draws;
        int k = 0;
        for (const CellAt& at : c.phase1) {
            draws.push_back(at.first + 8 * (12345 + 97 * k));
            // k goes up only after both values of a pair are built. The multiples of 8 and 6 leave
            // the remainders alone: (4, 4) becomes 98764 and 325930, which give column 4 and row 4
            // again.
            draws.push_back(at.second + 6 * (54321 + 89 * k++));
        }
        draws.insert(draws.end(), c.phase2.begin(), c.phase2.end());
        seams::ScriptRand(draws);
        level.Reshuffle(c.given.first, c.given.second);
        EXPECT_EQ(seams::RandLeft(), 0u);
        EXPECT_EQ(seams::RandCalls(), int(draws.size()));

        // Kinds change only by a hole or a turned tile; rotations never; marks all go.
        uint32_t expected[8][6];
        for (int col = 0; col < 8; ++col)
            for (int row = 0; row < 6; ++row)
                expected[col][row] = before[col][row] & 0x3f;
        for (const CellAt& at : c.holes)
            expected[at.first][at.second] &= 3;
        for (const auto& t : c.turned)
            expected[t.first.first][t.first.second] =
                (expected[t.first.first][t.first.second] & 3) | uint32_t(t.second) << 2;
        ExpectGrid(level, expected);
    }
}

TEST_F(LevelTest, DrawPicksTheFrameOfEachKindStateAndRotation)
{
    // Sheet column of each kind when fresh and when visited; used and empty
    // cells have frames of their own in column 0.
    const int freshColumn[] = {0, 1, 2, 3, 4, 5, 6};
    // Indexed by kind. Kinds 2 and 5 share column 7 once visited, so they cannot be told apart
    // there; kinds 1, 4 and 6 look the same as when fresh.
    const int visitedColumn[] = {0, 1, 7, 8, 4, 7, 6};
    struct Tile {
        int kind, state, rotation;
    };
    std::vector<Tile> tiles;
    for (int kind = TileEmpty; kind <= TileExit; ++kind)
        for (int state = StateFresh; state <= StateUsed; ++state)
            for (int rotation = 0; rotation < 4; ++rotation)
                tiles.push_back({kind, state, rotation});

    CLevel level;
    level.m_x = 40; // the playfield is drawn at the origin whatever its position
    level.m_y = 40;
    // Seven kinds, three states and four rotations make 84 tiles, more than the 48 cells of one
    // grid. The second pass shows the remaining 36 and starts over with the first 12, so the grid
    // is always full.
    for (size_t first = 0; first < tiles.size(); first += 48) {
        for (int i = 0; i < 48; ++i) {
            const Tile& t = tiles[(first + i) % tiles.size()];
            level.m_cells[i % 8][i / 8] = Make(t.kind, t.rotation, t.state);
        }
        // Wipes the pass before, whose pixels could otherwise make an undrawn cell look right.
        Fill(Background);
        level.Draw(screen);
        for (int i = 0; i < 48; ++i) {
            const Tile& t = tiles[(first + i) % tiles.size()];
            SCOPED_TRACE(testing::Message() << harness::KindName(t.kind) << " state " << t.state
                                            << " rotation " << t.rotation);
            int column, row;
            // Tested before the state, because a hole that is marked used still shows the empty
            // frame and not the used one. Neither of these two frames depends on the rotation.
            if (t.kind == TileEmpty) {
                column = 0, row = 0;
            } else if (t.state == StateUsed) {
                column = 0, row = 1;
            } else {
                column = t.state == StateVisited ? visitedColumn[t.kind] : freshColumn[t.kind];
                row = t.rotation;
            }
            const Rgb expected = Shown(FrameColour(column, row));
            const int x = 36 * (i % 8), y = 36 * (i / 8);
            // The four corners together show that the frame starts at the right pixel and covers
            // the full 36 by 36; a frame shifted or cut by a single pixel would change one of
            // them.
            EXPECT_EQ(Pixel(x, y), expected);
            EXPECT_EQ(Pixel(x + 35, y + 35), expected);
            EXPECT_EQ(Pixel(x + 35, y), expected);
            EXPECT_EQ(Pixel(x, y + 35), expected);
        }
        // Nothing beyond the playfield.
        for (int y = 0; y < 240; y += 7)
            EXPECT_EQ(Pixel(288, y), Shown(Background)) << "y " << y;
        // Eight columns end at x 287 and six rows at y 215, so x 288 and y 216 are the first
        // pixels outside. Sampling each seventh pixel still hits each 36 pixel cell edge several
        // times.
        for (int x = 0; x < 320; x += 7)
            EXPECT_EQ(Pixel(x, 216), Shown(Background)) << "x " << x;
    }
}

} // namespace
