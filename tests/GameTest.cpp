// The game's lifecycle (start-up, its failures, shutdown) and the main loop: events,
// frame pacing, modes and the status line.
#include "GameHarness.h"
#include "Seams.h"
#include "gfx/Sprite.h"
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <set>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using harness::PushButton;
using harness::PushQuit;
using harness::RunLoop;

namespace
{

std::string ReadFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

struct ProgramRun {
    int status = -1;
    std::string out, err;
};

// Runs the real game in `dir` on the dummy drivers, with `env` (arguments of env(1):
// assignments, or -u NAME) changing its environment.
ProgramRun RunProgram(const fs::path& dir, const std::string& env = "")
{
    const fs::path out = dir / "stdout.txt", err = dir / "stderr.txt";
    const std::string command = "cd '" + dir.string() +
                                "' && SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy env " + env +
                                " " CRAWLWAY_GAME_EMULATOR "'" CRAWLWAY_GAME_BINARY "' > '" +
                                out.string() + "' 2> '" + err.string() + "' < /dev/null";
    ProgramRun run;
    const int raw = std::system(command.c_str());
    run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    run.out = ReadFile(out);
    run.err = ReadFile(err);
    return run;
}

// What this process writes on standard error while it lives, kept in a file.
class StderrCapture
{
  public:
    explicit StderrCapture(const fs::path& file) : m_file(file)
    {
        fflush(stderr);
        m_saved = dup(2);
        FILE* sink = fopen(file.c_str(), "w");
        dup2(fileno(sink), 2);
        fclose(sink);
    }
    ~StderrCapture()
    {
        Stop();
    }
    std::string Stop()
    {
        if (m_saved >= 0) {
            fflush(stderr);
            dup2(m_saved, 2);
            close(m_saved);
            m_saved = -1;
        }
        return ReadFile(m_file);
    }

  private:
    fs::path m_file;
    int m_saved = -1;
};

// Environment variables set (or, with a null value, removed) for one scope.
class ScopedEnv
{
  public:
    ScopedEnv(const std::vector<std::pair<const char*, const char*>>& changes)
    {
        for (const auto& [name, value] : changes) {
            const char* old = getenv(name);
            m_saved.push_back({name, old ? std::optional<std::string>(old) : std::nullopt});
            if (value)
                setenv(name, value, 1);
            else
                unsetenv(name);
        }
    }
    ~ScopedEnv()
    {
        for (const auto& [name, value] : m_saved) {
            if (value)
                setenv(name.c_str(), value->c_str(), 1);
            else
                unsetenv(name.c_str());
        }
    }

  private:
    std::vector<std::pair<std::string, std::optional<std::string>>> m_saved;
};

// The real binary of the handheld build stops at joystick 0, which the
// game's own process lacks here; HandheldTest checks that step.
#ifdef CRAWLWAY_HANDHELD_BUILD
const bool ProgramGetsPastTheJoystick = false;
#else
const bool ProgramGetsPastTheJoystick = true;
#endif

// A fresh directory holding the game's data files but `left out`; the working
// directory is restored and the directory removed afterwards.
class DataDirTest : public testing::Test
{
  protected:
    void SetUp() override
    {
        m_home = fs::current_path();
        char name[] = "/tmp/crawlway-data-XXXXXX";
        ASSERT_NE(mkdtemp(name), nullptr);
        m_dir = name;
    }
    void TearDown() override
    {
        fs::current_path(m_home);
        std::error_code ignored;
        fs::remove_all(m_dir, ignored);
    }
    void FillWithDataBut(const std::string& leftOut)
    {
        for (const auto& entry : fs::directory_iterator(fs::path(CRAWLWAY_SOURCE_DIR) / "data"))
            if (entry.path().filename() != leftOut)
                fs::copy_file(entry.path(), m_dir / entry.path().filename());
        ASSERT_TRUE(leftOut.empty() || !fs::exists(m_dir / leftOut));
        ASSERT_TRUE(fs::exists(m_dir / "Tiles.bmp") || leftOut == "Tiles.bmp");
    }

    fs::path m_home, m_dir;
};

} // namespace

