// A run's link is outside input: whatever it holds, decoding it ends in a run
// or in one sentence that says what is wrong, within bounded time and memory.
// And a game played from the menu is recorded from its start: what it
// started from, its presses, and, where asked, the run written to a file.
#include "GameHarness.h"
#include "Seams.h"
#include "platform/Platform.h"
#include "run/Link.h"
#include <cstdio>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <sstream>
#include <string>
#include <unistd.h>

namespace
{

const char Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

// The link text of raw bytes, for runs no game would record.
std::string Text(const std::string& bytes)
{
    std::string text;
    uint32_t bits = 0;
    int count = 0;
    for (const char byte : bytes) {
        bits = bits << 8 | uint8_t(byte);
        count += 8;
        while (count >= 6) {
            count -= 6;
            text += Alphabet[bits >> count & 63];
        }
    }
    if (count > 0)
        text += Alphabet[bits << (6 - count) & 63];
    return text;
}

std::string Number(uint64_t value)
{
    std::string bytes;
    for (; value >= 0x80; value >>= 7)
        bytes += char(0x80 | (value & 0x7f));
    return bytes + char(value);
}

// A run's bytes: format 1, rules 1, seed 9, no draws, cursor (4, 3), nothing
// held, then `items` (a count and the items), no level ends, and the claim.
std::string Bytes(const std::string& items, uint64_t frames = 100, uint64_t won = 0,
                  uint64_t rules = 1, char format = 1)
{
    return std::string(1, format) + Number(rules) + Number(9) + Number(0) + char(4 * 6 + 3) +
           Number(0) + items + Number(0) + Number(frames) + Number(won) + Number(0) +
           std::string(4, '\0');
}

// One item: frames since the one before, and button * 5 + kind (0 press,
// 1 release, 2 held, 3 pause, 4 press and release).
std::string Item(uint64_t delta, int code)
{
    return Number(delta) + char(code);
}

} // namespace

TEST(Run, EncodesAndDecodesEveryKindOfEvent)
{
    CRun run;
    run.m_seed = 4000000000u;
    run.m_draws = 1234;
    run.m_cursorCol = 7;
    run.m_cursorRow = 5;
    run.m_held = 1u << ButtonStart | 1u << ButtonY;
    run.m_events = {{0, ButtonStart, RunRelease}, {3, ButtonB, RunPress},  {3, ButtonB, RunRelease},
                    {3, ButtonA, RunPress},       {200, ButtonA, RunHold}, {201, 0, RunPause},
                    {70000, ButtonA, RunRelease}};
    run.m_levelEnds = {150, 9000, 70001};
    run.m_claim = {70002, 2, 54321, 0xdeadbeef};
    const std::string text = run.Encode();
    EXPECT_EQ(text.find_first_not_of(Alphabet), std::string::npos) << text;
    CRun back;
    std::string error;
    ASSERT_TRUE(back.Decode(text, error)) << error;
    EXPECT_EQ(back.m_seed, run.m_seed);
    EXPECT_EQ(back.m_draws, run.m_draws);
    EXPECT_EQ(back.m_cursorCol, 7);
    EXPECT_EQ(back.m_cursorRow, 5);
    EXPECT_EQ(back.m_held, run.m_held);
    ASSERT_EQ(back.m_events.size(), run.m_events.size());
    for (size_t i = 0; i < run.m_events.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(back.m_events[i].frame, run.m_events[i].frame);
        EXPECT_EQ(back.m_events[i].button, run.m_events[i].button);
        EXPECT_EQ(back.m_events[i].kind, run.m_events[i].kind);
    }
    EXPECT_EQ(back.m_levelEnds, run.m_levelEnds);
    EXPECT_TRUE(back.m_claim == run.m_claim);
    // A whole link, or the fragment alone.
    ASSERT_TRUE(ReadRunLink("https://example.org/play/?x=1#run=" + text, back, error)) << error;
    EXPECT_EQ(back.Encode(), text);
}

