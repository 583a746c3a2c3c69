// The verifying thread: the game replays runs in it alone, so rand() is
// drawn from by one thread only.
#include "board/Verifier.h"
#include "app/Game.h"

CVerifier::CVerifier() : m_game(nullptr) {}

CVerifier::~CVerifier()
{
    Stop();
}

bool CVerifier::Start(size_t queueLimit, std::string& error)
{
    m_queueLimit = queueLimit;
    m_game = new CGame;
    if (!m_game->Init()) {
        error = "the game did not start from its data folder (see above)";
        delete m_game;
        m_game = nullptr;
        return false;
    }
    m_thread = std::thread(&CVerifier::Loop, this);
    return true;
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
    delete m_game;
    m_game = nullptr;
}

bool CVerifier::Verify(const CRun& run, RunVerdict& verdict)
{
    Job job{&run, {}};
    std::future<RunVerdict> answer = job.verdict.get_future();
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_stopping || !m_game || m_queue.size() >= m_queueLimit)
            return false;
        m_queue.push_back(&job);
    }
    m_wake.notify_one();
    verdict = answer.get();
    return true;
}

void CVerifier::Loop()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return m_stopping || !m_queue.empty(); });
        if (m_queue.empty())
            return;
        Job* job = m_queue.front();
        m_queue.pop_front();
        lock.unlock();
        job->verdict.set_value(m_game->ReduceRun(*job->run));
        lock.lock();
    }
}