TEST(GameLifecycle, InitStartsInTheMenuWithLevelOneReady)
{
    seams::StartClock(5000, 3);
    CGame game;
    ASSERT_TRUE(game.Init());

    EXPECT_TRUE(game.m_running);
    // Without joystick 0 start-up goes on all the same: on a desktop the keyboard stands in.
    if (SDL_NumJoysticks() == 0) {
        EXPECT_EQ(game.m_joystick, nullptr);
    }
    EXPECT_EQ(game.m_now, 5000u);
    EXPECT_EQ(game.m_nextFrame, 5016u);
    EXPECT_EQ(game.m_levelNumber, 1u);
    EXPECT_EQ(game.m_score, 0u);
    EXPECT_EQ(game.m_bonus, 0u);
    EXPECT_EQ(game.m_scoreNeeded, 110u);
    EXPECT_FALSE(game.m_fast);
    EXPECT_FALSE(game.m_paused);
    ASSERT_NE(game.m_menu, nullptr);
    EXPECT_TRUE(game.m_menu->m_active);
    EXPECT_EQ(game.m_menu->m_selection, 0);
    for (int i = 0; i < ButtonCount; ++i)
        EXPECT_EQ(game.m_buttons[i], 0) << "button " << i;
    ASSERT_NE(game.m_cursor, nullptr);
    EXPECT_EQ(game.m_cursor->m_col, 4);
    EXPECT_EQ(game.m_cursor->m_row, 3);
    ASSERT_NE(game.m_pause, nullptr);
    EXPECT_EQ(game.m_pause->m_x, 130);
    EXPECT_EQ(game.m_pause->m_y, 105);

    // Level 1 is generated, and the beetle waits at its entry position for its start cell.
    ASSERT_NE(game.m_level, nullptr);
    ASSERT_NE(game.m_beetle, nullptr);
    EXPECT_FALSE(game.m_level->m_exitRequired);
    EXPECT_EQ(game.m_beetle->m_x, 300);
    EXPECT_EQ(game.m_beetle->m_y, 142);
    EXPECT_TRUE(game.m_beetle->m_entering);
    EXPECT_EQ(game.m_beetle->m_column, DirUp);
    EXPECT_EQ(game.m_beetle->m_col, game.m_level->m_startCol);
    EXPECT_EQ(game.m_beetle->m_row, game.m_level->m_startRow);
    EXPECT_EQ(game.m_level->m_cells[game.m_level->m_startCol][game.m_level->m_startRow].kind,
              unsigned(TileOneWay));

    ASSERT_NE(game.m_gauge, nullptr);
    EXPECT_EQ(game.m_gauge->m_count, 0u);
    EXPECT_FALSE(game.m_gauge->m_full);

    ASSERT_NE(game.m_sndNewLevel, nullptr);
    EXPECT_EQ(seams::played, std::vector<Mix_Chunk*>{game.m_sndNewLevel});
}

TEST_F(GameHarness, SecondInitFailsAndChangesNothing)
{
    std::vector<unsigned char> before(sizeof(CGame));
    memcpy(before.data(), static_cast<const void*>(m_game), sizeof(CGame));
    const uint32_t grid = harness::GridDigest(*m_game->m_level);
    const int randCalls = seams::RandCalls();
    const size_t played = seams::played.size();

    EXPECT_FALSE(m_game->Init());

    EXPECT_EQ(memcmp(before.data(), static_cast<const void*>(m_game), sizeof(CGame)), 0)
        << "a field of the game changed";
    EXPECT_EQ(harness::GridDigest(*m_game->m_level), grid);
    EXPECT_EQ(seams::RandCalls(), randCalls);
    EXPECT_EQ(seams::played.size(), played);
    EXPECT_TRUE(m_game->m_running);
    EXPECT_TRUE(m_game->m_menu->m_active);
}

// Start-up stops at the first picture or font that cannot be loaded: the objects
// created before it exist (and are freed by the destructor), none after it does, and
// the program says which file it was.
TEST_F(DataDirTest, MissingPictureOrFontEndsStartUpCleanly)
{
    struct Case {
        const char* file;
        bool menu, pause, cursor, level, beetle, gauge;
    };
    const std::vector<Case> cases = {
        {"arial.ttf", false, false, false, false, false, false},
        {"Pause.bmp", true, true, false, false, false, false},
        {"Cursor.bmp", true, true, true, false, false, false},
        {"Tiles.bmp", true, true, true, false, false, false},
        {"Beetle.bmp", true, true, true, true, true, false},
        {"Gauge.bmp", true, true, true, true, true, true},
        {"Border1.bmp", true, true, true, true, true, true},
        {"Border2.bmp", true, true, true, true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        TearDown();
        SetUp();
        FillWithDataBut(c.file);
        fs::current_path(m_dir);
        seams::played.clear();

        CGame* game = new CGame;
        EXPECT_FALSE(game->Init());
        EXPECT_FALSE(game->m_running);
        EXPECT_EQ(game->m_font != nullptr, std::string(c.file) != "arial.ttf");
        EXPECT_EQ(game->m_menu != nullptr, c.menu);
        EXPECT_EQ(game->m_pause != nullptr, c.pause);
        EXPECT_EQ(game->m_cursor != nullptr, c.cursor);
        EXPECT_EQ(game->m_level != nullptr, c.level);
        EXPECT_EQ(game->m_beetle != nullptr, c.beetle);
        EXPECT_EQ(game->m_gauge != nullptr, c.gauge);
        if (game->m_menu) {
            EXPECT_FALSE(game->m_menu->m_active) << "the menu must not be shown";
        }
        EXPECT_TRUE(seams::played.empty()) << "no sound after a failed start-up";
        delete game;

        // SDL's own reason for a file that is not there.
        SDL_ClearError();
        EXPECT_EQ(SDL_RWFromFile(c.file, "rb"), nullptr);
        const std::string reason = SDL_GetError();
        ASSERT_FALSE(reason.empty());

        if (!ProgramGetsPastTheJoystick)
            continue;
        const ProgramRun run = RunProgram(m_dir);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.out, "Game->Init() failed.\n");
        ASSERT_FALSE(run.err.empty());
        EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << "one line: " << run.err;
        EXPECT_NE(run.err.find(c.file), std::string::npos) << run.err;
        EXPECT_NE(run.err.find(reason), std::string::npos) << run.err;
    }
}

