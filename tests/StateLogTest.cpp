// The state log that the tests of the real binary wait on: a line for each
// state shown, in order, with a level end's wait told before it starts, and
// nothing while a run is checked unseen.
#include "GameHarness.h"
#include "Seams.h"
#include "run/Link.h"
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <unistd.h>

namespace
{

std::string logPath;

// The lines after the first `from`.
std::vector<std::string> LogLines(size_t from = 0)
{
    std::vector<std::string> lines;
    std::ifstream file(logPath);
    for (std::string line; std::getline(file, line);)
        lines.push_back(line);
    lines.erase(lines.begin(), lines.begin() + std::min(from, lines.size()));
    return lines;
}

} // namespace

// The log is opened at the game's first state and kept open, so one file
// serves every case of a process.
class StateLogTest : public GameHarness
{
  protected:
    static void SetUpTestSuite()
    {
        logPath = testing::TempDir() + "crawlway-state-" + std::to_string(getpid()) + ".log";
        remove(logPath.c_str());
        setenv("CRAWLWAY_STATE_LOG", logPath.c_str(), 1);
    }
    static void TearDownTestSuite()
    {
        unsetenv("CRAWLWAY_STATE_LOG");
        remove(logPath.c_str());
    }
};

// Paused and resumed with Start, then the beetle runs into an empty cell:
// with too few points the level is lost and the menu follows, with enough
// it is won and level 2 follows.
TEST_F(StateLogTest, EachStateShownIsOneLineAndTheWaitIsToldBeforeItStarts)
{
    struct {
        const char* name;
        uint32_t score;
        std::vector<std::string> lines;
    } const cases[] = {
        {"lost",
         0,
         {"play level 1", "paused level 1", "play level 1", "wait level 1 lost", "menu"}},
        {"won",
         1000,
         {"play level 1", "paused level 1", "play level 1", "wait level 1 won", "play level 2"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        seams::Reset();
        SetUp();
        const size_t before = LogLines().size();
        StartPlay();
        CGame& game = *m_game;
        FillGrid(TileCross, 0);
        At(4, 2) = harness::MakeCell(TileEmpty, 0);
        PlaceBeetle(harness::CentreX(3), harness::CentreY(2), DirRight);
        game.m_score = c.score;
        game.m_nextFrame = 1000;
        seams::StartClock(1017, 17);
        static std::string lastBeforeWait;
        lastBeforeWait.clear();
        seams::onDelay = [](Uint32) {
            if (lastBeforeWait.empty() && !LogLines().empty())
                lastBeforeWait = LogLines().back();
        };
        int passes = 0, passesAfter = 0;
        harness::RunLoop(
            game,
            [&](Uint32) {
                ++passes;
                if (passes == 2 || passes == 6) {
                    harness::PushButton(SDL_JOYBUTTONDOWN, ButtonStart);
                    harness::PushButton(SDL_JOYBUTTONUP, ButtonStart);
                }
                if (!seams::delays.empty() && ++passesAfter == 3)
                    harness::PushQuit();
            },
            2000);
        seams::onDelay = nullptr;

        EXPECT_EQ(seams::delays, std::vector<Uint32>{3000}) << "one level end";
        EXPECT_EQ(lastBeforeWait, c.lines[3]) << "the wait was told before it started";
        EXPECT_EQ(LogLines(before), c.lines);
    }
}

// Verifying a run replays its ten level ends without drawing or waiting:
// the log says nothing of them.
TEST_F(StateLogTest, ARunCheckedUnseenLeavesNoLine)
{
    CRun run;
    std::string error;
    ASSERT_TRUE(
        ReadRunArgument(CRAWLWAY_SOURCE_DIR "/fuzz/corpus/run/ten-levels-1.txt", run, error))
        << error;
    const size_t before = LogLines().size();
    ASSERT_TRUE(m_game->VerifyRun(run).verified);
    EXPECT_EQ(LogLines(before), std::vector<std::string>{});
}
