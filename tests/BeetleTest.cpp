// The beetle: single-precision movement, truncation, placing, turning and drawing.
#include "Beetle.h"
#include "TestScreen.h"
#include <vector>

namespace
{

class BeetleTest : public TestScreen
{
};

TEST_F(BeetleTest, ResetPutsItAtTheEntryPositionFacingUp)
{
    CBeetle beetle;
    EXPECT_TRUE(beetle.m_animate);
    beetle.m_column = DirLeft;
    beetle.m_frame = 2;
    beetle.m_entering = false;
    beetle.Reset(3, 4);
    EXPECT_EQ(beetle.m_x, 300);
    EXPECT_EQ(beetle.m_y, 142);
    EXPECT_EQ(beetle.m_fx, 300.0f);
    EXPECT_EQ(beetle.m_fy, 142.0f);
    EXPECT_EQ(beetle.m_column, DirUp);
    EXPECT_TRUE(beetle.m_entering);
    EXPECT_EQ(beetle.m_col, 3);
    EXPECT_EQ(beetle.m_row, 4);
    EXPECT_EQ(beetle.m_frame, 2); // the walking animation runs on
}

TEST_F(BeetleTest, CrawlsInAtFourTenthsAndReachesRowNineOnThe330thFrame)
{
    CBeetle beetle;
    for (bool fast : {false, true}) {
        SCOPED_TRACE(fast ? "fast-forward" : "normal speed");
        beetle.Reset(0, 0);
        // Fast-forward does not hurry the crawl-in.
        beetle.Advance(fast);
        EXPECT_EQ(beetle.m_fy, 142.0f - 0.4f);
        EXPECT_EQ(beetle.m_y, 141);
        for (int frame = 2; frame <= 329; ++frame)
            beetle.Advance(fast);
        EXPECT_EQ(beetle.m_y, 10);
        EXPECT_GE(beetle.m_fy, 10.0f);
        beetle.Advance(fast);
        EXPECT_EQ(beetle.m_y, 9);
        // Just below 10: 330 single-precision subtractions fall short of 132.
        EXPECT_LT(beetle.m_fy, 9.9999f);
        EXPECT_GT(beetle.m_fy, 9.9998f);
        EXPECT_EQ(beetle.m_x, 300);
        EXPECT_EQ(beetle.m_fx, 300.0f);
        EXPECT_EQ(beetle.m_column, DirUp);
        EXPECT_TRUE(beetle.m_entering);
    }
}

TEST_F(BeetleTest, PlaceOnTileStandsOnTheCentreFacingAwayFromTheRotation)
{
    struct Case {
        int col, row, rotation;
        int before, expectedHeading;
    };
    const std::vector<Case> cases = {
        {0, 0, 0, DirUp, DirDown},       {0, 0, 1, DirUp, DirLeft},   {3, 2, 2, DirLeft, DirUp},
        {7, 5, 3, DirUp, DirRight},      {7, 0, 4, DirLeft, DirLeft}, {0, 5, -1, DirDown, DirDown},
        {4, 4, 100, DirRight, DirRight},
    };
    CBeetle beetle;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "cell (" << c.col << ", " << c.row << ") rotation " << c.rotation);
        beetle.Reset(c.col, c.row);
        beetle.m_column = c.before;
        beetle.PlaceOnTile(c.rotation);
        EXPECT_FALSE(beetle.m_entering);
        EXPECT_EQ(beetle.m_x, 36 * c.col + 14);
        EXPECT_EQ(beetle.m_y, 36 * c.row + 14);
        EXPECT_EQ(beetle.m_fx, float(36 * c.col + 14));
        EXPECT_EQ(beetle.m_fy, float(36 * c.row + 14));
        EXPECT_EQ(beetle.m_column, c.expectedHeading);
    }
}