#ifndef CRAWLWAY_HANDHELD_BUILD
// No display and no driver chosen, on either SDL layer: sdl12-compat falls back
// to drawing into memory, classic SDL in a terminal to text art that takes the
// terminal's screen until SDL quits. The real game stops with status 1, its one
// line alone on standard error (no word from the Wayland library's probe), and
// after SDL has given the terminal back, where a player sees it.
TEST_F(DataDirTest, NoDisplayTheLineComesAfterTheSdlLayerLetGo)
{
    // The driver SDL takes by itself here. One that can show the game (a
    // console SDL can draw on) is a display after all.
    char driver[32] = "";
    {
        ScopedEnv env({{"SDL_VIDEODRIVER", nullptr},
                       {"DISPLAY", nullptr},
                       {"WAYLAND_DISPLAY", nullptr},
                       {"XDG_RUNTIME_DIR", nullptr},
                       {"TERM", "xterm"}});
        if (SDL_Init(SDL_INIT_VIDEO) == 0)
            SDL_VideoDriverName(driver, sizeof driver);
        SDL_Quit();
    }
    const std::set<std::string> showNothing = {"offscreen", "dummy", "caca", "aalib"};
    if (!showNothing.count(driver))
        GTEST_SKIP() << "SDL takes its \"" << driver << "\" video driver here";

    FillWithDataBut("");
    // Run in a root's surroundings, where neither a display nor Wayland's
    // runtime directory is set.
    const auto run = [&](const std::string& redirect) {
        const std::string command =
            "cd '" + m_dir.string() +
            "' && env -u SDL_VIDEODRIVER -u DISPLAY -u WAYLAND_DISPLAY -u XDG_RUNTIME_DIR "
            "TERM=xterm SDL_AUDIODRIVER=dummy timeout 60 " CRAWLWAY_GAME_EMULATOR
            "'" CRAWLWAY_GAME_BINARY "' " +
            redirect + " < /dev/null";
        return std::system(command.c_str());
    };
    const std::string start =
        "Crawlway: cannot open a display: none found, and SDL's \"" + std::string(driver) + "\"";

    // Standard error holds the game's line and nothing else.
    const fs::path out = m_dir / "stdout.txt", err = m_dir / "stderr.txt";
    int raw = run("> '" + out.string() + "' 2> '" + err.string() + "'");
    std::string text = ReadFile(err);
    ASSERT_TRUE(WIFEXITED(raw)) << text;
    ASSERT_EQ(WEXITSTATUS(raw), 1) << "on SDL's \"" << driver << "\" video driver: " << text;
    EXPECT_EQ(text.substr(0, start.size()), start) << text;
    EXPECT_EQ(text.find('\n'), text.size() - 1) << "one line: " << text;

    // Both streams in one: after the line only main's own note, on standard
    // output, and nothing of the terminal's.
    const fs::path both = m_dir / "output.txt";
    raw = run("> '" + both.string() + "' 2>&1");
    text = ReadFile(both);
    ASSERT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 1) << text;
    const size_t line = text.find(start);
    ASSERT_NE(line, std::string::npos) << text;
    const size_t end = text.find('\n', line);
    ASSERT_NE(end, std::string::npos) << text;
    EXPECT_EQ(text.substr(end + 1), "Game->Init() failed.\n") << text;
}
#endif

TEST_F(DataDirTest, MissingSoundStaysSilentAndTheGameGoesOn)
{
    const std::vector<std::string> sounds = {"Gameover.wav", "Points.wav", "Rotate.wav",
                                             "Tunnel.wav", "NewLevel.wav"};
    for (size_t missing = 0; missing < sounds.size(); ++missing) {
        SCOPED_TRACE(sounds[missing]);
        TearDown();
        SetUp();
        FillWithDataBut(sounds[missing]);
        fs::current_path(m_dir);

        CGame game;
        ASSERT_TRUE(game.Init());
        Mix_Chunk* const chunks[] = {game.m_sndGameOver, game.m_sndPoints, game.m_sndRotate,
                                     game.m_sndTunnel, game.m_sndNewLevel};
        for (size_t i = 0; i < sounds.size(); ++i)
            EXPECT_EQ(chunks[i] == nullptr, i == missing) << sounds[i];

        // A rotation request still turns the tile under the cursor.
        game.m_menu->m_active = false;
        Cell& cell = game.m_level->m_cells[game.m_cursor->m_col][game.m_cursor->m_row];
        cell = harness::MakeCell(TileCurve, 2);
        game.m_buttons[ButtonB] = 1;
        game.HandleInput();
        EXPECT_EQ(cell.rotation, 3u);
        EXPECT_EQ(seams::played.back(), game.m_sndRotate);
    }
}

// Start-up in surroundings that fail it or take something away.
struct StartUpCase {
    const char* id;
    std::vector<std::pair<const char*, const char*>> env; // a null value removes the variable
    std::string envArgs;                                  // the same as arguments of env(1)
    bool starts;
    std::string line; // the game's one line on standard error
    bool alone;       // and nothing else is written there
};

