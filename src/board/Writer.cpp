// Group commit: a writer takes every post waiting, up to its batch, stores
// them in one transaction and answers them all after the commit, or all
// with the failure when anything in it failed, so nothing is half-written.
#include "board/Writer.h"
#include <chrono>
#include <memory>

CWriter::CWriter(const std::string& url, size_t writers, size_t batch, size_t queueLimit,
                 bool checkpoints)
    : m_url(url), m_batch(batch), m_queueLimit(queueLimit)
{
    for (size_t i = 0; i < writers; ++i)
        m_threads.emplace_back(&CWriter::Loop, this);
    if (checkpoints)
        m_threads.emplace_back(&CWriter::Checkpoints, this);
}

CWriter::~CWriter()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_all();
    m_stop.notify_all();
    for (std::thread& thread : m_threads)
        thread.join();
}

bool CWriter::Store(const Post& post, Stored& stored, std::string& error)
{
    Job job{&post, &stored, {}};
    std::future<std::string> done = job.done.get_future();
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_stopping || m_queue.size() >= m_queueLimit) {
            error = "too many posts are waiting to be stored";
            return false;
        }
        m_queue.push_back(&job);
    }
    m_wake.notify_one();
    error = done.get();
    return error.empty();
}

void CWriter::Loop()
{
    std::unique_ptr<CDatabase> db;
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return m_stopping || !m_queue.empty(); });
        if (m_queue.empty())
            return;
        std::vector<Job*> batch;
        while (!m_queue.empty() && batch.size() < m_batch) {
            batch.push_back(m_queue.front());
            m_queue.pop_front();
        }
        lock.unlock();
        std::string error;
        bool begun = false;
        try {
            if (!db || !db->Usable())
                db.reset(OpenDatabase(m_url));
            db->Begin();
            begun = true;
            for (Job* job : batch)
                *job->stored = StorePost(*db, *job->post);
            db->Run("COMMIT");
        } catch (const CDatabaseError& failure) {
            error = failure.what();
            if (db && begun) {
                try {
                    db->Run("ROLLBACK");
                } catch (const CDatabaseError&) {
                    // The connection is gone, and its transaction with it.
                }
            }
        }
        for (Job* job : batch)
            job->done.set_value(error.empty() ? "" : error);
        lock.lock();
    }
}

void CWriter::Checkpoints()
{
    // A passive checkpoint waits for no one: posts go on being committed
    // while it copies, and its own wait for the disk is not theirs.
    std::unique_ptr<CDatabase> db;
    std::unique_lock<std::mutex> lock(m_mutex);
    while (!m_stop.wait_for(lock, std::chrono::seconds(1), [this] { return m_stopping; })) {
        lock.unlock();
        try {
            if (!db || !db->Usable())
                db.reset(OpenDatabase(m_url));
            db->Run("PRAGMA wal_checkpoint(PASSIVE)");
        } catch (const CDatabaseError&) {
            // Tried again in a second; the posts say when the database fails.
        }
        lock.lock();
    }
}
