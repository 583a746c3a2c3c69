// The buckets are this process's own: behind a balancer, each board process
// limits what reaches it. Memory is bounded by the capacity, whatever
// clients send: a bucket untouched for a minute is full again and
// forgotten, and when even that leaves no room, the longest untouched half
// goes.
#include "board/RateLimit.h"
#include <algorithm>
#include <vector>

CRateLimit::CRateLimit(uint32_t perMinute, size_t capacity)
    : m_perMinute(perMinute), m_capacity(std::max<size_t>(capacity, 2))
{
    m_buckets.reserve(m_capacity);
}

size_t CRateLimit::Buckets()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_buckets.size();
}

void CRateLimit::MakeRoom(int64_t nowMs)
{
    for (auto i = m_buckets.begin(); i != m_buckets.end();)
        i = nowMs - i->second.last >= 60000 ? m_buckets.erase(i) : std::next(i);
    if (m_buckets.size() < m_capacity)
        return;
    std::vector<int64_t> times;
    times.reserve(m_buckets.size());
    for (const auto& bucket : m_buckets)
        times.push_back(bucket.second.last);
    auto middle = times.begin() + times.size() / 2;
    std::nth_element(times.begin(), middle, times.end());
    const int64_t cut = *middle;
    for (auto i = m_buckets.begin(); i != m_buckets.end();)
        i = i->second.last <= cut ? m_buckets.erase(i) : std::next(i);
}

bool CRateLimit::Allow(const Address& address, int64_t nowMs)
{
    if (m_perMinute == 0)
        return true;
    const double perMs = m_perMinute / 60000.0;
    const Address key = address.Key();
    std::lock_guard<std::mutex> lock(m_mutex);
    auto found = m_buckets.find(key);
    if (found == m_buckets.end()) {
        if (m_buckets.size() >= m_capacity)
            MakeRoom(nowMs);
        found = m_buckets.emplace(key, Bucket{double(m_perMinute), nowMs}).first;
    }
    Bucket& bucket = found->second;
    bucket.tokens = std::min(double(m_perMinute), bucket.tokens + (nowMs - bucket.last) * perMs);
    bucket.last = nowMs;
    if (bucket.tokens < 1)
        return false;
    bucket.tokens -= 1;
    return true;
}