const StartUpCase StartUpCases[] = {
    {"NoSuchVideoDriver",
     {{"SDL_VIDEODRIVER", "no-such-driver"}},
     "SDL_VIDEODRIVER=no-such-driver",
     false,
     "Crawlway: cannot start SDL (video and joystick): no-such-driver not available",
     false},
    {"XDisplayNotThere",
     {{"SDL_VIDEODRIVER", "x11"}, {"DISPLAY", ":9999"}},
     "SDL_VIDEODRIVER=x11 DISPLAY=:9999",
     false,
     "Crawlway: cannot start SDL (video and joystick): x11 not available",
     false},
    {"NoDisplayAndNoDriverChosen",
     {{"SDL_VIDEODRIVER", nullptr}, {"DISPLAY", nullptr}, {"WAYLAND_DISPLAY", nullptr}},
     "-u SDL_VIDEODRIVER -u DISPLAY -u WAYLAND_DISPLAY",
     false,
     "Crawlway: cannot open a display: none found, and SDL's \"offscreen\" video driver "
     "would show nothing (set DISPLAY, or choose a driver with SDL_VIDEODRIVER)",
     false},
// The desktop plays silently; the handheld, which always has sound, stops
// instead, and its real binary cannot start here without joystick 0.
#ifndef CRAWLWAY_HANDHELD_BUILD
    {"NoSuchAudioDriver",
     {{"SDL_AUDIODRIVER", "no-such-driver"}},
     "SDL_AUDIODRIVER=no-such-driver",
     true,
     "Crawlway: cannot open the audio device, playing without sound: Audio target "
     "'no-such-driver' not available",
     false},
    // The sound library finds no device in an empty configuration, as on a
    // machine without a sound card, and keeps its own account to itself.
    {"NoSoundCard",
     {{"SDL_AUDIODRIVER", "alsa"}, {"ALSA_CONFIG_PATH", "/dev/null"}},
     "SDL_AUDIODRIVER=alsa ALSA_CONFIG_PATH=/dev/null",
     true,
     "Crawlway: cannot open the audio device, playing without sound: ALSA: Couldn't open "
     "audio device: No such file or directory",
     true},
#endif
};

void PrintTo(const StartUpCase& c, std::ostream* out)
{
    *out << c.id;
}

// Each case in a process of its own: after a failed SDL_Init the SDL layer
// reports success for the next one without starting anything.
class StartUpTest : public DataDirTest, public testing::WithParamInterface<StartUpCase>
{
};

// The one line on standard error names the step and the library's reason. A
// failed start leaves no object behind and the program exits with status 1; a
// desktop without a sound device plays in silence, every sound call on a null chunk.
TEST_P(StartUpTest, NamesTheStepThatFailed)
{
    const StartUpCase& c = GetParam();
    FillWithDataBut("");
    fs::current_path(m_dir);
    CGame* game = new CGame;
    bool started;
    std::string err;
    char driver[32] = "";
    {
        ScopedEnv env(c.env);
        StderrCapture capture(m_dir / "init-stderr.txt");
        started = game->Init();
        SDL_VideoDriverName(driver, sizeof driver);
        err = capture.Stop();
    }
    if (started && !c.starts) {
        delete game;
        // A machine whose console SDL can draw on (as root, with a graphics
        // card) has a display after all.
        GTEST_SKIP() << "started on SDL's \"" << driver << "\" video driver";
    }
    ASSERT_EQ(started, c.starts) << err;
    // Other libraries may have their say before; the game's line comes last, once.
    ASSERT_GE(err.size(), c.line.size() + 1) << err;
    EXPECT_EQ(err.substr(err.size() - c.line.size() - 1), c.line + "\n");
    EXPECT_EQ(err.find("Crawlway:"), err.rfind("Crawlway:")) << err;
    if (c.alone) {
        EXPECT_EQ(err, c.line + "\n");
    }
    EXPECT_EQ(game->m_running, c.starts);

    if (!c.starts) {
        EXPECT_EQ(game->m_font, nullptr);
        EXPECT_EQ(game->m_menu, nullptr);
        EXPECT_EQ(game->m_level, nullptr);
        EXPECT_TRUE(seams::played.empty());
        delete game;
        const ProgramRun run = RunProgram(m_dir, c.envArgs);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.out, "Game->Init() failed.\n");
        EXPECT_NE(run.err.find(c.line + "\n"), std::string::npos) << run.err;
        return;
    }

    // Silence: nothing loaded, the start-up sound and a rotation play null
    // chunks, and the destructor frees them and closes the device that never
    // opened (the sanitizer build watches all of it).
    for (Mix_Chunk* chunk : {game->m_sndGameOver, game->m_sndPoints, game->m_sndRotate,
                             game->m_sndTunnel, game->m_sndNewLevel})
        EXPECT_EQ(chunk, nullptr);
    EXPECT_EQ(seams::played, std::vector<Mix_Chunk*>{nullptr});
    EXPECT_EQ(SDL_WasInit(SDL_INIT_AUDIO), 0u) << "SDL's audio left running";
    game->m_menu->m_active = false;
    Cell& cell = game->m_level->m_cells[game->m_cursor->m_col][game->m_cursor->m_row];
    cell = harness::MakeCell(TileCurve, 2);
    game->m_buttons[ButtonB] = 1;
    game->HandleInput();
    EXPECT_EQ(cell.rotation, 3u);
    EXPECT_EQ(seams::played.size(), 2u);
    delete game;
}

INSTANTIATE_TEST_SUITE_P(Surroundings, StartUpTest, testing::ValuesIn(StartUpCases),
                         [](const testing::TestParamInfo<StartUpCase>& info) {
                             return std::string(info.param.id);
                         });

// The main loop, driven by pushed events and the virtual clock.
class MainLoopTest : public GameHarness
{
  protected:
    // Every pass a frame is due, unless a test sets the clock otherwise.
    void SetUp() override
    {
        GameHarness::SetUp();
        m_game->m_nextFrame = 1000;
        seams::StartClock(1017, 17);
    }
    size_t StatusLines() const
    {
        size_t count = 0;
        for (const std::string& text : seams::texts)
            count += text.rfind("Score needed:", 0) == 0;
        return count;
    }
    // The tick of every pass that drew a frame (its status line is there by
    // the next pass), over a run that quits once `quit(now, pass)` holds.
    std::vector<Uint32> FrameTicks(const std::function<bool(Uint32, int)>& quit)
    {
        std::vector<Uint32> ticks;
        size_t lines = StatusLines();
        Uint32 lastTick = 0;
        int pass = 0;
        RunLoop(
            *m_game,
            [&](Uint32 now) {
                if (StatusLines() != lines)
                    ticks.push_back(lastTick);
                lines = StatusLines();
                lastTick = now;
                if (quit(now, ++pass))
                    PushQuit();
            },
            1000);
        return ticks;
    }
};

