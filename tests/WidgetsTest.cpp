// The cursor, the step gauge with its border strips, and the start menu.
#include "Cursor.h"
#include "InchGauge.h"
#include "Menu.h"
#include "Platform.h"
#include "Seams.h"
#include "TestScreen.h"
#include <SDL_ttf.h>
#include <string>
#include <vector>

namespace
{

const Rgb Background = {0, 96, 48};

class CursorTest : public TestScreen
{
};

TEST_F(CursorTest, StartsInTheMiddleOfTheGrid)
{
    WriteBmp("Cursor.bmp", 36, 144, [](int, int y) { return Rgb{Uint8(50 * (y / 36)), 0, 0}; });
    CCursor cursor;
    EXPECT_EQ(cursor.m_col, 4);
    EXPECT_EQ(cursor.m_row, 3);
    EXPECT_EQ(cursor.m_x, 144);
    EXPECT_EQ(cursor.m_y, 108);
    EXPECT_EQ(cursor.m_frameCount, 4);
    EXPECT_EQ(cursor.m_height, 36);
    EXPECT_EQ(cursor.m_column, 0);
    EXPECT_TRUE(cursor.m_animate);
}

TEST_F(CursorTest, MovesOneCellAndWrapsAtTheEdges)
{
    struct Case {
        int col, row, code;
        int expectedCol, expectedRow;
        bool wrapped;
    };
    const std::vector<Case> cases = {
        {4, 3, CursorLeft, 3, 3, false},  {1, 2, CursorLeft, 0, 2, false},
        {0, 2, CursorLeft, 7, 2, true},   {4, 3, CursorRight, 5, 3, false},
        {6, 0, CursorRight, 7, 0, false}, {7, 5, CursorRight, 0, 5, true},
        {4, 3, CursorUp, 4, 2, false},    {3, 1, CursorUp, 3, 0, false},
        {3, 0, CursorUp, 3, 5, true},     {4, 3, CursorDown, 4, 4, false},
        {0, 4, CursorDown, 0, 5, false},  {7, 5, CursorDown, 7, 0, true},
        {0, 0, 4, 0, 0, false},           {7, 5, -1, 7, 5, false},
        {2, 3, 100, 2, 3, false},
    };
    CCursor cursor;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "from (" << c.col << ", " << c.row << ") code " << c.code);
        cursor.m_col = c.col;
        cursor.m_row = c.row;
        // Stale pixel position: every move, known or not, sets it from the cell.
        cursor.m_x = -1;
        cursor.m_y = -1;
        EXPECT_EQ(cursor.Move(c.code), c.wrapped);
        EXPECT_EQ(cursor.m_col, c.expectedCol);
        EXPECT_EQ(cursor.m_row, c.expectedRow);
        EXPECT_EQ(cursor.m_x, 36 * c.expectedCol);
        EXPECT_EQ(cursor.m_y, 36 * c.expectedRow);
    }
}

const Rgb Border1Colour = {0, 0, 200};
const Rgb Border2Colour = {200, 0, 0};
const Rgb GaugeColour = {0, 200, 200};
const Rgb Yellow = {255, 255, 0};

class InchGaugeTest : public TestScreen
{
  protected:
    void WritePictures(bool gauge, bool border1, bool border2)
    {
        if (border1)
            WriteBmp("Border1.bmp", 320, 24, [](int, int) { return Border1Colour; });
        if (border2)
            WriteBmp("Border2.bmp", 32, 216, [](int, int) { return Border2Colour; });
        // Covers the bar lines and the rows between them.
        if (gauge)
            WriteBmp("Gauge.bmp", 30, 60, [](int, int) { return GaugeColour; });
    }
};

TEST_F(InchGaugeTest, CountsToTwentyThenStartsAgainAndStaysFull)
{
    // No pictures in the directory: counting needs none.
    CInchGauge gauge;
    EXPECT_EQ(gauge.m_x, 290);
    EXPECT_EQ(gauge.m_y, 159);
    EXPECT_EQ(gauge.m_count, 0u);
    EXPECT_FALSE(gauge.m_full);

    struct Point {
        int steps;
        uint32_t count;
        bool full;
    };
    const std::vector<Point> points = {
        {1, 1, false}, {19, 19, false}, {20, 20, true},
        {21, 1, true}, {39, 19, true},  {40, 20, true},
    };
    int steps = 0;
    for (const Point& p : points) {
        SCOPED_TRACE(testing::Message() << p.steps << " steps");
        while (steps < p.steps) {
            gauge.Step();
            ++steps;
            // Once full, nothing but the rules clears it.
            if (steps >= 20) {
                EXPECT_TRUE(gauge.m_full) << "after step " << steps;
            }
        }
        EXPECT_EQ(gauge.m_count, p.count);
        EXPECT_EQ(gauge.m_full, p.full);
    }
}

