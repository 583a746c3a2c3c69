// The peers are libmicrohttpd's connections, told of by its callbacks in
// its polling thread; the sweeper reads them under the same lock. A peer is
// forgotten (Closed) before libmicrohttpd closes its socket, so the sweeper
// never writes to a socket that is no longer this peer's.
#include "board/Connections.h"
#include <algorithm>
#include <chrono>
#include <sys/socket.h>

int64_t NowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

CConnections::CConnections(size_t perAddress, int64_t timeoutMs, std::string lateAnswer)
    : m_perAddress(perAddress), m_timeoutMs(timeoutMs), m_lateAnswer(std::move(lateAnswer))
{
}

CConnections::~CConnections()
{
    Stop();
    for (Peer* peer : m_peers)
        delete peer;
}

void CConnections::AddProxy(const Address& proxy)
{
    m_proxies.push_back(proxy);
}

bool CConnections::IsProxy(const Address& address) const
{
    return std::find(m_proxies.begin(), m_proxies.end(), address) != m_proxies.end();
}

bool CConnections::MayOpen(const Address& address)
{
    if (IsProxy(address))
        return true;
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto found = m_counts.find(address.Key());
    return found == m_counts.end() || found->second < m_perAddress;
}

Peer* CConnections::Opened(const Address& address, int socket)
{
    auto* peer = new Peer;
    peer->address = address;
    peer->proxy = IsProxy(address);
    peer->socket = socket;
    peer->since = NowMs();
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!peer->proxy)
        ++m_counts[address.Key()];
    m_peers.insert(peer);
    return peer;
}

void CConnections::Closed(Peer* peer)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!peer->proxy) {
        const auto found = m_counts.find(peer->address.Key());
        if (found != m_counts.end() && --found->second == 0)
            m_counts.erase(found);
    }
    m_peers.erase(peer);
    delete peer;
}

void CConnections::Set(Peer* peer, Peer::State state)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (peer->state == Peer::Cut)
        return;
    peer->state = state;
    peer->since = NowMs();
}

void CConnections::Start()
{
    m_sweeper = std::thread(&CConnections::Sweep, this);
}

void CConnections::Stop()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stopping = true;
        m_wake.notify_all();
    }
    if (m_sweeper.joinable())
        m_sweeper.join();
}

void CConnections::Sweep()
{
    const auto period = std::chrono::milliseconds(std::min<int64_t>(250, m_timeoutMs / 4 + 1));
    std::unique_lock<std::mutex> lock(m_mutex);
    while (!m_stopping) {
        m_wake.wait_for(lock, period);
        const int64_t now = NowMs();
        for (Peer* peer : m_peers) {
            if ((peer->state != Peer::Waiting && peer->state != Peer::Writing) ||
                now - peer->since < m_timeoutMs || peer->socket < 0)
                continue;
            // A request not whole in time is told so; an answer not taken
            // in time is cut. Either way libmicrohttpd sees the connection
            // end, and closes it.
            if (peer->state == Peer::Waiting &&
                send(peer->socket, m_lateAnswer.data(), m_lateAnswer.size(),
                     MSG_NOSIGNAL | MSG_DONTWAIT) < 0) {
            }
            shutdown(peer->socket, SHUT_RDWR);
            peer->state = Peer::Cut;
        }
    }
}