TEST_F(MainLoopTest, PressesAndReleasesUpdateTheButtonArray)
{
    StartPlay();
    // Button 6 stays held, so any handler run after it moves the cursor right again.
    ASSERT_TRUE(PushButton(SDL_JOYBUTTONDOWN, ButtonRight));
    ASSERT_TRUE(PushButton(SDL_JOYBUTTONDOWN, ButtonUp));
    ASSERT_TRUE(PushButton(SDL_JOYBUTTONUP, ButtonUp));
    ASSERT_TRUE(PushButton(SDL_JOYBUTTONDOWN, 19));
    ASSERT_TRUE(PushQuit());
    RunLoop(*m_game, nullptr, 100);

    EXPECT_FALSE(m_game->m_running);
    for (int i = 0; i < ButtonCount; ++i)
        EXPECT_EQ(m_game->m_buttons[i], i == ButtonRight || i == 19 ? 1 : 0) << "button " << i;
    // 4 -> 5 on the press of 6, -> 6 and one row up on the press of 0 (6 held), -> 7 on
    // the press of 19; the release of 0 runs no handler.
    EXPECT_EQ(m_game->m_cursor->m_col, 7);
    EXPECT_EQ(m_game->m_cursor->m_row, 2);
}

TEST_F(MainLoopTest, ButtonNumbersBeyondTheArrayAreIgnored)
{
    StartPlay();
    // A larger array with sentinels after the 20 entries shows any write past the end.
    delete[] m_game->m_buttons;
    m_game->m_buttons = new uint8_t[256];
    memset(m_game->m_buttons, 0, ButtonCount);
    memset(m_game->m_buttons + ButtonCount, 0xA5, 256 - ButtonCount);
    m_game->m_buttons[ButtonLeft] = 1; // held: a handler run would move the cursor

    std::vector<unsigned char> before(sizeof(CGame));
    memcpy(before.data(), static_cast<const void*>(m_game), sizeof(CGame));
    const uint32_t grid = harness::GridDigest(*m_game->m_level);

    for (int button : {20, 200, 255}) {
        ASSERT_TRUE(PushButton(SDL_JOYBUTTONDOWN, Uint8(button)));
        ASSERT_TRUE(PushButton(SDL_JOYBUTTONUP, Uint8(button)));
        ASSERT_TRUE(PushButton(SDL_JOYBUTTONDOWN, Uint8(button)));
    }
    ASSERT_TRUE(PushQuit());
    RunLoop(*m_game, nullptr, 100);

    m_game->m_running = true; // the one field the quit event changes
    EXPECT_EQ(memcmp(before.data(), static_cast<const void*>(m_game), sizeof(CGame)), 0)
        << "a field of the game changed";
    EXPECT_EQ(harness::GridDigest(*m_game->m_level), grid);
    EXPECT_EQ(m_game->m_cursor->m_col, 4);
    for (int i = 0; i < 256; ++i)
        EXPECT_EQ(m_game->m_buttons[i], i == ButtonLeft   ? 1
                                        : i < ButtonCount ? 0
                                                          : 0xA5)
            << "entry " << i;
}

TEST_F(MainLoopTest, QuitEventEndsTheLoopInEveryMode)
{
    struct Case {
        const char* name;
        bool menu, paused;
    };
    for (const Case& c : std::vector<Case>{
             {"menu", true, false}, {"play", false, false}, {"paused", false, true}}) {
        SCOPED_TRACE(c.name);
        m_game->m_running = true;
        m_game->m_menu->m_active = c.menu;
        m_game->m_paused = c.paused;
        long passes = 0;
        RunLoop(
            *m_game,
            [&](Uint32) {
                if (++passes == 3)
                    PushQuit();
            },
            100);
        EXPECT_FALSE(m_game->m_running);
        EXPECT_EQ(passes, 3) << "the loop ends right after the quit event";
        EXPECT_EQ(m_game->m_paused, c.paused);
        EXPECT_EQ(m_game->m_menu->m_active, c.menu);
    }
}

// A frame is made only when the tick count is strictly beyond m_nextFrame, which is
// then the tick read before the frame plus 16.
TEST_F(MainLoopTest, FramesAreMadeWhenTheTickPassesTheNextFrameTime)
{
    StartPlay();
    m_game->m_nextFrame = 1016;
    seams::StartClock(1001, 1);
    const std::vector<Uint32> frameTicks = FrameTicks([](Uint32 now, int) { return now == 1100; });
    EXPECT_EQ(frameTicks, (std::vector<Uint32>{1017, 1034, 1051, 1068, 1085}));
    EXPECT_EQ(m_game->m_nextFrame, 1101u);
    EXPECT_EQ(m_game->m_now, 1100u);

    // One Update per frame: the beetle crawled in by 0.4 five times.
    float fy = 142.0f;
    for (int i = 0; i < 5; ++i)
        fy = fy - 0.4f;
    EXPECT_EQ(m_game->m_beetle->m_fy, fy);
}

