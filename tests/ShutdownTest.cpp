// Ways the game ends other than by the player: hang-up, quit and terminate
// signals, and exceptions thrown during start-up.
#include "GameHarness.h"
#include "Seams.h"
#include <csignal>
#include <new>
#include <stdexcept>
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

// The real binary of the handheld build cannot start here without joystick 0.
#ifndef CRAWLWAY_HANDHELD_BUILD
TEST(Shutdown, SignalsEndTheRealGameThroughItsShutdown)
{
    // A normal end exits 0; a signal's default action would kill the
    // program without its shutdown (status 128 + signal in a shell).
    for (int signal : {SIGHUP, SIGQUIT, SIGTERM, SIGINT}) {
        SCOPED_TRACE(strsignal(signal));
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            setenv("SDL_VIDEODRIVER", "dummy", 1);
            setenv("SDL_AUDIODRIVER", "dummy", 1);
            // Through the shell's exec, so that in a cross build the signal
            // reaches the emulator, which hands it on to the game.
            execl("/bin/sh", "sh", "-c",
                  "exec " CRAWLWAY_GAME_EMULATOR "'" CRAWLWAY_GAME_BINARY "'",
                  static_cast<char*>(nullptr));
            _exit(127);
        }
        // Time to start up; the hang-up and quit handlers are in place from
        // the very start, the others once SDL is.
        std::this_thread::sleep_for(std::chrono::seconds(2));
        ASSERT_EQ(kill(pid, signal), 0);
        int status = 0;
        for (int waited = 0; waited < 200 && waitpid(pid, &status, WNOHANG) == 0; ++waited)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        if (waitpid(pid, &status, WNOHANG) == 0) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            ADD_FAILURE() << "the game did not end within 10 s";
            continue;
        }
        EXPECT_TRUE(WIFEXITED(status)) << "killed by signal " << WTERMSIG(status);
        if (WIFEXITED(status)) {
            EXPECT_EQ(WEXITSTATUS(status), 0);
        }
    }
}
#endif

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
