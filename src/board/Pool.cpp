// Lending connections; one that failed is closed as it comes back.
#include "board/Pool.h"

CPool::CPool(const std::string& url, size_t size) : m_url(url), m_lendable(size) {}

CPool::~CPool()
{
    for (CDatabase* db : m_idle)
        delete db;
}

CDatabase* CPool::Borrow()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    m_free.wait(lock, [this] { return m_lendable > 0; });
    --m_lendable;
    if (!m_idle.empty()) {
        CDatabase* db = m_idle.back();
        m_idle.pop_back();
        return db;
    }
    lock.unlock();
    // Opened outside the lock: connecting may take a while.
    try {
        return OpenDatabase(m_url);
    } catch (...) {
        lock.lock();
        ++m_lendable;
        m_free.notify_one();
        throw;
    }
}

void CPool::Return(CDatabase* db)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (db->Usable())
        m_idle.push_back(db);
    else
        delete db;
    ++m_lendable;
    m_free.notify_one();
}