TEST_F(MainLoopTest, FramesGoOnAcrossTheTickCountsWrap)
{
    // Frames 17 ms apart before, across and after the wrap of the 32-bit tick
    // count, wherever the last frame before it falls: within 16 ms of the wrap
    // an unsigned comparison would never see a frame due again.
    const Uint32 nextFrames[] = {0xffffff00u, 0xffffffe0u, 0xfffffff0u, 0xfffffff8u,
                                 0xffffffffu, 0u,          5u};
    StartPlay();
    for (const Uint32 nextFrame : nextFrames) {
        SCOPED_TRACE("next frame due after " + std::to_string(nextFrame));
        m_game->m_running = true;
        m_game->m_nextFrame = nextFrame;
        seams::StartClock(nextFrame - 100, 1);
        // Each idle pass is given the ticks to the first one at which the frame
        // is due, at most a frame's step: never past it, never a wrapped
        // count of four billion.
        static CGame* game;
        static int longWaits, wrongWaits;
        game = m_game;
        longWaits = wrongWaits = 0;
        seams::onIdle = [](Uint32 ticks) {
            const Uint32 due = game->m_nextFrame + 1 - game->m_now;
            if (ticks == 16 && due > 16)
                ++longWaits;
            else if (ticks != due || ticks == 0)
                ++wrongWaits;
        };
        const std::vector<Uint32> frameTicks =
            FrameTicks([](Uint32, int pass) { return pass == 400; });
        seams::onIdle = nullptr;
        EXPECT_EQ(wrongWaits, 0);
        EXPECT_GT(longWaits, 0) << "the first frame is 100 ticks away: the waits are cut";
        ASSERT_EQ(frameTicks.size(), 18u) << "one frame every 17 passes from the first due one";
        EXPECT_EQ(frameTicks.front(), nextFrame + 1);
        for (size_t i = 1; i < frameTicks.size(); ++i)
            EXPECT_EQ(Uint32(frameTicks[i] - frameTicks[i - 1]), 17u) << "frame " << i;
    }
}

TEST_F(MainLoopTest, FastForwardMakesAFrameOnEveryIdlePass)
{
    for (bool fast : {false, true}) {
        SCOPED_TRACE(fast ? "fast-forward" : "normal");
        seams::texts.clear();
        StartPlay();
        m_game->m_running = true;
        m_game->m_fast = fast;
        m_game->m_nextFrame = 5000;
        seams::StartClock(2000, 0); // time stands still
        long passes = 0;
        RunLoop(
            *m_game,
            [&](Uint32) {
                if (++passes == 50)
                    PushQuit();
            },
            100);
        EXPECT_EQ(StatusLines(), fast ? 50u : 0u);
        EXPECT_EQ(m_game->m_fast, fast) << "nothing in the crawl-in clears fast-forward";
    }
}

// A desktop matter: the handheld has no other windows to look at.
#ifndef CRAWLWAY_HANDHELD_BUILD
// Losing the window's keyboard focus or being minimised, as SDL reports it, pauses
// play as Start does; the menu and a pause already on stay as they are. Getting the
// focus back resumes nothing; Start does.
TEST_F(MainLoopTest, LookingAwayPausesPlay)
{
    auto pushActive = [](Uint8 gain, Uint8 state) {
        SDL_Event event;
        memset(&event, 0, sizeof event);
        event.active.type = SDL_ACTIVEEVENT;
        event.active.gain = gain;
        event.active.state = state;
        return SDL_PushEvent(&event) == 0;
    };
    struct Case {
        const char* name;
        bool menu, paused;
        Uint8 state;
        bool pausedAfter;
    };
    for (const Case& c :
         std::vector<Case>{{"play, keyboard focus lost", false, false, SDL_APPINPUTFOCUS, true},
                           {"play, minimised", false, false, SDL_APPACTIVE, true},
                           {"play, pointer left", false, false, SDL_APPMOUSEFOCUS, false},
                           {"paused, keyboard focus lost", false, true, SDL_APPINPUTFOCUS, true},
                           {"menu, keyboard focus lost", true, false, SDL_APPINPUTFOCUS, false},
                           {"menu, minimised", true, false, SDL_APPACTIVE, false}}) {
        SCOPED_TRACE(c.name);
        m_game->m_running = true;
        m_game->m_menu->m_active = c.menu;
        m_game->m_paused = c.paused;
        m_game->m_beetle->Reset(2, 2);
        ASSERT_TRUE(pushActive(0, c.state));
        long passes = 0;
        float fy = 0;
        RunLoop(
            *m_game,
            [&](Uint32) {
                if (++passes == 5) {
                    fy = m_game->m_beetle->m_fy;
                    // Coming back, every way at once.
                    pushActive(1, SDL_APPMOUSEFOCUS | SDL_APPINPUTFOCUS | SDL_APPACTIVE);
                } else if (passes == 10) {
                    PushQuit();
                }
            },
            100);
        EXPECT_EQ(m_game->m_paused, c.pausedAfter);
        EXPECT_EQ(m_game->m_menu->m_active, c.menu);
        if (!c.menu) {
            EXPECT_EQ(m_game->m_beetle->m_fy != fy, !c.pausedAfter) << "the beetle stops";
        }
    }

    // Start resumes a pause that looking away began.
    m_game->m_running = true;
    m_game->m_menu->m_active = false;
    m_game->m_paused = false;
    ASSERT_TRUE(pushActive(0, SDL_APPINPUTFOCUS));
    ASSERT_TRUE(PushButton(SDL_JOYBUTTONDOWN, ButtonStart));
    ASSERT_TRUE(PushButton(SDL_JOYBUTTONUP, ButtonStart));
    ASSERT_TRUE(PushQuit());
    RunLoop(*m_game, nullptr, 100);
    EXPECT_FALSE(m_game->m_paused);
}
// On a desktop the main loop draws every frame, but only a changed picture is shown:
// the still menu once, play (where the cursor's frame changes) every frame, and a
// picture again after the window was exposed.
TEST_F(MainLoopTest, OnlyChangedFramesAreShown)
{
    struct Phase {
        const char* name;
        bool menu;
        std::function<void()> atPassFive;
        long shown;
    };
    const std::vector<Phase> phases = {
        {"menu, first frames", true, nullptr, 1},
        {"menu, unchanged", true, nullptr, 0},
        {"menu, window exposed", true,
         [] {
             SDL_Event event{};
             event.type = SDL_VIDEOEXPOSE;
             EXPECT_EQ(SDL_PushEvent(&event), 0);
         },
         1},
        {"menu, highlight moved", true,
         [] {
             PushButton(SDL_JOYBUTTONDOWN, ButtonDown);
             PushButton(SDL_JOYBUTTONUP, ButtonDown);
         },
         1},
        {"play", false, nullptr, 10},
    };
    for (const Phase& phase : phases) {
        SCOPED_TRACE(phase.name);
        seams::flips = 0;
        seams::texts.clear();
        m_game->m_running = true;
        m_game->m_menu->m_active = phase.menu;
        long passes = 0;
        RunLoop(
            *m_game,
            [&](Uint32) {
                ++passes;
                if (passes == 5 && phase.atPassFive)
                    phase.atPassFive();
                if (passes == 10)
                    PushQuit();
            },
            100);
        EXPECT_EQ(seams::texts.size(), phase.menu ? 30u : 10u) << "ten frames drawn";
        EXPECT_EQ(seams::flips, phase.shown);
    }
}
#endif

