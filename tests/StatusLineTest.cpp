// The status line stays on the screen, every label and number in view, for
// the longest games, in the shipped font and in wider ones.
#include "app/StatusLine.h"
#include "GameHarness.h"
#include "Seams.h"
#include <cstdio>
#include <sstream>
#include <unistd.h>

namespace
{

// The words of a line, whatever the spaces between them.
std::vector<std::string> Words(const std::string& text)
{
    std::istringstream in(text);
    std::vector<std::string> words;
    for (std::string word; in >> word;)
        words.push_back(word);
    return words;
}

std::string Line(unsigned needed, unsigned score, unsigned bonus, unsigned level)
{
    char text[256];
    snprintf(text, sizeof text, StatusFormat, needed, score, bonus, level);
    return text;
}

class StatusLineTest : public GameHarness
{
};

TEST_F(StatusLineTest, EveryNumberStaysOnTheScreenToLevel99)
{
    // A wide font as a modder might ship it, from the test's own packages.
    const char* const wide = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    if (access(wide, R_OK) != 0)
        GTEST_SKIP() << wide << " is not installed (fonts-dejavu-core)";
    struct Font {
        const char* name;
        TTF_Font* font;
        TTF_Font* narrow;
    };
    TTF_Font* dejaVu = TTF_OpenFont(wide, 12);
    ASSERT_NE(dejaVu, nullptr) << TTF_GetError();
    ASSERT_GT(WidestStatusLine(dejaVu), 320) << "the wide font is not wider than the screen";
    // The smaller size the game would open for it.
    int points = 0;
    TTF_Font* dejaVuNarrow = nullptr;
    for (points = 11; points >= 6 && !dejaVuNarrow; --points) {
        TTF_Font* font = TTF_OpenFont(wide, points);
        ASSERT_NE(font, nullptr) << TTF_GetError();
        if (WidestStatusLine(font) <= 320)
            dejaVuNarrow = font;
        else
            TTF_CloseFont(font);
    }
    ASSERT_NE(dejaVuNarrow, nullptr);
    const Font fonts[] = {
        {"shipped", m_game->m_font, m_game->m_narrowFont},
        {"DejaVu Sans", dejaVu, dejaVuNarrow},
    };
    // The shipped font needs no smaller size.
    EXPECT_EQ(m_game->m_narrowFont, nullptr);
    EXPECT_LE(WidestStatusLine(m_game->m_font), 320);

    const std::string lines[] = {
        Line(110, 0, 0, 1),
        Line(1850, 1750, 143, 10),
        Line(1230, 1100, 310, 5),
        Line(99999, 99999, 9999, 99),
    };
    for (const Font& f : fonts) {
        for (const std::string& line : lines) {
            SCOPED_TRACE(testing::Message() << f.name << ": " << line);
            seams::texts.clear();
            int x = -1;
            SDL_Surface* drawn = RenderStatusLine(f.font, f.narrow, line.c_str(), &x);
            ASSERT_NE(drawn, nullptr);
            ASSERT_FALSE(seams::texts.empty());
            EXPECT_GE(x, 0);
            EXPECT_LE(x + drawn->w, 320) << "x " << x << ", " << drawn->w << " pixels wide";
            EXPECT_EQ(Words(seams::texts.back()), Words(line)) << seams::texts.back();
            int w = 0, h = 0;
            TTF_SizeText(f.font, line.c_str(), &w, &h);
            if (StatusX + w <= 320) {
                // A line that fits is the line as written, where the design puts it.
                EXPECT_EQ(x, StatusX);
                EXPECT_EQ(seams::texts, std::vector<std::string>{line});
            }
            SDL_FreeSurface(drawn);
        }
    }
    TTF_CloseFont(dejaVu);
    TTF_CloseFont(dejaVuNarrow);
}

// The longest game's line through the playing screen: written with narrower
// gaps, so that it ends on the screen.
TEST_F(StatusLineTest, TheGameDrawsTheFittedLine)
{
    StartPlay();
    m_game->m_scoreNeeded = 99999;
    m_game->m_score = 99998;
    m_game->m_bonus = 9999;
    m_game->m_levelNumber = 99;
    seams::texts.clear();
    m_game->Draw();
    ASSERT_FALSE(seams::texts.empty());
    EXPECT_EQ(seams::texts.back(), "Score needed: 99999 Score: 99998 Bonus: 9999 Level: 99");
}

} // namespace