TEST_F(InchGaugeTest, BarHasOneYellowLinePerStepGrowingUpward)
{
    WritePictures(true, true, true);
    CInchGauge gauge;
    for (uint32_t count : {0u, 1u, 2u, 19u, 20u}) {
        SCOPED_TRACE(testing::Message() << "count " << count);
        gauge.m_count = count;
        Fill(Background);
        gauge.Draw(screen);

        EXPECT_EQ(Pixel(0, 216), Shown(Border1Colour));
        EXPECT_EQ(Pixel(319, 239), Shown(Border1Colour));
        EXPECT_EQ(Pixel(288, 0), Shown(Border2Colour));
        EXPECT_EQ(Pixel(289, 158), Shown(Border2Colour));
        EXPECT_EQ(Pixel(290, 159), Shown(GaugeColour));
        EXPECT_EQ(Pixel(319, 215), Shown(GaugeColour));
        EXPECT_EQ(Pixel(287, 100), Shown(Background)); // the playfield is left alone

        for (int y = 159; y <= 215; ++y) {
            // Lines at y = 209, 207, ... one per step, with a gap row between two.
            int i = (209 - y) / 2;
            bool line = y <= 209 && (209 - y) % 2 == 0 && uint32_t(i) < count;
            for (int x = 294; x <= 304; ++x) {
                bool yellow = line && x >= 296 && x <= 302;
                EXPECT_EQ(Pixel(x, y), yellow ? Shown(Yellow) : Shown(GaugeColour))
                    << "pixel " << x << ", " << y;
            }
        }
    }
}

TEST_F(InchGaugeTest, MissingPicturesAreLeftOutAndTheOthersDrawn)
{
    struct Case {
        bool gauge, border1, border2;
    };
    const std::vector<Case> cases = {
        {false, true, true},
        {true, false, true},
        {true, true, false},
        {false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "gauge " << c.gauge << " border1 " << c.border1
                                        << " border2 " << c.border2);
        remove("Gauge.bmp");
        remove("Border1.bmp");
        remove("Border2.bmp");
        WritePictures(c.gauge, c.border1, c.border2);
        CInchGauge gauge;
        EXPECT_EQ(gauge.m_gaugeImage != nullptr, c.gauge);
        EXPECT_EQ(gauge.m_border1 != nullptr, c.border1);
        EXPECT_EQ(gauge.m_border2 != nullptr, c.border2);
        gauge.m_count = 3;
        Fill(Background);
        gauge.Draw(screen);
        EXPECT_EQ(Pixel(10, 230), c.border1 ? Shown(Border1Colour) : Shown(Background));
        EXPECT_EQ(Pixel(300, 20), c.border2 ? Shown(Border2Colour) : Shown(Background));
        EXPECT_EQ(Pixel(310, 200), c.gauge     ? Shown(GaugeColour)
                                   : c.border2 ? Shown(Border2Colour)
                                               : Shown(Background));
        EXPECT_EQ(Pixel(296, 205), Shown(Yellow));
    }
}

TEST(MenuInput, DirectionsComeBeforeConfirmAndOnlyExitStops)
{
    struct Case {
        const char* what;
        int selection;
        std::vector<int> held;
        int expectedSelection;
        bool expectedActive;
        bool result;
    };
    std::vector<Case> cases = {
        {"down", 0, {ButtonDown}, 1, true, true},
        {"down", 1, {ButtonDown}, 2, true, true},
        {"down from Exit", 2, {ButtonDown}, 0, true, true},
        {"up", 2, {ButtonUp}, 1, true, true},
        {"up", 1, {ButtonUp}, 0, true, true},
        {"up from Start Game", 0, {ButtonUp}, 2, true, true},
        {"down and up held", 1, {ButtonUp, ButtonDown}, 2, true, true},
        {"down and up held", 2, {ButtonUp, ButtonDown}, 0, true, true},
        {"confirm while down held", 0, {ButtonA, ButtonDown}, 1, true, true},
        {"confirm while up held", 0, {ButtonB, ButtonUp}, 2, true, true},
        {"confirm while down held on Exit", 2, {ButtonStart, ButtonDown}, 0, true, true},
        {"confirm while up held on Exit", 2, {ButtonX, ButtonUp}, 1, true, true},
        {"confirm View Highscore", 1, {ButtonA}, 1, true, true},
        {"confirm Exit", 2, {ButtonA}, 2, true, false},
        {"nothing held", 0, {}, 0, true, true},
        {"nothing held", 2, {}, 2, true, true},
    };
    for (int confirm : {ButtonA, ButtonB, ButtonX, ButtonY, ButtonStart}) {
        cases.push_back({"confirm Start Game", 0, {confirm}, 0, false, true});
        cases.push_back({"confirm Exit", 2, {confirm}, 2, true, false});
    }
    // Any other button neither moves nor confirms, whatever is highlighted.
    for (int other : {1, 2, 3, 5, 6, 7, 9, 10, 11, 16, 17, 18, 19}) {
        for (int selection : {0, 1, 2})
            cases.push_back({"other button", selection, {other}, selection, true, true});
    }
    cases.push_back({"other buttons together", 2, {2, 6, 9, 10, 11}, 2, true, true});

    for (const Case& c : cases) {
        testing::Message held;
        for (int b : c.held)
            held << b << " ";
        SCOPED_TRACE(testing::Message()
                     << c.what << ": selection " << c.selection << ", held " << held);
        unsigned char buttons[ButtonCount] = {};
        for (int b : c.held)
            buttons[b] = 1;
        CMenu menu(nullptr);
        menu.m_selection = c.selection;
        menu.m_active = true;
        EXPECT_EQ(menu.HandleInput(buttons), c.result);
        EXPECT_EQ(menu.m_selection, c.expectedSelection);
        EXPECT_EQ(menu.m_active, c.expectedActive);
    }
}

