// Ways the game ends other than by the player: hang-up, quit and terminate
// signals, and exceptions thrown during start-up.
#include "GameHarness.h"
#include "Patience.h"
#include "Seams.h"
#include <csignal>
#include <cstring>
#include <dirent.h>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

TEST_F(GameHarness, HangUpAndQuitSignalsEndTheMainLoop)
{
    for (int signal : {SIGHUP, SIGQUIT}) {
        SCOPED_TRACE(strsignal(signal));
        m_game->m_running = true;
        seams::StartClock(1017, 17);
        int passes = 0;
        harness::RunLoop(
            *m_game,
            [&](Uint32) {
                if (++passes == 10)
                    raise(signal);
            },
            100);
        EXPECT_FALSE(m_game->m_running);
        EXPECT_EQ(passes, 10) << "the loop ends on the pass after the signal";
    }
}

namespace
{

// No core file from a child that a signal kills after all: the status says it.
void NoCoreFiles()
{
    const rlimit none = {0, 0};
    setrlimit(RLIMIT_CORE, &none);
}

void ExpectCleanExit(int status)
{
    EXPECT_TRUE(WIFEXITED(status)) << "killed by signal " << WTERMSIG(status);
    if (WIFEXITED(status)) {
        EXPECT_EQ(WEXITSTATUS(status), 0);
    }
}

} // namespace

// The real binary of the handheld build cannot start here without joystick 0.
#ifndef CRAWLWAY_HANDHELD_BUILD
namespace
{

// The status of `pid` once it has ended, or nothing when it still runs
// after `limit`.
std::optional<int> EndedWithin(pid_t pid, std::chrono::milliseconds limit)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    for (;;) {
        int status = 0;
        const pid_t ended = waitpid(pid, &status, WNOHANG);
        if (ended == pid)
            return status;
        if (ended < 0 || std::chrono::steady_clock::now() > end)
            return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

// True once process `pid` holds the game's font open: start-up has set the
// game's signal handlers, the first thing it does, and SDL is up.
bool FontOpen(pid_t pid)
{
    const std::string fds = "/proc/" + std::to_string(pid) + "/fd";
    DIR* dir = opendir(fds.c_str());
    if (!dir)
        return false;
    bool open = false;
    while (const dirent* entry = readdir(dir)) {
        char target[4096];
        const ssize_t length =
            readlink((fds + "/" + entry->d_name).c_str(), target, sizeof target - 1);
        if (length > 0) {
            target[length] = '\0';
            const char* name = strrchr(target, '/');
            open = open || strcmp(name ? name + 1 : target, "arial.ttf") == 0;
        }
    }
    closedir(dir);
    return open;
}

} // namespace

TEST(Shutdown, SignalsEndTheRealGameThroughItsShutdown)
{
    // A normal end exits 0; a signal's default action would kill the
    // program without its shutdown (status 128 + signal in a shell).
    for (int signal : {SIGHUP, SIGQUIT, SIGTERM, SIGINT}) {
        SCOPED_TRACE(strsignal(signal));
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            NoCoreFiles();
            setenv("SDL_VIDEODRIVER", "dummy", 1);
            setenv("SDL_AUDIODRIVER", "dummy", 1);
            // Through the shell's exec, so that in a cross build the signal
            // reaches the emulator, which hands it on to the game.
            execl("/bin/sh", "sh", "-c",
                  "exec " CRAWLWAY_GAME_EMULATOR "'" CRAWLWAY_GAME_BINARY "'",
                  static_cast<char*>(nullptr));
            _exit(127);
        }
        // Before its first line, no program can catch a signal; the game is
        // sent it once it shows it has started up.
        const auto limit = Patience(std::chrono::seconds(30));
        const auto end = std::chrono::steady_clock::now() + limit;
        std::optional<int> early;
        while (!FontOpen(pid) && !(early = EndedWithin(pid, std::chrono::milliseconds(0))) &&
               std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (early) {
            ADD_FAILURE() << "the game ended by itself during start-up, status " << *early;
            continue;
        }
        if (!FontOpen(pid)) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
            ADD_FAILURE() << "the game had not opened its font after " << limit.count() << " ms";
            continue;
        }
        ASSERT_EQ(kill(pid, signal), 0);
        const std::optional<int> status = EndedWithin(pid, limit);
        if (!status) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
            ADD_FAILURE() << "the game did not end within " << limit.count() << " ms";
            continue;
        }
        ExpectCleanExit(*status);
    }
}
#endif

namespace
{

int earlySignal = 0;
CGame* earlyGame = nullptr;
long earlyPasses = 0;

} // namespace

TEST(Shutdown, SignalsDuringStartUpEndTheGameThroughItsShutdown)
{
    // Sent while SDL has come up and no data file has been read yet: start-up
    // goes on, the main loop ends before its first frame, and the game shuts
    // down as main does it. Exit status 2: start-up failed; 3: the main loop
    // ran on.
    for (int signal : {SIGHUP, SIGQUIT, SIGTERM, SIGINT}) {
        SCOPED_TRACE(strsignal(signal));
        earlySignal = signal;
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            NoCoreFiles();
            seams::onTtfInit = [] { raise(earlySignal); };
            earlyGame = new CGame;
            if (!earlyGame->Init())
                _exit(2);
            seams::StartClock(1000, 1);
            seams::onTicks = [](Uint32) {
                if (++earlyPasses == 1000)
                    earlyGame->m_running = false;
            };
            earlyGame->Run();
            delete earlyGame;
            _exit(earlyPasses > 0 ? 3 : 0);
        }
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        ExpectCleanExit(status);
    }
}

namespace
{

void (*thrower)() = nullptr;

} // namespace

TEST(Shutdown, AnyExceptionDuringStartUpIsReportedAndEndsIt)
{
    // Thrown from the middle of start-up: sounds loaded, drawables not yet made.
    const struct {
        const char* name;
        void (*raise)();
        const char* line;
    } cases[] = {
        {"out of memory", [] { throw std::bad_alloc(); },
         "Crawlway: start-up failed: std::bad_alloc\n"},
        {"a standard exception", [] { throw std::runtime_error("no more room"); },
         "Crawlway: start-up failed: no more room\n"},
        {"a plain text", [] { throw "Level graphics could not be loaded."; },
         "Crawlway: start-up failed: an exception of unknown type\n"},
        {"a number", [] { throw 7; }, "Crawlway: start-up failed: an exception of unknown type\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        thrower = c.raise;
        seams::StartClock(1000, 1);
        seams::onTicks = [](Uint32) {
            seams::onTicks = nullptr;
            thrower();
        };
        CGame* game = new CGame;
        testing::internal::CaptureStderr();
        EXPECT_FALSE(game->Init());
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.line);
        EXPECT_FALSE(game->m_running);
        EXPECT_NE(game->m_sndNewLevel, nullptr) << "start-up had got this far";
        EXPECT_EQ(game->m_menu, nullptr);
        delete game;
    }
}
