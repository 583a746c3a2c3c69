// The one thread of the board that replays runs. The rules draw from the C
// library's rand(), whose state is one per process: two replays at once in
// two threads would draw each other's numbers and refuse good runs. So one
// thread owns the game and replays every run in turn, from a bounded queue.
#pragma once

#include "run/Run.h"
#include <condition_variable>
#include <deque>
#include <future>
#include <mutex>
#include <string>
#include <thread>

class CGame;
class CVerifier
{
  public:
    CVerifier();
    ~CVerifier();
    CVerifier(const CVerifier&) = delete;
    CVerifier& operator=(const CVerifier&) = delete;

    // Starts the game headless from the game's data folder (the working
    // directory), then the thread that replays runs with it; false, with
    // `error` set, when the game did not start.
    bool Start(size_t queueLimit, std::string& error);
    // Stops the thread once the queue is empty.
    void Stop();
    // The verdict on `run`, once the thread has replayed it. False without
    // waiting when the queue is full.
    bool Verify(const CRun& run, RunVerdict& verdict);

  private:
    struct Job {
        const CRun* run;
        std::promise<RunVerdict> verdict;
    };
    void Loop();

    // Started and shut down in the thread that calls Start and Stop (SDL
    // frees what it keeps for a thread only in the thread that quits it),
    // used in m_thread alone in between.
    CGame* m_game;
    std::thread m_thread;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<Job*> m_queue;
    size_t m_queueLimit = 0;
    bool m_stopping = false;
};
