// The board's threads that replay runs, one game each. The rules' random
// numbers are the game's own, per thread, so each thread replays on its own,
// side by side with the others; a run waits its turn in one bounded queue,
// for a bounded time, and what it may ask of a thread is bounded too.
#pragma once

#include "run/Run.h"
#include <chrono>
#include <condition_variable>
#include <deque>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// The longest replay the board takes, far below what a run may hold, so that
// no run costs a verifying thread more than 20 ten-level runs: 53 minutes of
// play (62.5 frames a second), started at most 200,000 draws into its
// session (a ten-level game makes about 1,400). `make board-speed` prints
// what such a run costs beside a ten-level run.
const uint32_t VerifyFrameLimit = 200000;
const uint64_t VerifyDrawLimit = 200000;

class CGame;
class CVerifier
{
  public:
    CVerifier() = default;
    ~CVerifier();
    CVerifier(const CVerifier&) = delete;
    CVerifier& operator=(const CVerifier&) = delete;

    // Starts `threads` games headless from the game's data folder (the
    // working directory), then a thread that replays runs with each; false,
    // with `error` set, when a game did not start. A run waits in the queue
    // at most `wait` for a thread.
    bool Start(size_t threads, size_t queueLimit, std::chrono::milliseconds wait,
               std::string& error);
    // Stops the threads once the queue is empty.
    void Stop();
    // The verdict on `run`, once a thread has replayed it; a run longer than
    // the board replays is refused at once, in a sentence. False without a
    // verdict when the queue is full or the run's turn did not come in time.
    bool Verify(const CRun& run, RunVerdict& verdict);

  private:
    struct Job {
        const CRun* run;
        std::promise<RunVerdict> verdict;
    };
    void Loop(CGame* game);

    // Started and shut down in the thread that calls Start and Stop (SDL
    // frees what it keeps for a thread only in the thread that quits it),
    // each used in its own thread alone in between. The first is the one
    // started with the libraries; it is shut down last.
    std::vector<CGame*> m_games;
    std::vector<std::thread> m_threads;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<Job*> m_queue;
    size_t m_queueLimit = 0;
    std::chrono::milliseconds m_wait{0};
    bool m_stopping = false;
};
