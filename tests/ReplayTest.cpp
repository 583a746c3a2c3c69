// Recorded games played back through the real main loop: a seed, button presses at
// given frames and the virtual clock drive whole levels headless, and a summary of
// every level end is compared with the one checked in beside the case.
//
// Each case is tests/replay/NAME.case, its expectation tests/replay/NAME.expected.
// A case file has one instruction per line ('#' starts a comment):
//   seed N              srand(N) and level 1 generated anew right after start-up
//   press F B           button B pressed while frame F is made (handled before frame F+1)
//   release F B         button B released likewise
//   stop levels N       push SDL_QUIT once N levels have ended
//   stop frames N       push SDL_QUIT at frame N (also a safety net; default 200000)
// With CRAWLWAY_RUN_SEEDS=DIR, the link of every run recorded is written there (the
// run fuzz target's seeds are made so, in fuzz/corpus/run).
// When the rules change on purpose, run the test with CRAWLWAY_REPLAY_UPDATE=1 to
// write the expectations anew instead of comparing, and review the difference.
// With CRAWLWAY_REPLAY_SHOTS=DIR the screen is also saved as DIR/CASE-FRAME.bmp at
// every level end and every 500th frame, to look at a replay as a player would.
#include "GameHarness.h"
#include "Seams.h"
#include "run/Link.h"
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

namespace fs = std::filesystem;

namespace
{

struct Input {
    long frame;
    Uint32 type; // full width: SDL event numbers need not fit a byte
    int button;
};

struct ReplayCase {
    unsigned seed = 1;
    std::vector<Input> inputs;
    long stopLevels = 0;
    long stopFrames = 200000;
};

ReplayCase ReadCase(const fs::path& path)
{
    ReplayCase replay;
    std::ifstream in(path);
    std::string line;
    int lineNumber = 0;
    while (std::getline(in, line)) {
        ++lineNumber;
        line = line.substr(0, line.find('#'));
        std::istringstream words(line);
        std::string word;
        if (!(words >> word))
            continue;
        bool ok = true;
        if (word == "seed") {
            ok = bool(words >> replay.seed);
        } else if (word == "press" || word == "release") {
            Input input{0, word == "press" ? SDL_JOYBUTTONDOWN : SDL_JOYBUTTONUP, 0};
            ok = bool(words >> input.frame >> input.button);
            replay.inputs.push_back(input);
        } else if (word == "stop") {
            std::string what;
            long count = 0;
            ok = bool(words >> what >> count) && (what == "levels" || what == "frames");
            (what == "levels" ? replay.stopLevels : replay.stopFrames) = count;
        } else {
            ok = false;
        }
        EXPECT_TRUE(ok) << path << ":" << lineNumber << ": " << line;
    }
    std::stable_sort(replay.inputs.begin(), replay.inputs.end(),
                     [](const Input& a, const Input& b) { return a.frame < b.frame; });
    return replay;
}

std::string Describe(const CGame& game)
{
    char text[200];
    snprintf(text, sizeof text, "level %u score %u bonus %u needed %u grid %08x beetle %d,%d %s",
             game.m_levelNumber, game.m_score, game.m_bonus, game.m_scoreNeeded,
             harness::GridDigest(*game.m_level), game.m_beetle->m_x, game.m_beetle->m_y,
             harness::HeadingName(game.m_beetle->m_column).c_str());
    return text;
}

// State shared with the plain-function seam for level ends.
struct Replaying {
    CGame* game = nullptr;
    std::string shots; // file name prefix for screenshots, empty for none
    long frame = 0;
    long levelEnds = 0;
    uint32_t pendingBonus = 0;
    std::string summary;
    std::vector<CRun>* runs = nullptr; // where each run the game recorded goes
} replaying;

void SaveScreen()
{
    if (replaying.shots.empty())
        return;
    const std::string name = replaying.shots + std::to_string(replaying.frame) + ".bmp";
    EXPECT_EQ(SDL_SaveBMP(replaying.game->m_screen, name.c_str()), 0) << name;
}

void LevelEnded(Uint32)
{
    SaveScreen(); // the last frame drawn stays on the screen during the delay
    const CGame& game = *replaying.game;
    const bool won = !seams::played.empty() && seams::played.back() == game.m_sndNewLevel;
    // The pending bonus is already in the score here; the one seen before the last
    // frame is shown beside it.
    char text[80];
    snprintf(text, sizeof text, "frame %ld %s with bonus %u: ", replaying.frame,
             won ? "won" : "lost", replaying.pendingBonus);
    replaying.summary += text + Describe(game) + "\n";
    ++replaying.levelEnds;
    // A lost game's run has ended before its wait.
    if (replaying.runs && !won && game.m_run && !game.m_recording)
        replaying.runs->push_back(*game.m_run);
}

// Plays a case and returns its summary. With `frames`, also logs every frame: the
// tick it is made at, the idle passes since the frame before, and the state it
// starts from.
// With `recorded`, the runs the game recorded, one a game, are copied there.
// With `watch`, the game plays that run instead, from where it started, with
// no presses of the case's.
std::string Play(const ReplayCase& replay, const std::string& shots,
                 std::vector<std::string>* frames = nullptr, std::vector<CRun>* recorded = nullptr,
                 const CRun* watch = nullptr)
{
    seams::StartClock(1000, 4); // a frame every fifth idle pass, unless fast-forward is on
    CGame game;
    if (!game.Init()) {
        ADD_FAILURE() << "start-up failed; run the tests in data/";
        return "";
    }
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
    }
    srand(replay.seed);
    game.m_seed = replay.seed;
    CountRandomDrawsFromZero();
    game.m_fieldDraws = 0;
    game.m_level->Generate(1);
    game.m_beetle->Reset(game.m_level->m_startCol, game.m_level->m_startRow);
    if (watch) {
        game.StartFrom(*watch);
        game.m_watching = watch;
    }