TEST_F(MainLoopTest, BeetleMovesOnlyInPlay)
{
    struct Case {
        const char* name;
        bool menu, paused, moves;
    };
    for (const Case& c : std::vector<Case>{{"menu", true, false, false},
                                           {"paused", false, true, false},
                                           {"menu over pause", true, true, false},
                                           {"play", false, false, true}}) {
        SCOPED_TRACE(c.name);
        seams::texts.clear();
        m_game->m_running = true;
        m_game->m_menu->m_active = c.menu;
        m_game->m_paused = c.paused;
        m_game->m_beetle->Reset(2, 2);
        long passes = 0;
        RunLoop(
            *m_game,
            [&](Uint32) {
                if (++passes == 10)
                    PushQuit();
            },
            100);
        EXPECT_EQ(m_game->m_beetle->m_fy < 142.0f, c.moves);
        // Frames are drawn in every mode: the menu's three entries or the status line.
        EXPECT_EQ(seams::texts.size(), c.menu ? 30u : 10u);
        EXPECT_EQ(StatusLines(), c.menu ? 0u : 10u);
    }
}

// After the level end's delay, the next frame is due at once: m_nextFrame was set from
// the tick read before the blocking Update.
TEST_F(MainLoopTest, FrameAfterALevelEndIsDueAtOnce)
{
    StartPlay();
    FillGrid(TileCross, 0);
    At(4, 2) = harness::MakeCell(TileEmpty, 0);
    PlaceBeetle(harness::CentreX(3), harness::CentreY(2), DirRight);
    m_game->m_nextFrame = 1016;
    seams::StartClock(1001, 1);

    static Uint32 lastTick, resumedAt;
    lastTick = resumedAt = 0;
    seams::onDelay = [](Uint32 ms) {
        resumedAt = lastTick + ms;
        seams::StartClock(resumedAt, 1);
    };
    std::vector<Uint32> frameTicks;
    size_t texts = 0;
    Uint32 previous = 0;
    RunLoop(
        *m_game,
        [&](Uint32 now) {
            if (seams::texts.size() != texts)
                frameTicks.push_back(previous);
            texts = seams::texts.size();
            previous = lastTick = now;
            if (resumedAt && now > resumedAt + 40)
                PushQuit();
        },
        200000);
    ASSERT_EQ(seams::delays, std::vector<Uint32>{3000});
    ASSERT_GE(frameTicks.size(), 4u);
    // The walk ended in a frame; the first pass after the delay makes the next one,
    // and then they are 17 ms apart again.
    const std::vector<Uint32> last(frameTicks.end() - 4, frameTicks.end());
    EXPECT_EQ(last,
              (std::vector<Uint32>{resumedAt - 3000, resumedAt, resumedAt + 17, resumedAt + 34}));
    EXPECT_TRUE(m_game->m_menu->m_active) << "the walk was lost";
}

