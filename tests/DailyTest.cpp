// The field of the day: the seed of a date, the first field it lays, and the
// calendar arithmetic that names a day in UTC.
#include "run/Daily.h"
#include "GameHarness.h"
#include "gfx/Menu.h"
#include "playfield/Level.h"
#include "run/Run.h"
#include <ctime>

namespace
{

// Dates, the seed each makes, and FieldHash of level 1's field laid from it
// with no draws before: a change to the seed's function or to the field's
// generation changes a day's field for every player, and fails here.
struct DayCase {
    Day day;
    uint32_t seed;
    uint32_t field;
};
const DayCase DayCases[] = {
    {{1970, 1, 1}, 0x54be32e0u, 0x5938e892u},   {{2000, 2, 29}, 0xf5e0849au, 0x6a9953a1u},
    {{2024, 12, 31}, 0x1ade15eau, 0x95eb6626u}, {{2026, 1, 1}, 0x7a25e163u, 0x8db63919u},
    {{2026, 12, 18}, 0xca212c9du, 0xdf66a231u}, {{2038, 1, 19}, 0x35582951u, 0x8f5406a6u},
    {{2100, 3, 1}, 0x60a9683eu, 0x3765e5c0u},
};

} // namespace

class DailyTest : public GameHarness
{
};

TEST_F(DailyTest, EachDateLaysItsOwnFirstField)
{
    for (const DayCase& c : DayCases) {
        SCOPED_TRACE(DayText(c.day));
        EXPECT_EQ(DaySeed(c.day), c.seed);
        EXPECT_EQ(DaySeed(c.day.year, c.day.month, c.day.day), c.seed);
        CRun run;
        run.m_seed = DaySeed(c.day);
        run.m_draws = 0;
        m_game->StartFrom(run);
        EXPECT_EQ(FieldHash(*m_game->m_level), c.field);
        // The same day again lays the same field, whatever was drawn between.
        for (int i = 0; i < 1000; ++i)
            rand();
        m_game->StartFrom(run);
        EXPECT_EQ(FieldHash(*m_game->m_level), c.field);
    }
}

// Today's game, lost at once: the next "Start Game" lays a field of a seed of
// its own, neither today's first field again nor the one today's left-over
// draws would lay (today's second, to rehearse). A game after that keeps the
// one seed, as games do.
TEST_F(DailyTest, TheGameAfterTodaysTakesASeedOfItsOwn)
{
    const uint32_t today = DaySeed(DayOfTime(time(nullptr)));
    CRun run;
    run.m_seed = today;
    run.m_draws = 0;
    m_game->StartFrom(run);
    const uint32_t first = FieldHash(*m_game->m_level);
    m_game->m_level->Generate(1);
    const uint32_t leftOver = FieldHash(*m_game->m_level);
    ASSERT_NE(leftOver, first);

    m_game->StartToday();
    EXPECT_EQ(m_game->m_seed, today);
    EXPECT_EQ(m_game->m_fieldDraws, 0u);
    EXPECT_EQ(FieldHash(*m_game->m_level), first);
    EXPECT_FALSE(m_game->m_menu->m_active);
    m_game->m_headless = true;
    m_game->EndLevel(TileEmpty);
    ASSERT_TRUE(m_game->m_menu->m_active);
    const uint32_t own = m_game->m_seed;
    EXPECT_NE(own, today);
    EXPECT_NE(FieldHash(*m_game->m_level), first);
    EXPECT_NE(FieldHash(*m_game->m_level), leftOver);

    m_game->m_menu->m_active = false;
    m_game->EndLevel(TileEmpty);
    EXPECT_EQ(m_game->m_seed, own);
}

TEST(DayTest, MomentsFallOnTheirUtcDate)
{
    struct Case {
        int64_t seconds;
        const char* day;
    };
    const Case cases[] = {
        {0, "1970-01-01"},          {86399, "1970-01-01"},      {86400, "1970-01-02"},
        {951782400, "2000-02-29"},  {951868799, "2000-02-29"},  {951868800, "2000-03-01"},
        {1735689599, "2024-12-31"}, {1735689600, "2025-01-01"}, {2147483647, "2038-01-19"},
        {4107542400, "2100-03-01"}, {4107542399, "2100-02-28"}, {253402300799, "9999-12-31"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DayText(DayOfTime(c.seconds)), c.day) << c.seconds;
}

TEST(DayTest, DayNumbersRoundTripAcrossCenturies)
{
    // Every day from 1970 to 2400 and back; each day follows the one before.
    Day previous = DayFromNumber(-1);
    EXPECT_EQ(DayText(previous), "1969-12-31");
    for (int64_t number = 0; number < 157000; ++number) {
        const Day day = DayFromNumber(number);
        ASSERT_EQ(DayNumber(day), number) << DayText(day);
        Day read;
        ASSERT_TRUE(ReadDay(DayText(day), read)) << DayText(day);
        ASSERT_TRUE(read == day);
        const bool nextInMonth =
            day.year == previous.year && day.month == previous.month && day.day == previous.day + 1;
        const bool firstOfMonth = day.day == 1 && (day.month == previous.month % 12 + 1);
        ASSERT_TRUE(nextInMonth || firstOfMonth) << DayText(previous) << " then " << DayText(day);
        previous = day;
    }
    EXPECT_EQ(DayText(AddDays({2026, 3, 1}, -1)), "2026-02-28");
    EXPECT_EQ(DayText(AddDays({2028, 3, 1}, -1)), "2028-02-29");
}

TEST(DayTest, OnlyRealDatesAreRead)
{
    const char* refused[] = {"",           "2026-1-01",  "2026-01-1",   "2026/01/01",
                             "2026-13-01", "2026-00-10", "2026-02-29",  "2100-02-29",
                             "2026-04-31", "1969-12-31", "2026-01-01 ", "+026-01-01",
                             "2026-01-0a", "20260101xx"};
    for (const char* text : refused) {
        Day day{1999, 9, 9};
        EXPECT_FALSE(ReadDay(text, day)) << text;
        EXPECT_EQ(DayText(day), "1999-09-09") << text;
    }
    Day day;
    EXPECT_TRUE(ReadDay("2000-02-29", day));
    EXPECT_EQ(DayText(day), "2000-02-29");
}