TEST_F(BeetleTest, WalksTwoTenthsOrOnePixelPerFrameAlongItsHeading)
{
    struct Case {
        int heading;
        float dx, dy;
    };
    const std::vector<Case> cases = {
        {DirUp, 0, -1}, {DirRight, 1, 0}, {DirDown, 0, 1}, {DirLeft, -1, 0}};
    CBeetle beetle;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "heading " << c.heading);
        beetle.Reset(2, 2);
        beetle.PlaceOnTile(0);
        beetle.m_column = c.heading;
        beetle.Advance(false);
        EXPECT_EQ(beetle.m_fx, 86.0f + c.dx * 0.2f);
        EXPECT_EQ(beetle.m_fy, 86.0f + c.dy * 0.2f);
        EXPECT_EQ(beetle.m_x, c.dx < 0 ? 85 : 86);
        EXPECT_EQ(beetle.m_y, c.dy < 0 ? 85 : 86);

        // Fast-forward: from one cell centre to the next in exactly 36 frames.
        beetle.SetPosition(86, 86);
        for (int i = 0; i < 36; ++i)
            beetle.Advance(true);
        EXPECT_EQ(beetle.m_fx, 86.0f + 36 * c.dx);
        EXPECT_EQ(beetle.m_fy, 86.0f + 36 * c.dy);
        EXPECT_EQ(beetle.m_x, 86 + 36 * int(c.dx));
        EXPECT_EQ(beetle.m_y, 86 + 36 * int(c.dy));
        EXPECT_EQ(beetle.m_column, c.heading);
    }
}

TEST_F(BeetleTest, PositionIsTruncatedTowardZero)
{
    struct Case {
        int heading;
        float fx, fy;
        bool fast;
        int expectedX, expectedY;
    };
    const std::vector<Case> cases = {
        {DirLeft, 0.1f, 50.0f, false, 0, 50},   // -0.1
        {DirLeft, 0.4f, 50.0f, true, 0, 50},    // -0.6
        {DirUp, 50.0f, 0.4f, true, 50, 0},      // -0.6
        {DirLeft, -0.5f, 50.0f, true, -1, 50},  // -1.5
        {DirUp, 50.0f, -35.5f, false, 50, -35}, // -35.7
        {DirRight, 35.9f, 7.0f, false, 36, 7},  // 36.1
        {DirDown, 7.0f, 14.7f, false, 7, 14},   // 14.9
    };
    CBeetle beetle;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "heading " << c.heading << " from " << c.fx << ", " << c.fy);
        beetle.Reset(0, 0);
        beetle.PlaceOnTile(0);
        beetle.m_column = c.heading;
        beetle.m_fx = c.fx;
        beetle.m_fy = c.fy;
        beetle.Advance(c.fast);
        EXPECT_EQ(beetle.m_x, c.expectedX);
        EXPECT_EQ(beetle.m_y, c.expectedY);
    }
}

TEST_F(BeetleTest, UnknownHeadingMovesNothingButStillTruncatesBoth)
{
    CBeetle beetle;
    beetle.Reset(0, 0);
    beetle.PlaceOnTile(0);
    beetle.m_column = 5;
    beetle.m_fx = 7.9f;
    beetle.m_fy = -3.7f;
    beetle.m_x = 0;
    beetle.m_y = 0;
    beetle.Advance(true);
    EXPECT_EQ(beetle.m_fx, 7.9f);
    EXPECT_EQ(beetle.m_fy, -3.7f);
    EXPECT_EQ(beetle.m_x, 7);
    EXPECT_EQ(beetle.m_y, -3);
}

TEST_F(BeetleTest, TurnsAQuarterWithoutMoving)
{
    struct Case {
        int heading, left, right;
    };
    const std::vector<Case> cases = {{DirUp, DirLeft, DirRight},
                                     {DirRight, DirUp, DirDown},
                                     {DirDown, DirRight, DirLeft},
                                     {DirLeft, DirDown, DirUp}};
    CBeetle beetle;
    beetle.Reset(1, 1);
    beetle.PlaceOnTile(0);
    beetle.SetPosition(120, 33);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "heading " << c.heading);
        beetle.m_column = c.heading;
        beetle.TurnLeft();
        EXPECT_EQ(beetle.m_column, c.left);
        beetle.m_column = c.heading;
        beetle.TurnRight();
        EXPECT_EQ(beetle.m_column, c.right);
        beetle.m_column = c.heading;
        for (int i = 0; i < 4; ++i)
            beetle.TurnRight();
        EXPECT_EQ(beetle.m_column, c.heading);
        for (int i = 0; i < 4; ++i)
            beetle.TurnLeft();
        EXPECT_EQ(beetle.m_column, c.heading);
    }
    EXPECT_EQ(beetle.m_x, 120);
    EXPECT_EQ(beetle.m_y, 33);
    EXPECT_EQ(beetle.m_fx, 120.0f);
    EXPECT_EQ(beetle.m_fy, 33.0f);
}