    replaying = Replaying();
    replaying.game = &game;
    replaying.shots = shots;
    replaying.summary = "start: " + Describe(game) + "\n";
    replaying.runs = recorded;
    seams::onDelay = LevelEnded;
    size_t next = 0;
    bool quitting = false;
    long idlePasses = seams::idlePasses;
    harness::RunLoop(
        game,
        [&](Uint32 now) {
            if (!(now > game.m_nextFrame || game.m_fast))
                return;
            if (frames) {
                char text[120];
                snprintf(text, sizeof text, "tick %u idle %ld cursor %d,%d%s%s%s: ", now,
                         seams::idlePasses - idlePasses, game.m_cursor->m_col, game.m_cursor->m_row,
                         game.m_menu->m_active ? " menu" : "", game.m_paused ? " paused" : "",
                         game.m_fast ? " fast" : "");
                frames->push_back(text + Describe(game));
                idlePasses = seams::idlePasses;
            }
            if (replaying.frame % 500 == 0)
                SaveScreen();
            ++replaying.frame;
            replaying.pendingBonus = game.m_bonus;
            for (; !watch && next < replay.inputs.size() &&
                   replay.inputs[next].frame <= replaying.frame;
                 ++next)
                EXPECT_TRUE(harness::PushButton(replay.inputs[next].type,
                                                Uint8(replay.inputs[next].button)));
            const bool done =
                (!watch && replay.stopLevels && replaying.levelEnds >= replay.stopLevels) ||
                replaying.frame >= replay.stopFrames;
            if (done && !quitting) {
                quitting = true;
                EXPECT_TRUE(harness::PushQuit());
            }
        },
        6 * replay.stopFrames + 1000);
    seams::onDelay = nullptr;
    // A game quit in the middle: its run ended with the loop.
    if (recorded && game.m_run && !game.m_menu->m_active)
        recorded->push_back(*game.m_run);
    replaying.runs = nullptr;
    char text[80];
    snprintf(text, sizeof text, "end frame %ld%s%s: ", replaying.frame,
             game.m_menu->m_active ? " menu" : "", game.m_paused ? " paused" : "");
    replaying.summary += text + Describe(game) + "\n";
    return replaying.summary;
}

// The cases in tests/replay/, in the order of their names.
std::vector<fs::path> Cases()
{
    const fs::path dir = fs::path(CRAWLWAY_SOURCE_DIR) / "tests" / "replay";
    std::vector<fs::path> cases;
    for (const auto& entry : fs::directory_iterator(dir))
        if (entry.path().extension() == ".case")
            cases.push_back(entry.path());
    std::sort(cases.begin(), cases.end());
    return cases;
}

} // namespace

TEST(Replay, RecordedGamesPlayAsBefore)
{
    const std::vector<fs::path> cases = Cases();
    ASSERT_FALSE(cases.empty()) << "no cases in tests/replay";

    const char* update = getenv("CRAWLWAY_REPLAY_UPDATE");
    const bool updating = update && std::string(update) == "1";
    const char* shots = getenv("CRAWLWAY_REPLAY_SHOTS");
    for (const fs::path& path : cases) {
        SCOPED_TRACE(path.filename().string());
        seams::Reset();
        const std::string prefix =
            shots ? (fs::path(shots) / path.stem()).string() + "-" : std::string();
        const std::string summary = Play(ReadCase(path), prefix);
        fs::path expected = path;
        expected.replace_extension(".expected");
        if (updating) {
            std::ofstream(expected) << summary;
            continue;
        }
        std::ifstream in(expected);
        ASSERT_TRUE(in) << "no " << expected.filename()
                        << "; write it with CRAWLWAY_REPLAY_UPDATE=1";
        std::stringstream text;
        text << in.rdbuf();
        EXPECT_EQ(summary, text.str());
    }
}

