// The verifying threads: each replays runs with a game of its own, drawing
// its own random numbers.
#include "board/Verifier.h"
#include "app/Game.h"
#include <algorithm>

CVerifier::~CVerifier()
{
    Stop();
}

bool CVerifier::Start(size_t threads, size_t queueLimit, std::chrono::milliseconds wait,
                      std::string& error)
{
    m_queueLimit = queueLimit;
    m_wait = wait;
    m_stopping = false;
    for (size_t i = 0; i < std::max<size_t>(threads, 1); ++i) {
        CGame* game = new CGame;
        m_games.push_back(game);
        if (!(i == 0 ? game->Init() : game->InitUnseen())) {
            error = "the game did not start from its data folder (see above)";
            Stop();
            return false;
        }
    }
    for (CGame* game : m_games)
        m_threads.emplace_back(&CVerifier::Loop, this, game);
    return true;
}

void CVerifier::Stop()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_all();
    for (std::thread& thread : m_threads)
        thread.join();
    m_threads.clear();
    // The game that started the libraries shuts them down, after the others.
    while (!m_games.empty()) {
        delete m_games.back();
        m_games.pop_back();
    }
}

bool CVerifier::Verify(const CRun& run, RunVerdict& verdict)
{
    if (run.m_claim.frames > VerifyFrameLimit || run.m_draws > VerifyDrawLimit) {
        verdict = RunVerdict();
        verdict.sentence = "This board replays runs of up to " + CountText(VerifyFrameLimit) +
                           " frames that start up to " + CountText(VerifyDrawLimit) +
                           " random draws into their session; this one is longer.";
        return true;
    }
    Job job{&run, {}};
    std::future<RunVerdict> answer = job.verdict.get_future();
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_stopping || m_games.empty() || m_queue.size() >= m_queueLimit)
            return false;
        m_queue.push_back(&job);
    }
    m_wake.notify_one();
    if (answer.wait_for(m_wait) != std::future_status::ready) {
        // Still waiting for a thread, it leaves the queue; already being
        // replayed, it is answered within what a run may cost.
        std::lock_guard<std::mutex> lock(m_mutex);
        auto queued = std::find(m_queue.begin(), m_queue.end(), &job);
        if (queued != m_queue.end()) {
            m_queue.erase(queued);
            return false;
        }
    }
    verdict = answer.get();
    return true;
}

void CVerifier::Loop(CGame* game)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return m_stopping || !m_queue.empty(); });
        if (m_queue.empty())
            return;
        Job* job = m_queue.front();
        m_queue.pop_front();
        lock.unlock();
        job->verdict.set_value(game->ReduceRun(*job->run));
        lock.lock();
    }
}