TEST_F(BeetleTest, SetPositionKeepsHeadingAndCrawlIn)
{
    CBeetle beetle;
    for (bool entering : {true, false}) {
        SCOPED_TRACE(entering ? "entering" : "walking");
        beetle.Reset(2, 3);
        if (!entering)
            beetle.PlaceOnTile(3);
        int heading = beetle.m_column;
        beetle.m_fx = 0.75f; // a fraction that must not survive
        beetle.SetPosition(280, 50);
        EXPECT_EQ(beetle.m_x, 280);
        EXPECT_EQ(beetle.m_y, 50);
        EXPECT_EQ(beetle.m_fx, 280.0f);
        EXPECT_EQ(beetle.m_fy, 50.0f);
        EXPECT_EQ(beetle.m_column, heading);
        EXPECT_EQ(beetle.m_entering, entering);
        beetle.SetPosition(-22, -14);
        EXPECT_EQ(beetle.m_fx, -22.0f);
        EXPECT_EQ(beetle.m_fy, -14.0f);
        EXPECT_EQ(beetle.m_x, -22);
        EXPECT_EQ(beetle.m_y, -14);
    }
}

const Rgb Background = {0, 96, 48};

// Beetle.bmp: 4 headings x 4 walking phases of 12 x 10 pixels, each its own colour.
Rgb BeetleColour(int heading, int phase)
{
    return {Uint8(40 + 64 * heading), Uint8(30 + 64 * phase), 200};
}

TEST_F(BeetleTest, DrawnWithItsHeadingsColumnAndTheWalkingAnimation)
{
    WriteBmp("Beetle.bmp", 48, 40, [](int x, int y) { return BeetleColour(x / 12, y / 10); });
    CBeetle beetle;
    EXPECT_EQ(beetle.m_width, 12);
    EXPECT_EQ(beetle.m_height, 10);
    EXPECT_EQ(beetle.m_frameCount, 4);
    EXPECT_EQ(beetle.m_columnCount, 4);

    beetle.Reset(0, 0);
    struct Step {
        void (*act)(CBeetle&);
        int heading, phase;
    };
    auto none = [](CBeetle&) {};
    auto right = [](CBeetle& b) { b.TurnRight(); };
    auto left = [](CBeetle& b) { b.TurnLeft(); };
    auto place = [](CBeetle& b) { b.PlaceOnTile(3); };
    const std::vector<Step> steps = {
        {none, DirUp, 0},     {none, DirUp, 1},    {right, DirRight, 2},
        {right, DirDown, 3},  {right, DirLeft, 0}, {left, DirDown, 1},
        {place, DirRight, 2}, {none, DirRight, 3}, {left, DirUp, 0},
    };
    for (size_t i = 0; i < steps.size(); ++i) {
        const Step& s = steps[i];
        SCOPED_TRACE(testing::Message() << "draw " << i);
        s.act(beetle);
        Fill(Background);
        beetle.Draw(screen);
        Rgb expected = Shown(BeetleColour(s.heading, s.phase));
        int x = beetle.m_x, y = beetle.m_y;
        EXPECT_EQ(Pixel(x, y), expected);
        EXPECT_EQ(Pixel(x + 11, y + 9), expected);
        EXPECT_EQ(Pixel(x + 12, y), Shown(Background));
        EXPECT_EQ(Pixel(x, y + 10), Shown(Background));
    }
}

} // namespace