// On an idle pass of the main loop the desktop sleeps until the next frame is due, for
// at most a frame's step (here the seam cuts each sleep to a millisecond, as the clock is
// virtual). With the same presses and the same clock, that must change nothing but the
// processor time: frames come at the same ticks, after the same idle passes, from the
// same states.
TEST(Replay, TheIdleNapChangesNoFrame)
{
    // Start, move, turn, pause and resume during the crawl-in, fast-forward, and quit
    // by the combination.
    ReplayCase replay;
    replay.seed = 7;
    const struct {
        long frame;
        int button;
    } presses[] = {{1, ButtonStart}, {40, ButtonLeft},   {60, ButtonB},     {100, ButtonStart},
                   {160, ButtonUp},  {220, ButtonStart}, {300, ButtonA},    {400, ButtonX},
                   {700, ButtonL},   {700, ButtonR},     {701, ButtonStart}};
    for (const auto& press : presses) {
        replay.inputs.push_back({press.frame, SDL_JOYBUTTONDOWN, press.button});
        if (press.button != ButtonL && press.button != ButtonR)
            replay.inputs.push_back({press.frame, SDL_JOYBUTTONUP, press.button});
    }

    std::vector<std::string> runs[2];
    std::string summaries[2];
    for (bool naps : {false, true}) {
        SCOPED_TRACE(naps ? "with the nap" : "without");
        seams::Reset();
        seams::idleNaps = naps;
        summaries[naps] = Play(replay, "", &runs[naps]);
        EXPECT_GT(seams::idlePasses, 500);
    }
    EXPECT_EQ(summaries[0], summaries[1]);
    ASSERT_EQ(runs[0].size(), runs[1].size());
    for (size_t i = 0; i < runs[0].size(); ++i)
        ASSERT_EQ(runs[0][i], runs[1][i]) << "frame " << i + 1;

    // The script reached what it was written for: a pause, fast-forward without idle
    // passes, and the quit before any level end.
    const std::vector<std::string>& frames = runs[1];
    auto count = [&](const char* part) {
        return std::count_if(frames.begin(), frames.end(), [&](const std::string& frame) {
            return frame.find(part) != std::string::npos;
        });
    };
    EXPECT_GT(count(" paused"), 30);
    EXPECT_GT(count("idle 0 cursor"), 50) << "fast-forward frames follow each other";
    EXPECT_GT(count("idle 4 cursor"), 150) << "other frames come every fifth pass";
    EXPECT_EQ(summaries[1].find(" won "), std::string::npos);
    EXPECT_EQ(summaries[1].find(" lost "), std::string::npos);
}

namespace
{

// The level ends of a summary, each as the frames since the one before and
// the state it left; frame numbers themselves count from the loop's start,
// which a watched run, begun without the menu, does not share.
std::vector<std::string> LevelEnds(const std::string& summary)
{
    std::vector<std::string> ends;
    std::istringstream lines(summary);
    long previous = -1;
    for (std::string line; std::getline(lines, line);) {
        long frame = 0;
        char rest[200] = "";
        if (sscanf(line.c_str(), "frame %ld %199[^\n]", &frame, rest) != 2)
            continue;
        ends.push_back((previous < 0 ? std::string("first") : std::to_string(frame - previous)) +
                       " " + rest);
        previous = frame;
    }
    return ends;
}

} // namespace

