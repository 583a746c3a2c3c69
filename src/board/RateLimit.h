// Requests per client address per minute: each address key (an IPv4
// address, an IPv6 /64) has a bucket of `perMinute` requests that refills
// evenly over a minute.
#pragma once

#include "board/Address.h"
#include <cstdint>
#include <mutex>
#include <unordered_map>

class CRateLimit
{
  public:
    // 0 requests a minute: no limit. At most `capacity` buckets are kept.
    explicit CRateLimit(uint32_t perMinute, size_t capacity = 65536);
    // True when the key of `address` may make a request at `nowMs` (a steady
    // clock's milliseconds), and counts it.
    bool Allow(const Address& address, int64_t nowMs);
    size_t Buckets();

  private:
    struct Bucket {
        double tokens;
        int64_t last;
    };
    void MakeRoom(int64_t nowMs);

    uint32_t m_perMinute;
    size_t m_capacity;
    std::mutex m_mutex;
    std::unordered_map<Address, Bucket, AddressHash> m_buckets;
};
