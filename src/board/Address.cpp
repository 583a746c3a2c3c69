// Addresses read with inet_pton and kept as sixteen bytes, and the
// listening socket bound with getaddrinfo.
#include "board/Address.h"
#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netdb.h>
#include <netinet/in.h>
#include <unistd.h>

namespace
{

const uint8_t Mapped[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};

bool IsV4(const Address& address)
{
    return memcmp(address.bytes.data(), Mapped, sizeof Mapped) == 0;
}

} // namespace

std::string Address::Text() const
{
    char text[INET6_ADDRSTRLEN] = "";
    if (IsV4(*this))
        inet_ntop(AF_INET, bytes.data() + 12, text, sizeof text);
    else
        inet_ntop(AF_INET6, bytes.data(), text, sizeof text);
    return text;
}

Address Address::Key() const
{
    Address key = *this;
    if (!IsV4(key))
        memset(key.bytes.data() + 8, 0, 8);
    return key;
}

size_t AddressHash::operator()(const Address& address) const
{
    // FNV-1a: the keys are few and short, and a client cannot choose many
    // of them without holding the addresses.
    uint64_t hash = 1469598103934665603ull;
    for (const uint8_t byte : address.bytes)
        hash = (hash ^ byte) * 1099511628211ull;
    return size_t(hash);
}

bool ReadAddress(const std::string& text, Address& address)
{
    if (text.size() >= INET6_ADDRSTRLEN)
        return false;
    in_addr v4;
    if (inet_pton(AF_INET, text.c_str(), &v4) == 1) {
        memcpy(address.bytes.data(), Mapped, sizeof Mapped);
        memcpy(address.bytes.data() + 12, &v4, 4);
        return true;
    }
    return inet_pton(AF_INET6, text.c_str(), address.bytes.data()) == 1;
}

bool AddressOf(const sockaddr* peer, Address& address)
{
    if (peer && peer->sa_family == AF_INET) {
        memcpy(address.bytes.data(), Mapped, sizeof Mapped);
        memcpy(address.bytes.data() + 12, &reinterpret_cast<const sockaddr_in*>(peer)->sin_addr, 4);
        return true;
    }
    if (peer && peer->sa_family == AF_INET6) {
        memcpy(address.bytes.data(), &reinterpret_cast<const sockaddr_in6*>(peer)->sin6_addr, 16);
        return true;
    }
    return false;
}

int ListenOn(const std::string& listen, std::string& error)
{
    std::string host = listen, port;
    const size_t colon = host.rfind(':');
    if (colon == std::string::npos) {
        error = "--listen takes ADDRESS:PORT, not " + listen;
        return -1;
    }
    port = host.substr(colon + 1);
    host = host.substr(0, colon);
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']')
        host = host.substr(1, host.size() - 2);
    addrinfo hints = {};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
    addrinfo* found = nullptr;
    const int looked =
        getaddrinfo(host.empty() ? nullptr : host.c_str(), port.c_str(), &hints, &found);
    if (looked != 0) {
        error = "cannot listen on " + listen + ": " + gai_strerror(looked);
        return -1;
    }
    const int listener =
        socket(found->ai_family, found->ai_socktype | SOCK_CLOEXEC, found->ai_protocol);
    const int yes = 1;
    if (listener >= 0)
        setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    if (listener < 0 || bind(listener, found->ai_addr, found->ai_addrlen) != 0 ||
        ::listen(listener, 1024) != 0) {
        error = "cannot listen on " + listen + ": " + strerror(errno);
        if (listener >= 0)
            close(listener);
        freeaddrinfo(found);
        return -1;
    }
    freeaddrinfo(found);
    return listener;
}