// Presses made during a level end's pause, before the player has seen the menu or the
// next level, are dropped; releases and a quit still count. Presses after the pause
// act as ever.
TEST_F(MainLoopTest, PressesDuringALevelEndsPauseAreDropped)
{
    struct Press {
        Uint32 type;
        Uint8 button;
    };
    struct Case {
        const char* name;
        bool won;
        std::vector<Press> duringPause; // button events; SDL_QUIT for a quit
        bool running, menu;
        int selection; // in the menu, after Down pressed after the pause
    };
    const Press up = {SDL_JOYBUTTONDOWN, ButtonUp}, upOff = {SDL_JOYBUTTONUP, ButtonUp};
    const Press a = {SDL_JOYBUTTONDOWN, ButtonA}, aOff = {SDL_JOYBUTTONUP, ButtonA};
    const Press start = {SDL_JOYBUTTONDOWN, ButtonStart}, startOff = {SDL_JOYBUTTONUP, ButtonStart};
    const Press left = {SDL_JOYBUTTONDOWN, ButtonLeft}, b = {SDL_JOYBUTTONDOWN, ButtonB};
    const Press x = {SDL_JOYBUTTONDOWN, ButtonX}, rightOff = {SDL_JOYBUTTONUP, ButtonRight};
    const std::vector<Case> cases = {
        // Up then A would pick "Exit" from a menu not yet shown, and end the game.
        {"lost, Up then A", false, {up, upOff, a, aOff}, true, true, 1},
        // A alone would skip the menu into a new game.
        {"lost, A held on", false, {a}, true, true, 1},
        {"lost, Start", false, {start, startOff}, true, true, 1},
        // Moving, turning, fast-forward and pause would act on the next level's grid.
        {"won, play buttons", true, {left, b, x, start, startOff, rightOff}, true, false, 0},
        {"lost, quit", false, {up, {SDL_QUIT, 0}}, false, true, 0},
        {"won, quit", true, {{SDL_QUIT, 0}}, false, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        seams::Reset();
        seams::StartClock(1017, 17);
        m_game->m_running = true;
        m_game->m_paused = false;
        m_game->m_menu->m_active = false;
        m_game->m_menu->m_selection = 0;
        m_game->m_levelNumber = 1;
        m_game->m_score = 0;
        m_game->m_scoreNeeded = c.won ? 0 : 110;
        m_game->m_level->m_exitRequired = false;
        FillGrid(TileCross, 0);
        At(4, 2) = harness::MakeCell(TileEmpty, 0);
        PlaceBeetle(harness::CentreX(3), harness::CentreY(2), DirRight);
        // Right is held into the pause.
        memset(m_game->m_buttons, 0, ButtonCount);
        m_game->m_buttons[ButtonRight] = 1;

        static const std::vector<Press>* pushes;
        pushes = &c.duringPause;
        seams::onDelay = [](Uint32) {
            for (const Press& press : *pushes)
                EXPECT_TRUE(press.type == SDL_QUIT ? harness::PushQuit()
                                                   : harness::PushButton(press.type, press.button));
        };
        const int col = m_game->m_cursor->m_col;
        const int row = m_game->m_cursor->m_row;
        long passesAfter = 0;
        RunLoop(
            *m_game,
            [&](Uint32) {
                if (seams::delays.empty())
                    return;
                ++passesAfter;
                if (passesAfter == 1) {
                    for (int i = 0; i < ButtonCount; ++i)
                        EXPECT_EQ(m_game->m_buttons[i], 0)
                            << "button " << i << " right after the pause";
                } else if (passesAfter == 3) {
                    // After the pause, a press acts again.
                    harness::PushButton(SDL_JOYBUTTONDOWN, ButtonDown);
                    harness::PushButton(SDL_JOYBUTTONUP, ButtonDown);
                } else if (passesAfter == 5) {
                    harness::PushQuit();
                }
            },
            200000);
        seams::onDelay = nullptr;

        ASSERT_EQ(seams::delays, std::vector<Uint32>{3000});
        EXPECT_EQ(m_game->m_running, false) << "the loop ends by the quit event either way";
        EXPECT_EQ(passesAfter, c.running ? 5 : 0) << "a quit in the pause ends the loop at once";
        EXPECT_EQ(m_game->m_menu->m_active, c.menu);
        EXPECT_EQ(m_game->m_levelNumber, c.won ? 2u : 1u);
        EXPECT_FALSE(m_game->m_paused);
        EXPECT_FALSE(m_game->m_fast);
        if (!c.running)
            continue;
        if (c.menu) {
            EXPECT_EQ(m_game->m_menu->m_selection, c.selection);
        } else {
            EXPECT_EQ(m_game->m_cursor->m_col, col);
            EXPECT_EQ(m_game->m_cursor->m_row, (row + 1) % GridRows) << "Down after the pause";
            EXPECT_EQ(Plays(m_game->m_sndRotate), 0) << "no tile turned";
        }
    }
}

TEST_F(MainLoopTest, StatusLineShowsTheNumbers)
{
    struct Case {
        const char* name;
        std::function<void(CGame&)> setUp;
        std::string line;
    };
    const std::vector<Case> cases = {
        {"first playing frame, started from the menu",
         [](CGame&) { PushButton(SDL_JOYBUTTONDOWN, ButtonStart); },
         "Score needed: 110   Score: 0   Bonus: 0   Level: 1"},
        {"later level, paused",
         [](CGame& game) {
             game.m_menu->m_active = false;
             game.m_paused = true;
             game.m_scoreNeeded = 4321;
             game.m_score = 1234;
             game.m_bonus = 56;
             game.m_levelNumber = 7;
         },
         "Score needed: 4321   Score: 1234   Bonus: 56   Level: 7"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        seams::texts.clear();
        m_game->m_running = true;
        c.setUp(*m_game);
        RunLoop(
            *m_game, [&](Uint32) { PushQuit(); }, 100);
        ASSERT_EQ(seams::texts.size(), 1u);
        EXPECT_EQ(seams::texts[0], c.line);
    }
}
