// Requests per client address per minute: each address has a bucket of
// `perMinute` requests that refills evenly over a minute.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>

class CRateLimit
{
  public:
    // 0 requests a minute: no limit.
    explicit CRateLimit(uint32_t perMinute);
    // True when `address` may make a request at `nowMs` (a steady clock's
    // milliseconds), and counts it.
    bool Allow(const std::string& address, int64_t nowMs);

  private:
    struct Bucket {
        double tokens;
        int64_t last;
    };
    uint32_t m_perMinute;
    std::mutex m_mutex;
    std::unordered_map<std::string, Bucket> m_buckets;
};