// Every recorded case, as the game recorded it while it was played: its link
// decodes to the same run, which verifies without drawing, and watched it
// plays to the same level ends. A run whose claim is changed does not verify,
// and is told where it parts.
TEST(Replay, EveryCaseRoundTripsThroughItsLink)
{
    const std::vector<fs::path> cases = Cases();
    ASSERT_FALSE(cases.empty());
    for (const fs::path& path : cases) {
        SCOPED_TRACE(path.filename().string());
        const ReplayCase replay = ReadCase(path);
        seams::Reset();
        std::vector<CRun> runs;
        const std::vector<std::string> played = LevelEnds(Play(replay, "", nullptr, &runs));
        ASSERT_FALSE(runs.empty()) << "no run was recorded";
        size_t endsSeen = 0;
        for (size_t game = 0; game < runs.size(); ++game) {
            SCOPED_TRACE(testing::Message() << "game " << game + 1);
            const CRun& recorded = runs[game];
            const std::string link = "https://example.org/crawlway/#run=" + recorded.Encode();
            CRun decoded;
            std::string error;
            ASSERT_TRUE(ReadRunLink(link, decoded, error)) << error;
            EXPECT_EQ(decoded.Encode(), recorded.Encode());
            EXPECT_EQ(decoded.m_events.size(), recorded.m_events.size());
            EXPECT_EQ(decoded.m_levelEnds, recorded.m_levelEnds);
            EXPECT_TRUE(decoded.m_claim == recorded.m_claim);
            EXPECT_EQ(decoded.m_draws > 0, game > 0) << "a later game starts further on";
            // The fuzz target's seeds are these links: CRAWLWAY_RUN_SEEDS=fuzz/corpus/run.
            if (const char* seeds = getenv("CRAWLWAY_RUN_SEEDS"))
                std::ofstream(fs::path(seeds) /
                              (path.stem().string() + "-" + std::to_string(game + 1) + ".txt"))
                    << link;
            if (path.stem() == "seven-levels-then-lost") {
                RecordProperty("seven_level_link_characters", int(link.size()));
                EXPECT_LE(link.size(), 1500u) << link;
                EXPECT_EQ(decoded.m_claim.levelsWon, 7u);
                EXPECT_EQ(decoded.m_claim.score, 1279u);
            }

            // Verified without drawing, on a game started anew.
            seams::Reset();
            {
                CGame verifier;
                ASSERT_TRUE(verifier.Init());
                seams::played.clear();
                const RunVerdict verdict = verifier.VerifyRun(decoded);
                EXPECT_TRUE(verdict.verified) << verdict.sentence;
                char expected[80];
                snprintf(expected, sizeof expected, "Verified: level %u, score %u",
                         decoded.m_claim.levelsWon + 1, decoded.m_claim.score);
                EXPECT_EQ(verdict.sentence, expected);
                EXPECT_EQ(verdict.level, decoded.m_claim.levelsWon + 1);
                EXPECT_EQ(verdict.score, decoded.m_claim.score);
                EXPECT_EQ(verdict.partsIn, 0u);
                EXPECT_TRUE(seams::delays.empty()) << "verifying waited";
                EXPECT_TRUE(seams::played.empty()) << "verifying made a sound";

                // Reduced to the game it plays, as the board hashes it: the
                // same result, with no pause; and a reduced run reduces to
                // itself.
                const RunVerdict reduction = verifier.ReduceRun(decoded);
                ASSERT_TRUE(reduction.verified) << reduction.sentence;
                CRun reduced;
                ASSERT_TRUE(reduced.Decode(reduction.reduced, error)) << error;
                EXPECT_EQ(reduced.m_claim.score, decoded.m_claim.score);
                EXPECT_EQ(reduced.m_claim.levelsWon, decoded.m_claim.levelsWon);
                EXPECT_EQ(reduced.m_claim.fieldHash, decoded.m_claim.fieldHash);
                EXPECT_EQ(reduced.m_held, 0u);
                for (const RunEvent& event : reduced.m_events)
                    EXPECT_NE(event.kind, RunPause);
                EXPECT_EQ(reduction.ends.size(), reduced.m_levelEnds.size());
                EXPECT_EQ(verifier.ReduceRun(reduced).reduced, reduction.reduced);
                EXPECT_TRUE(verifier.VerifyRun(reduced).verified);

                // Forged: a higher score, which parts in the game's last level
                // (never one beyond it, lost or quit), and a level end moved.
                const std::string parts = "This run does not replay to the result it claims: it "
                                          "parts from it in level ";
                CRun forged = decoded;
                ++forged.m_claim.score;
                RunVerdict refused = verifier.VerifyRun(forged);
                EXPECT_EQ(refused.sentence, parts + std::to_string(decoded.m_claim.levelsWon + 1));
                EXPECT_EQ(refused.partsIn, decoded.m_claim.levelsWon + 1);
                EXPECT_FALSE(refused.verified);
                if (decoded.m_levelEnds.size() >= 3) {
                    forged = decoded;
                    forged.m_levelEnds[2] += 1;
                    refused = verifier.VerifyRun(forged);
                    EXPECT_EQ(refused.sentence, parts + "3");
                    EXPECT_FALSE(refused.verified);
                }
            }

            // Watched through the real main loop: the game's level ends.
            seams::Reset();
            const std::vector<std::string> watched =
                LevelEnds(Play(replay, "", nullptr, nullptr, &decoded));
            ASSERT_LE(endsSeen + watched.size(), played.size());
            std::vector<std::string> own(played.begin() + long(endsSeen),
                                         played.begin() + long(endsSeen + watched.size()));
            // The first end of a later game follows the previous game's last.
            if (!own.empty())
                own[0] = "first" + own[0].substr(own[0].find(' '));
            EXPECT_EQ(watched, own);
            EXPECT_EQ(watched.size(), decoded.m_levelEnds.size());
            endsSeen += watched.size();
        }
        EXPECT_EQ(endsSeen, played.size()) << "every level end belongs to a recorded game";
    }
}
