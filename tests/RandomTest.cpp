// The game's own random numbers: the GNU C library's sequence on every
// platform, drawn per thread, so that games replay runs side by side.
#include "app/Game.h"
#include "run/Link.h"
#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <initializer_list>
#include <mutex>
#include <sstream>
#include <thread>

namespace
{

std::vector<int> Draws(unsigned seed, int count)
{
    srand(seed);
    std::vector<int> values;
    for (int i = 0; i < count; ++i)
        values.push_back(rand());
    return values;
}

CRun CorpusRun(const char* name)
{
    std::ifstream in(std::string(CRAWLWAY_SOURCE_DIR) + "/fuzz/corpus/run/" + name);
    std::stringstream link;
    link << in.rdbuf();
    CRun run;
    std::string error;
    EXPECT_TRUE(ReadRunLink(link.str(), run, error)) << name << ": " << error;
    return run;
}

} // namespace

// The first draws the GNU C library's rand() makes from these seeds; seed 0
// is taken as 1, as there.
TEST(Random, DrawsTheGnuLibrarysSequence)
{
    const struct {
        unsigned seed;
        std::vector<int> first;
    } cases[] = {
        {1, {1804289383, 846930886, 1681692777, 1714636915, 1957747793}},
        {0, {1804289383, 846930886, 1681692777, 1714636915, 1957747793}},
        {2, {1505335290, 1738766719, 190686788, 260874575, 747983061}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Draws(c.seed, 5), c.first) << "seed " << c.seed;
}

#ifdef __GLIBC__
// Far into the sequence, and for seeds at the ends of the range, against the
// C library's own generator (random_r, whose state is the caller's).
TEST(Random, KeepsToTheCLibraryFarIntoTheSequence)
{
    for (const unsigned seed : {3u, 12345u, 2147483647u, 2147483648u, 4294967295u}) {
        random_data state = {};
        char words[128];
        ASSERT_EQ(initstate_r(seed, words, sizeof words, &state), 0);
        srand(seed);
        for (int i = 0; i < 200000; ++i) {
            int32_t expected = 0;
            random_r(&state, &expected);
            const int drawn = rand();
            if (drawn != expected) {
                ADD_FAILURE() << "seed " << seed << ", draw " << i << ": " << drawn
                              << " instead of " << expected;
                break;
            }
        }
    }
}
#endif

// Two threads seeded alike draw the same numbers while a third seeds and
// draws in between each of their steps.
TEST(Random, EachThreadDrawsItsOwn)
{
    const std::vector<int> expected = Draws(77, 50);
    std::mutex mutex;
    std::condition_variable turn;
    // Steps by turns: the first thread, this one, the second, this one...
    int seeded = 0, step = 0;
    std::vector<int> got[2];
    auto drawer = [&](int which) {
        std::unique_lock<std::mutex> lock(mutex);
        srand(77);
        ++seeded;
        turn.notify_all();
        for (int i = 0; i < 50; ++i) {
            turn.wait(lock, [&] { return seeded == 2 && step % 4 == 2 * which; });
            got[which].push_back(rand());
            ++step;
            turn.notify_all();
        }
    };
    std::thread first(drawer, 0), second(drawer, 1);
    {
        std::unique_lock<std::mutex> lock(mutex);
        for (int i = 0; i < 100; ++i) {
            turn.wait(lock, [&] { return step % 2 == 1; });
            srand(unsigned(1000 + i));
            rand();
            ++step;
            turn.notify_all();
        }
    }
    first.join();
    second.join();
    EXPECT_EQ(got[0], expected);
    EXPECT_EQ(got[1], expected);
}

// A started game and one started unseen beside it verify runs at the same
// time in two threads, each as it verifies alone.
TEST(Random, GamesVerifySideBySide)
{
    const CRun runs[2] = {CorpusRun("ten-levels-1.txt"), CorpusRun("seven-levels-then-lost-1.txt")};
    CGame shown, unseen;
    ASSERT_TRUE(shown.Init()) << "run the tests in data/";
    ASSERT_TRUE(unseen.InitUnseen());
    std::string alone[2];
    for (int i = 0; i < 2; ++i) {
        const RunVerdict verdict = unseen.VerifyRun(runs[i]);
        EXPECT_TRUE(verdict.verified) << verdict.sentence;
        alone[i] = verdict.sentence;
    }
    std::vector<std::string> sentences[2];
    auto verify = [&](CGame* game, int first) {
        for (int i = 0; i < 20; ++i)
            sentences[first].push_back(game->VerifyRun(runs[(first + i) % 2]).sentence);
    };
    std::thread a(verify, &shown, 0), b(verify, &unseen, 1);
    a.join();
    b.join();
    for (int first = 0; first < 2; ++first)
        for (int i = 0; i < 20; ++i)
            EXPECT_EQ(sentences[first][i], alone[(first + i) % 2]) << "thread " << first;
}

// A game started unseen needs one started with its libraries.
TEST(Random, AnUnseenGameNeedsAStartedOne)
{
    CGame unseen;
    EXPECT_FALSE(unseen.InitUnseen());
}