TEST(MenuInput, StartsOnTheFirstEntry)
{
    CMenu menu(nullptr);
    EXPECT_EQ(menu.m_selection, 0);
    EXPECT_EQ(menu.m_x, 130);
    EXPECT_EQ(menu.m_y, 90);
}

class MenuScreenTest : public TestScreen
{
  protected:
    void SetUp() override
    {
        TestScreen::SetUp();
        ASSERT_EQ(TTF_Init(), 0);
        font = TTF_OpenFont(CRAWLWAY_SOURCE_DIR "/data/arial.ttf", 12);
        ASSERT_NE(font, nullptr) << TTF_GetError();
    }
    void TearDown() override
    {
        if (font)
            TTF_CloseFont(font);
        TTF_Quit();
        TestScreen::TearDown();
    }
    TTF_Font* font = nullptr;
};

TEST_F(MenuScreenTest, WhiteScreenWithTheHighlightedEntryInRed)
{
    struct Entry {
        const char* text;
        int x, y;
    };
    const Entry entries[] = {
        {"Start Game", 125, 100},
        {"View Highscore (coming soon)", 115, 120},
        {"Exit", 145, 140},
    };
    SDL_Rect areas[3];
    for (int i = 0; i < 3; ++i) {
        int w = 0, h = 0;
        ASSERT_EQ(TTF_SizeText(font, entries[i].text, &w, &h), 0);
        areas[i] = {Sint16(entries[i].x), Sint16(entries[i].y), Uint16(w), Uint16(h)};
    }
    auto inside = [](const SDL_Rect& a, int x, int y) {
        return x >= a.x && x < a.x + a.w && y >= a.y && y < a.y + a.h;
    };
    const Rgb white = Shown({255, 255, 255}), red = Shown({255, 0, 0}), black = Shown({0, 0, 0});

    CMenu menu(font);
    for (int selection = 0; selection < 3; ++selection) {
        SCOPED_TRACE(testing::Message() << "selection " << selection);
        menu.m_selection = selection;
        seams::texts.clear();
        Fill(Background);
        menu.Draw(screen);
        EXPECT_EQ(seams::texts,
                  (std::vector<std::string>{entries[0].text, entries[1].text, entries[2].text}));

        int reds[3] = {}, blacks[3] = {}, outsideNotWhite = 0;
        for (int y = 0; y < 240; ++y) {
            for (int x = 0; x < 320; ++x) {
                Rgb p = Pixel(x, y);
                int entry = -1;
                for (int i = 0; i < 3; ++i)
                    if (inside(areas[i], x, y))
                        entry = i;
                if (entry < 0) {
                    outsideNotWhite += p != white;
                    continue;
                }
                reds[entry] += p == red;
                blacks[entry] += p == black;
                EXPECT_TRUE(p == white || p == red || p == black) << "pixel " << x << ", " << y;
            }
        }
        EXPECT_EQ(outsideNotWhite, 0);
        for (int i = 0; i < 3; ++i) {
            SCOPED_TRACE(entries[i].text);
            if (i == selection) {
                EXPECT_GT(reds[i], 10);
                EXPECT_EQ(blacks[i], 0);
            } else {
                EXPECT_GT(blacks[i], 10);
                EXPECT_EQ(reds[i], 0);
            }
        }
    }
}

} // namespace
