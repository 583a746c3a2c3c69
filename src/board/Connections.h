// The board's open connections: how many each address key holds, and the
// time each has for its next request. A thread of its own cuts off those
// past their time, which libmicrohttpd alone would not: its wait is for a
// next byte, and a client sending a byte a moment never meets it.
#pragma once

#include "board/Address.h"
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

struct Peer {
    enum State { Waiting, Working, Writing, Cut };
    Address address;
    bool proxy = false;
    int socket = -1;
    State state = Waiting;
    int64_t since = 0; // when the state began, on a steady clock's ms
};

// Milliseconds on a clock that only goes forward: what connections' and
// requests' times are counted on.
int64_t NowMs();

class CConnections
{
  public:
    // Up to `perAddress` connections an address key; a request must be
    // whole within `timeoutMs` of the connection's opening or its last
    // answer, else `lateAnswer` is written to it and it is cut off.
    CConnections(size_t perAddress, int64_t timeoutMs, std::string lateAnswer);
    ~CConnections();
    CConnections(const CConnections&) = delete;
    CConnections& operator=(const CConnections&) = delete;

    void AddProxy(const Address& proxy);
    bool IsProxy(const Address& address) const;
    // True when `address` may open one more; a proxy always may.
    bool MayOpen(const Address& address);
    Peer* Opened(const Address& address, int socket);
    void Closed(Peer* peer);
    // A peer's new state, from now; a cut one stays cut.
    void Set(Peer* peer, Peer::State state);
    void Start();
    void Stop();

  private:
    void Sweep();

    size_t m_perAddress;
    int64_t m_timeoutMs;
    std::string m_lateAnswer;
    std::vector<Address> m_proxies;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stopping = false;
    std::unordered_set<Peer*> m_peers;
    std::unordered_map<Address, size_t, AddressHash> m_counts;
    std::thread m_sweeper;
};
