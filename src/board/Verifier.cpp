// The verifying thread: the game is started and used in it alone, so SDL
// and rand() see one thread only.
#include "board/Verifier.h"
#include "app/Game.h"

bool CVerifier::Start(size_t queueLimit, std::string& error)
{
    m_queueLimit = queueLimit;
    std::promise<std::string> started;
    std::future<std::string> outcome = started.get_future();
    m_thread = std::thread(&CVerifier::Loop, this, std::move(started));
    error = outcome.get();
    if (error.empty())
        return true;
    m_thread.join();
    return false;
}

void CVerifier::Stop()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_all();
    if (m_thread.joinable())
        m_thread.join();
}

bool CVerifier::Verify(const CRun& run, RunVerdict& verdict)
{
    Job job{&run, {}};
    std::future<RunVerdict> answer = job.verdict.get_future();
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_stopping || m_queue.size() >= m_queueLimit)
            return false;
        m_queue.push_back(&job);
    }
    m_wake.notify_one();
    verdict = answer.get();
    return true;
}

void CVerifier::Loop(std::promise<std::string> started)
{
    CGame game;
    if (!game.Init()) {
        started.set_value("the game did not start from its data folder (see above)");
        return;
    }
    started.set_value("");
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return m_stopping || !m_queue.empty(); });
        if (m_queue.empty())
            return;
        Job* job = m_queue.front();
        m_queue.pop_front();
        lock.unlock();
        job->verdict.set_value(game.VerifyRun(*job->run));
        lock.lock();
    }
}
