// Connections to the database for reading, lent to one request at a time and
// opened again after a failure, so that a database that comes back is used
// again without a restart.
#pragma once

#include "board/Database.h"
#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

class CPool
{
  public:
    CPool(const std::string& url, size_t size);
    ~CPool();
    CPool(const CPool&) = delete;
    CPool& operator=(const CPool&) = delete;

    // Runs `use` on a connection of the pool, waiting for one to be free.
    // Throws CDatabaseError when the database cannot be reached or fails.
    template <class Use> auto With(Use use) -> decltype(use(*(CDatabase*)nullptr))
    {
        CDatabase* db = Borrow();
        try {
            auto result = use(*db);
            Return(db);
            return result;
        } catch (...) {
            Return(db);
            throw;
        }
    }

  private:
    CDatabase* Borrow();
    void Return(CDatabase* db);

    std::string m_url;
    std::mutex m_mutex;
    std::condition_variable m_free;
    std::vector<CDatabase*> m_idle; // open connections not lent
    size_t m_lendable;              // connections that may still be lent
};