TEST(Run, ADamagedOrForgedLinkIsToldInOneSentence)
{
    const std::string good = Text(Bytes(Number(1) + Item(5, ButtonB * 5 + 4)));
    const struct {
        const char* what;
        std::string text;
        std::string says;
    } cases[] = {
        {"empty", "", "The text holds no run."},
        {"a link without a run", "https://example.org/#run=", "The text holds no run."},
        {"not base64", "#run=AAAA$$$", "Character 10, '$', cannot be part of a run."},
        {"cut short", good.substr(0, good.size() - 4), "The run is cut short."},
        {"one byte", "AQ", "The run is cut short."},
        {"bytes after its end", Text(Bytes(Number(0)) + "xyz"),
         "The run is damaged: it goes on after its end, at character " +
             std::to_string(Text(Bytes(Number(0))).size() + 1) + "."},
        {"another format", Text(Bytes(Number(0), 100, 0, 1, 2)),
         "The run is in format 2; this game reads format 1."},
        {"another version of the rules", Text(Bytes(Number(0), 100, 0, 7)),
         "The run was played by another version of the rules (7); this game plays version 1."},
        {"button 20", Text(Bytes(Number(1) + Item(5, 20 * 5))),
         "The run presses button 20; the handheld's buttons are numbered 0 to 19."},
        {"button 51", Text(Bytes(Number(1) + Item(5, 255))),
         "The run presses button 51; the handheld's buttons are numbered 0 to 19."},
        {"millions of events", Text(Bytes(Number(5000000))),
         "The run holds 5,000,000 presses and releases, more than the 100,000 a run may have."},
        {"a billion frames claimed", Text(Bytes(Number(0), 1000000000)),
         "The run claims 1,000,000,000 frames, more than the 1,000,000 a run may have."},
        {"a press beyond the frame limit", Text(Bytes(Number(1) + Item(2000000, 4))),
         "The run has a press at frame 2,000,000, beyond the 1,000,000 frames a run may have."},
        {"a press after its end", Text(Bytes(Number(1) + Item(500, 4), 100)),
         "The run is damaged: what it claims does not fit what it holds."},
        {"levels won without level ends", Text(Bytes(Number(0), 100, 3)),
         "The run is damaged: what it claims does not fit what it holds."},
        {"a number that never ends", Text(std::string(1, 1) + std::string(40, '\xff')),
         "The run was played by another version of the rules (18446744073709551615); this game "
         "plays version 1."},
        {"longer than any run", std::string(RunTextLimit + 1, 'A'),
         "The run is longer than the 200,000 characters a run may have."},
        {"one character more than its bytes", good + "A",
         "The run is damaged: it goes on after its end, at character " +
             std::to_string(good.size() + 1) + "."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CRun run;
        run.m_events.push_back({1, 1, RunPress});
        std::string error;
        EXPECT_FALSE(ReadRunLink(c.text, run, error));
        EXPECT_EQ(error, c.says);
        EXPECT_TRUE(run.m_events.empty()) << "a refused run is left empty";
    }
    CRun run;
    std::string error;
    EXPECT_TRUE(run.Decode(good, error)) << error;
}

namespace
{

class RecordingTest : public GameHarness
{
};

} // namespace

// From the menu: Start Game, a tap-like turn, a held Left, a pause by the
// window, then the quit combination. The run starts from the field, cursor
// and held Start of that moment, keeps every press in its frame, and is
// written to the file asked for when the game ends.
TEST_F(RecordingTest, AGameFromTheMenuIsRecordedAndWritten)
{
    char path[] = "/tmp/crawlway-run-XXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    close(fd);
    m_game->m_recordPath = path;
    m_game->m_cursor->m_col = 2;
    m_game->m_cursor->m_row = 5;
    const uint32_t start = harness::GridDigest(*m_game->m_level);
    using harness::PushButton;
    seams::StartClock(1000, 4); // a frame every fifth pass of the loop
    long frame = 0;
    harness::RunLoop(
        *m_game,
        [&](Uint32 now) {
            if (!(now > m_game->m_nextFrame))
                return;
            switch (++frame) {
            case 2:
                PushButton(SDL_JOYBUTTONDOWN, ButtonStart); // in the menu: Start Game
                break;
            case 5:
                PushButton(SDL_JOYBUTTONUP, ButtonStart);
                PushButton(SDL_JOYBUTTONDOWN, ButtonB);
                PushButton(SDL_JOYBUTTONUP, ButtonB);
                break;
            case 9:
                PushButton(SDL_JOYBUTTONDOWN, ButtonLeft);
                break;
            case 12: {
                SDL_Event pause = {};
                pause.type = EventPause;
                SDL_PushEvent(&pause);
                break;
            }
            case 20:
                PushButton(SDL_JOYBUTTONDOWN, ButtonL);
                PushButton(SDL_JOYBUTTONDOWN, ButtonR);
                PushButton(SDL_JOYBUTTONDOWN, ButtonStart);
                break;
            }
        },
        100000);
    ASSERT_NE(m_game->m_run, nullptr);
    const CRun& run = *m_game->m_run;
    const uint32_t end = harness::GridDigest(*m_game->m_level);
    EXPECT_NE(end, start) << "B turned the tile under the cursor";
    EXPECT_EQ(run.m_seed, m_game->m_seed);
    EXPECT_EQ(run.m_cursorCol, 2);
    EXPECT_EQ(run.m_cursorRow, 5);
    EXPECT_EQ(run.m_held, 1u << ButtonStart);
    // Frames count from the first after Start Game; each press comes before
    // the frame it was handled before, the quit combination last.
    const std::vector<std::pair<int, int>> expected = {
        {ButtonStart, RunRelease}, {ButtonB, RunPress},    {ButtonB, RunRelease},
        {ButtonLeft, RunPress},    {0, RunPause},          {ButtonL, RunPress},
        {ButtonR, RunPress},       {ButtonStart, RunPress}};
    ASSERT_EQ(run.m_events.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(run.m_events[i].button, expected[i].first);
        EXPECT_EQ(run.m_events[i].kind, expected[i].second);
    }
    EXPECT_EQ(run.m_events[0].frame, run.m_events[2].frame);
    EXPECT_LT(run.m_events[2].frame, run.m_events[3].frame);
    EXPECT_LT(run.m_events[4].frame, run.m_events[5].frame);
    EXPECT_EQ(run.m_claim.frames, run.m_events.back().frame) << "ends before its next frame";
    EXPECT_EQ(run.m_claim.levelsWon, 0u);

    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    unlink(path);
    EXPECT_EQ(line, run.Encode());

    // It replays to the same end from the field it started on.
    CRun decoded;
    std::string error;
    ASSERT_TRUE(decoded.Decode(line, error)) << error;
    const RunVerdict verdict = m_game->VerifyRun(decoded);
    EXPECT_EQ(verdict.sentence, "Verified: level 1, score 0");
    EXPECT_TRUE(verdict.verified);
    EXPECT_EQ(harness::GridDigest(*m_game->m_level), end);
}

namespace
{

// The game's state as the rules see it.
std::string State(const CGame& game)
{
    char text[160];
    snprintf(text, sizeof text, "frame %u level %u score %u bonus %u grid %08x beetle %d,%d",
             game.m_runFrame, game.m_levelNumber, game.m_score, game.m_bonus,
             harness::GridDigest(*game.m_level), game.m_beetle->m_x, game.m_beetle->m_y);
    return text;
}

class WatchingTest : public GameHarness
{
  protected:
    void SetUp() override
    {
        GameHarness::SetUp();
        std::ifstream in(std::string(CRAWLWAY_SOURCE_DIR) +
                         "/fuzz/corpus/run/seven-levels-then-lost-1.txt");
        std::stringstream link;
        link << in.rdbuf();
        std::string error;
        ASSERT_TRUE(ReadRunLink(link.str(), m_run, error)) << error;
        ASSERT_EQ(m_run.m_levelEnds.size(), 8u);
    }

    // Watches the run through the real main loop at `speed`, with `perPass`
    // on each pass; the state at each level end.
    std::vector<std::string> Watch(uint32_t speed, const std::function<void()>& perPass = {})
    {
        m_game->StartFrom(m_run);
        m_game->m_watching = &m_run;
        m_game->m_watchSpeed = speed;
        static std::vector<std::string>* ends;
        static CGame* game;
        std::vector<std::string> seen;
        ends = &seen;
        game = m_game;
        seams::onDelay = [](Uint32) { ends->push_back(State(*game)); };
        seams::StartClock(1000, 4);
        harness::RunLoop(
            *m_game,
            [&](Uint32) {
                if (perPass)
                    perPass();
            },
            2000000);
        seams::onDelay = nullptr;
        return seen;
    }

    CRun m_run;
};

} // namespace

// The viewer's speeds and jumps replay the same frames: x16 reaches the same
// level ends as x1, with the level end's wait cut as much; Down twice from
// the start lands on level 3's first frame as x1 reached it.
TEST_F(WatchingTest, SpeedsAndJumpsLandWhereWatchingAtOneDoes)
{
    const uint32_t level3 = m_run.m_levelEnds[1] + 1;
    std::string atLevel3;
    const std::vector<std::string> once = Watch(1, [&] {
        if (m_game->m_runFrame == level3 && atLevel3.empty())
            atLevel3 = State(*m_game);
    });
    ASSERT_EQ(once.size(), 8u);
    EXPECT_NE(once.back().find(" level 8 score 1279 "), std::string::npos)
        << "lost in level 8: " << once.back();
    ASSERT_FALSE(atLevel3.empty());
    EXPECT_NE(atLevel3.find(" level 3 score 261 "), std::string::npos) << atLevel3;

    seams::Reset();
    EXPECT_EQ(Watch(16), once);
    EXPECT_EQ(seams::delays, std::vector<Uint32>(8, 3000 / 16));

    // Down twice, pressed before the first frame: level 3's start, from where
    // the run goes on to the same ends.
    seams::Reset();
    std::string jumped;
    harness::PushButton(SDL_JOYBUTTONDOWN, ButtonDown);
    harness::PushButton(SDL_JOYBUTTONDOWN, ButtonDown);
    size_t endsSeen = 0;
    std::vector<std::string> rest = Watch(1, [&] {
        if (jumped.empty() && m_game->m_runFrame >= level3)
            jumped = State(*m_game);
        // Level 3's end is enough; the rest was compared at x16.
        if (seams::delays.size() > endsSeen && ++endsSeen == 1)
            harness::PushQuit();
    });
    EXPECT_EQ(jumped, atLevel3);
    ASSERT_FALSE(rest.empty());
    EXPECT_EQ(rest[0], once[2]) << "level 3 ends alike";
}

// The viewer can always be left, and "to the end" ends the run even while it
// is paused, as its last frame played at x1 would.
TEST_F(WatchingTest, TheQuitCombinationLeavesAndToTheEndEndsWhilePaused)
{
    // R and L held, then Start: the viewer is left in level 1, though Start
    // alone would only pause.
    bool pressed = false;
    Watch(1, [&] {
        if (!pressed && m_game->m_runFrame >= 30) {
            pressed = true;
            for (const int button : {ButtonR, ButtonL, ButtonStart})
                harness::PushButton(SDL_JOYBUTTONDOWN, uint8_t(button));
            for (const int button : {ButtonR, ButtonL, ButtonStart})
                harness::PushButton(SDL_JOYBUTTONUP, uint8_t(button));
        }
    });
    EXPECT_TRUE(pressed);
    EXPECT_FALSE(m_game->m_running);
    EXPECT_LT(m_game->m_runFrame, m_run.m_levelEnds[0]) << "left in level 1";

    // Paused, then X: the run's last frame is played and watching ends.
    seams::Reset();
    bool paused = false, sent = false;
    uint32_t stillAt = 0;
    Watch(1, [&] {
        if (!paused && m_game->m_runFrame >= 30) {
            paused = true;
            harness::PushButton(SDL_JOYBUTTONDOWN, ButtonStart);
            harness::PushButton(SDL_JOYBUTTONUP, ButtonStart);
        } else if (paused && !sent && m_game->m_watchStill) {
            // Still: no frame of the run is played while paused.
            if (stillAt == 0)
                stillAt = m_game->m_runFrame;
            else if (stillAt == m_game->m_runFrame) {
                sent = true;
                harness::PushButton(SDL_JOYBUTTONDOWN, ButtonX);
            }
        }
    });
    EXPECT_TRUE(sent);
    EXPECT_FALSE(m_game->m_running);
    EXPECT_FALSE(m_game->m_watchStill);
    EXPECT_EQ(m_game->m_runFrame, m_run.m_claim.frames) << "the run played to its end";
}

namespace
{

// FNV-1a over the screen's pixels, row by row.
uint32_t ScreenHash(SDL_Surface* screen)
{
    uint32_t hash = 2166136261u;
    SDL_LockSurface(screen);
    for (int y = 0; y < screen->h; ++y) {
        const Uint8* row = static_cast<const Uint8*>(screen->pixels) + y * screen->pitch;
        for (int x = 0; x < screen->w * screen->format->BytesPerPixel; ++x)
            hash = (hash ^ row[x]) * 16777619u;
    }
    SDL_UnlockSurface(screen);
    return hash;
}

CGame* flipGame = nullptr;
std::map<uint32_t, uint32_t>* shownAt = nullptr; // the picture shown at each frame at x1
std::vector<uint32_t>* strangers = nullptr;      // frames shown otherwise than at x1

} // namespace

// Not the state alone but the very picture: the cursor where the run starts
// it, and the cursor's and the beetle's animations at the run's frame, not at
// the count of frames drawn, which x16 and a jump make fewer.
TEST_F(WatchingTest, EveryPictureAtX16AndAfterAJumpIsTheOneX1Shows)
{
    const uint32_t level3 = m_run.m_levelEnds[1] + 1;
    std::map<uint32_t, uint32_t> once;
    std::vector<uint32_t> odd;
    flipGame = m_game;
    shownAt = &once;
    strangers = &odd;
    // Up to level 3's end at x1.
    seams::onFlip = [](SDL_Surface* screen) {
        (*shownAt)[flipGame->m_runFrame] = ScreenHash(screen);
    };
    size_t endsSeen = 0;
    Watch(1, [&] {
        if (seams::delays.size() > endsSeen && ++endsSeen == 3)
            harness::PushQuit();
    });
    ASSERT_GT(once.size(), size_t(level3));

    seams::Reset();
    seams::onFlip = [](SDL_Surface* screen) {
        const auto found = shownAt->find(flipGame->m_runFrame);
        if (found != shownAt->end() && found->second != ScreenHash(screen))
            strangers->push_back(flipGame->m_runFrame);
    };
    endsSeen = 0;
    const long before = seams::flips;
    Watch(16, [&] {
        if (seams::delays.size() > endsSeen && ++endsSeen == 3)
            harness::PushQuit();
    });
    EXPECT_GT(seams::flips - before, long(level3 / 16));
    EXPECT_TRUE(odd.empty()) << odd.size()
                             << " pictures at x16 differ from x1's, the first at frame " << odd[0];

    // Down twice before the first frame: level 3's first picture as x1 showed it.
    seams::Reset();
    odd.clear();
    uint32_t firstShown = 0;
    static uint32_t* first;
    first = &firstShown;
    seams::onFlip = [](SDL_Surface* screen) {
        if (*first == 0) {
            *first = flipGame->m_runFrame;
            if (shownAt->at(*first) != ScreenHash(screen))
                strangers->push_back(*first);
        }
    };
    harness::PushButton(SDL_JOYBUTTONDOWN, ButtonDown);
    harness::PushButton(SDL_JOYBUTTONDOWN, ButtonDown);
    Watch(1, [&] {
        if (firstShown)
            harness::PushQuit();
    });
    EXPECT_GE(firstShown, level3);
    EXPECT_TRUE(odd.empty()) << "the jump's picture at frame " << firstShown
                             << " differs from x1's";
    seams::onFlip = nullptr;
}

namespace
{

std::string ReadWhole(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream whole;
    whole << in.rdbuf();
    return whole.str();
}

// The run's text of a file of fuzz/corpus/run/.
std::string CorpusRun(const char* name)
{
    const std::string link =
        ReadWhole(std::string(CRAWLWAY_SOURCE_DIR) + "/fuzz/corpus/run/" + name);
    return link.substr(link.find("#run=") + 5,
                       link.find_last_not_of("\r\n") - link.find("#run=") - 4);
}

// A case of tests/links/mangled.txt, its text made as that file says.
struct MangledLink {
    std::string name, where, text, outcome;
};

std::vector<MangledLink> MangledLinks(const std::string& page)
{
    const std::string run = CorpusRun("quit-combination-1.txt");
    const std::string other = CorpusRun("touch-game-1.txt");
    std::vector<MangledLink> cases;
    std::ifstream in(std::string(CRAWLWAY_SOURCE_DIR) + "/tests/links/mangled.txt");
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#')
            continue;
        std::vector<std::string> fields;
        for (size_t at = 0, tab; at <= line.size(); at = tab + 1) {
            tab = line.find('\t', at);
            tab = tab == std::string::npos ? line.size() : tab;
            fields.push_back(line.substr(at, tab - at));
        }
        if (fields.size() != 4) {
            ADD_FAILURE() << "not four fields: " << line;
            continue;
        }
        MangledLink c{fields[0], fields[1], "", fields[3]};
        std::map<std::string, size_t> marks;
        const std::string& pattern = fields[2];
        for (size_t at = 0; at < pattern.size();) {
            if (pattern[at] == '\\' && at + 1 < pattern.size()) {
                const char escaped = pattern[at + 1];
                c.text += escaped == 'n'   ? '\n'
                          : escaped == 'r' ? '\r'
                          : escaped == 't' ? '\t'
                                           : escaped;
                at += 2;
                continue;
            }
            if (pattern[at] != '{') {
                c.text += pattern[at++];
                continue;
            }
            const size_t end = pattern.find('}', at);
            const std::string token = pattern.substr(at + 1, end - at - 1);
            at = end + 1;
            if (token == "page") {
                c.text += page;
            } else if (token == "run" || token == "other") {
                c.text += token == "run" ? run : other;
            } else if (token == "run|lower" || token == "run|upper") {
                for (const char ch : run)
                    c.text += char(token == "run|lower" ? tolower(ch) : toupper(ch));
            } else if (token.rfind("run[", 0) == 0) {
                // [A:B] as Python slices, A and B each possibly empty or negative.
                const size_t colon = token.find(':');
                const std::string a = token.substr(4, colon - 4);
                const std::string b = token.substr(colon + 1, token.size() - colon - 2);
                const long n = long(run.size());
                long from = a.empty() ? 0 : std::stol(a), to = b.empty() ? n : std::stol(b);
                from = from < 0 ? from + n : from;
                to = to < 0 ? to + n : to;
                c.text += run.substr(size_t(from), size_t(to - from));
            } else if (token.rfind("A*", 0) == 0) {
                c.text += std::string(std::stoul(token.substr(2)), 'A');
            } else if (token == "here" || token == "there") {
                size_t characters = 1;
                for (const char ch : c.text)
                    characters += (uint8_t(ch) & 0xc0) != 0x80;
                marks[token] = characters;
            } else {
                ADD_FAILURE() << c.name << ": unknown {" << token << "}";
            }
        }
        for (const auto& mark : marks)
            for (size_t at; (at = c.outcome.find("{" + mark.first + "}")) != std::string::npos;)
                c.outcome.replace(at, mark.first.size() + 2, std::to_string(mark.second));
        cases.push_back(c);
    }
    return cases;
}

class MangledLinksTest : public GameHarness
{
  protected:
    // The verdict on the run read, or the sentence that refused the text.
    std::string Outcome(bool read, CRun& run, const std::string& error)
    {
        return read ? m_game->VerifyRun(run).sentence : error;
    }
};

} // namespace

