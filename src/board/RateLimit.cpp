// The buckets are this process's own: behind a balancer, each board process
// limits what reaches it. Full buckets are forgotten, so memory stays
// bounded by the addresses seen within a minute.
#include "board/RateLimit.h"
#include <algorithm>

CRateLimit::CRateLimit(uint32_t perMinute) : m_perMinute(perMinute) {}

bool CRateLimit::Allow(const std::string& address, int64_t nowMs)
{
    if (m_perMinute == 0)
        return true;
    const double perMs = m_perMinute / 60000.0;
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_buckets.size() > 100000) {
        for (auto i = m_buckets.begin(); i != m_buckets.end();)
            i = (nowMs - i->second.last) * perMs + i->second.tokens >= m_perMinute
                    ? m_buckets.erase(i)
                    : std::next(i);
    }
    auto found = m_buckets.find(address);
    if (found == m_buckets.end())
        found = m_buckets.emplace(address, Bucket{double(m_perMinute), nowMs}).first;
    Bucket& bucket = found->second;
    bucket.tokens = std::min(double(m_perMinute), bucket.tokens + (nowMs - bucket.last) * perMs);
    bucket.last = nowMs;
    if (bucket.tokens < 1)
        return false;
    bucket.tokens -= 1;
    return true;
}
