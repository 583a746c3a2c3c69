// The viewer's commands, worked out from a run alone: which button gives
// which command, the page's words for them, the speeds, and where each jump
// lands in a run of three levels.
#include "run/Viewer.h"
#include "platform/Platform.h"
#include <gtest/gtest.h>

TEST(Viewer, ButtonsAndWordsNameTheCommands)
{
    const struct {
        int button;
        ViewerCommand command;
    } buttons[] = {
        {ButtonStart, ViewPause},    {ButtonRight, ViewFaster}, {ButtonLeft, ViewSlower},
        {ButtonDown, ViewNextLevel}, {ButtonUp, ViewThisLevel}, {ButtonA, ViewFirst},
        {ButtonX, ViewLast},         {ButtonB, ViewNothing},    {ButtonSelect, ViewNothing},
        {ButtonR, ViewNothing},      {ButtonL, ViewNothing},    {ButtonCount, ViewNothing},
    };
    for (const auto& c : buttons)
        EXPECT_EQ(ViewerCommandOf(c.button), c.command) << "button " << c.button;

    const struct {
        const char* word;
        ViewerCommand command;
    } words[] = {
        {"play-pause", ViewPause}, {"x1", ViewSpeed1},   {"x4", ViewSpeed4},
        {"x16", ViewSpeed16},      {"level", ViewLevel}, {"from-the-start", ViewFirst},
        {"to-the-end", ViewLast},  {"leave", ViewLeave}, {"X4", ViewNothing},
        {"pause", ViewNothing},    {"", ViewNothing},    {nullptr, ViewNothing},
    };
    for (const auto& c : words)
        EXPECT_EQ(ViewerCommandOfWord(c.word), c.command) << (c.word ? c.word : "(null)");
}

TEST(Viewer, SpeedsStepByFourBetweenOneAndSixteen)
{
    const struct {
        ViewerCommand command;
        uint32_t from, to;
    } cases[] = {
        {ViewFaster, 1, 4},   {ViewFaster, 4, 16}, {ViewFaster, 16, 16}, {ViewSlower, 16, 4},
        {ViewSlower, 4, 1},   {ViewSlower, 1, 1},  {ViewSpeed1, 16, 1},  {ViewSpeed4, 1, 4},
        {ViewSpeed16, 4, 16}, {ViewPause, 4, 4},   {ViewFirst, 16, 16},  {ViewNothing, 4, 4},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ViewerSpeedAfter(c.command, c.from), c.to)
            << "command " << c.command << " from x" << c.from;
    EXPECT_EQ(ViewerWait(3000, 16), 187u);
}

TEST(Viewer, JumpsLandOnTheStartsOfLevels)
{
    // Won at frames 100 and 250, lost at 400, its last frame.
    CRun run;
    run.m_levelEnds = {100, 250, 400};
    run.m_claim.frames = 401;
    run.m_claim.levelsWon = 2;
    EXPECT_EQ(LevelStarts(run), (std::vector<uint32_t>{0, 101, 251}));

    const struct {
        ViewerCommand command;
        uint32_t frame, level, to;
    } cases[] = {
        {ViewNextLevel, 0, 0, 101},   {ViewNextLevel, 101, 0, 251},
        {ViewNextLevel, 300, 0, 300},                             // no level after the last: stays
        {ViewThisLevel, 200, 0, 101}, {ViewThisLevel, 130, 0, 0}, // within its first second
        {ViewThisLevel, 30, 0, 0},    {ViewLevel, 390, 1, 0},
        {ViewLevel, 5, 3, 251},       {ViewLevel, 5, 4, 5}, // no fourth level
        {ViewLevel, 5, 0, 5},         {ViewFirst, 300, 0, 0},
        {ViewLast, 10, 0, 400},       {ViewPause, 77, 0, 77},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ViewerJump(run, c.command, c.frame, c.level), c.to)
            << "command " << c.command << " from frame " << c.frame << " level " << c.level;

    // A run quit on the first frame of a level has no start there.
    run.m_claim.frames = 251;
    run.m_levelEnds = {100, 250};
    EXPECT_EQ(LevelStarts(run), (std::vector<uint32_t>{0, 101}));
    CRun empty;
    EXPECT_EQ(ViewerJump(empty, ViewLast, 0), 0u);
}