// Every case of the table, read as a link and from a file, comes to the
// outcome the table gives; a text that is read is read as the very run
// shared, never as another.
TEST_F(MangledLinksTest, EachComesToItsOutcomeFromALinkAndFromAFile)
{
    const std::string shared = CorpusRun("quit-combination-1.txt");
    const std::vector<MangledLink> cases = MangledLinks("https://example.org/crawlway/");
    ASSERT_GE(cases.size(), 20u);
    char path[] = "/tmp/crawlway-link-XXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    close(fd);
    for (const MangledLink& c : cases) {
        SCOPED_TRACE(c.name);
        CRun run;
        std::string error;
        const bool read = ReadRunLink(c.text, run, error);
        const std::string encoded = run.Encode();
        EXPECT_EQ(Outcome(read, run, error), c.outcome);
        if (read && c.outcome.rfind("Verified: ", 0) == 0) {
            EXPECT_EQ(encoded, shared);
        }

        std::ofstream(path, std::ios::binary) << c.text;
        CRun fromFile;
        std::string fileError;
        const bool readFromFile = ReadRunArgument(path, fromFile, fileError);
        EXPECT_EQ(readFromFile, read);
        EXPECT_EQ(fileError, read ? "" : error) << "the file says otherwise than the link";
        if (readFromFile) {
            EXPECT_EQ(fromFile.Encode(), encoded);
        }
    }
    unlink(path);
}

// A file is read only so far: one far longer than any link is refused as a
// link that long is, without being read to its end.
TEST(Run, AFileFarLongerThanAnyLinkIsRefusedAsTooLong)
{
    char path[] = "/tmp/crawlway-link-XXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    close(fd);
    {
        std::ofstream out(path, std::ios::binary);
        out << "https://example.org/crawlway/#run=" << CorpusRun("quit-combination-1.txt") << "\n";
        out << std::string(3 * RunLinkLimit, ' ');
    }
    CRun run;
    std::string error;
    EXPECT_FALSE(ReadRunArgument(path, run, error));
    EXPECT_EQ(error, "The run is longer than the 200,000 characters a run may have.");
    EXPECT_FALSE(RunLinkLengthAccepted(RunLinkLimit + 1, error));
    EXPECT_TRUE(RunLinkLengthAccepted(RunLinkLimit, error));
    unlink(path);
}
