// Sockets and threads. A connection's thread blocks only in poll(), with the
// time its request has left, so a slow client is cut off; an idle
// keep-alive connection is closed after the same time.
#include "board/Server.h"
#include "board/Api.h"
#include "board/RequestReader.h"
#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace
{

const char* Reason(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 204:
        return "No Content";
    case 400:
        return "Bad Request";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 405:
        return "Method Not Allowed";
    case 408:
        return "Request Timeout";
    case 413:
        return "Content Too Large";
    case 422:
        return "Unprocessable Content";
    case 429:
        return "Too Many Requests";
    case 431:
        return "Request Header Fields Too Large";
    case 501:
        return "Not Implemented";
    case 503:
        return "Service Unavailable";
    case 505:
        return "HTTP Version Not Supported";
    }
    return "Error";
}

int64_t NowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Writes all of `data` before `deadline`; false when the client is gone or
// too slow to take it.
bool SendAll(int socket, const std::string& data, int64_t deadline)
{
    size_t sent = 0;
    while (sent < data.size()) {
        const ssize_t n = send(socket, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
        if (n > 0) {
            sent += size_t(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            const int64_t left = deadline - NowMs();
            pollfd wait = {socket, POLLOUT, 0};
            if (left <= 0 || poll(&wait, 1, int(left)) <= 0)
                return false;
            continue;
        }
        return false;
    }
    return true;
}

std::string Format(const HttpResponse& response, bool keepAlive, bool head)
{
    std::string text =
        "HTTP/1.1 " + std::to_string(response.status) + " " + Reason(response.status) + "\r\n";
    if (!response.body.empty() || response.status != 204)
        text += "Content-Type: application/json\r\n";
    text += "Content-Length: " + std::to_string(response.body.size()) + "\r\n";
    text += "Cache-Control: no-store\r\nX-Content-Type-Options: nosniff\r\n";
    for (const auto& header : response.headers)
        text += header.first + ": " + header.second + "\r\n";
    if (response.status == 429)
        text += "Retry-After: 60\r\n";
    text += keepAlive ? "Connection: keep-alive\r\n\r\n" : "Connection: close\r\n\r\n";
    return head ? text : text + response.body;
}

std::string PeerText(const sockaddr_storage& address)
{
    char text[INET6_ADDRSTRLEN] = "";
    if (address.ss_family == AF_INET)
        inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in&>(address).sin_addr, text,
                  sizeof text);
    else if (address.ss_family == AF_INET6)
        inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6&>(address).sin6_addr, text,
                  sizeof text);
    return text;
}

std::string Trim(const std::string& text)
{
    const size_t first = text.find_first_not_of(" \t");
    return first == std::string::npos
               ? ""
               : text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

} // namespace

CServer::CServer(const ServerSettings& settings, CApi& api)
    : m_settings(settings), m_api(api), m_limit(settings.ratePerMinute)
{
}

bool CServer::Listen(std::string& error)
{
    std::string host = m_settings.listen, port;
    const size_t colon = host.rfind(':');
    if (colon == std::string::npos) {
        error = "--listen takes ADDRESS:PORT, not " + m_settings.listen;
        return false;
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
        error = "cannot listen on " + m_settings.listen + ": " + gai_strerror(looked);
        return false;
    }
    m_listener = socket(found->ai_family, found->ai_socktype | SOCK_CLOEXEC, found->ai_protocol);
    const int yes = 1;
    if (m_listener >= 0)
        setsockopt(m_listener, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    if (m_listener < 0 || bind(m_listener, found->ai_addr, found->ai_addrlen) != 0 ||
        listen(m_listener, 512) != 0) {
        error = "cannot listen on " + m_settings.listen + ": " + strerror(errno);
        freeaddrinfo(found);
        return false;
    }
    freeaddrinfo(found);
    if (pipe2(m_wakePipe, O_CLOEXEC) != 0) {
        error = std::string("cannot make a pipe: ") + strerror(errno);
        return false;
    }
    return true;
}

std::string CServer::Address() const
{
    sockaddr_storage address = {};
    socklen_t length = sizeof address;
    getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length);
    const int port =
        ntohs(address.ss_family == AF_INET6 ? reinterpret_cast<sockaddr_in6&>(address).sin6_port
                                            : reinterpret_cast<sockaddr_in&>(address).sin_port);
    const std::string host = PeerText(address);
    return (address.ss_family == AF_INET6 ? "[" + host + "]" : host) + ":" + std::to_string(port);
}

void CServer::Stop()
{
    m_stopping = true;
    // Async-signal-safe: wakes the accepting loop.
    const char byte = 0;
    if (write(m_wakePipe[1], &byte, 1) < 0) {
    }
}

void CServer::Serve()
{
    while (!m_stopping) {
        pollfd waits[2] = {{m_listener, POLLIN, 0}, {m_wakePipe[0], POLLIN, 0}};
        if (poll(waits, 2, -1) < 0 && errno != EINTR)
            break;
        if (m_stopping || !(waits[0].revents & POLLIN))
            continue;
        sockaddr_storage peer = {};
        socklen_t length = sizeof peer;
        const int socket = accept4(m_listener, reinterpret_cast<sockaddr*>(&peer), &length,
                                   SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (socket < 0)
            continue;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_open >= m_settings.connections) {
                SendAll(socket, Format(Unavailable(), false, false), NowMs() + 1000);
                close(socket);
                continue;
            }
            ++m_open;
        }
        const int yes = 1;
        setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
        std::thread(&CServer::Connection, this, socket, PeerText(peer)).detach();
    }
    close(m_listener);
    // The requests under way are answered; idle connections notice the stop
    // within their next poll.
    std::unique_lock<std::mutex> lock(m_mutex);
    m_idle.wait(lock, [this] { return m_open == 0; });
}

std::string CServer::ClientOf(const HttpRequest& request, const std::string& peer) const
{
    bool trusted = false;
    for (const std::string& proxy : m_settings.proxies)
        trusted = trusted || proxy == peer;
    if (!trusted)
        return peer;
    // The proxy's own view of the client: X-Real-IP, or the last address it
    // added to X-Forwarded-For.
    const std::string real = Trim(request.Header("x-real-ip"));
    if (!real.empty())
        return real;
    const std::string forwarded = request.Header("x-forwarded-for");
    const size_t comma = forwarded.rfind(',');
    const std::string last =
        Trim(comma == std::string::npos ? forwarded : forwarded.substr(comma + 1));
    return last.empty() ? peer : last;
}

void CServer::Connection(int socket, std::string peer)
{
    CRequestReader reader(m_settings.headerLimit, m_settings.bodyLimit);
    const int64_t timeout = int64_t(m_settings.timeoutSeconds) * 1000;
    CRequestReader::State state = CRequestReader::StateMore;
    int64_t deadline = NowMs() + timeout;
    char buffer[16384];
    for (;;) {
        // Reads until a whole request is in, it is refused, or time runs out.
        while (state == CRequestReader::StateMore) {
            const int64_t left = deadline - NowMs();
            if (left <= 0 || (m_stopping && !reader.Started()))
                break;
            // Short waits while idle, so that a stop is noticed.
            pollfd wait = {socket, POLLIN, 0};
            const int ready =
                poll(&wait, 1, int(reader.Started() ? left : std::min<int64_t>(left, 250)));
            if (ready < 0 && errno != EINTR)
                break;
            if (ready <= 0)
                continue;
            const ssize_t n = recv(socket, buffer, sizeof buffer, 0);
            if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR))
                break;
            if (n > 0)
                state = reader.Feed(buffer, size_t(n));
        }
        if (state == CRequestReader::StateMore) {
            // Out of time with part of a request in: told, then cut off.
            if (reader.Started() && deadline - NowMs() <= 0)
                SendAll(socket,
                        Format(ErrorResponse(408, "The request took too long to arrive."), false,
                               false),
                        NowMs() + 1000);
            break;
        }
        const auto started = std::chrono::steady_clock::now();
        HttpResponse response;
        bool keepAlive = false;
        const HttpRequest& request = reader.m_request;
        std::string client = peer;
        if (state == CRequestReader::StateBad) {
            response = ErrorResponse(reader.m_status, reader.m_error);
        } else {
            client = ClientOf(request, peer);
            reader.m_request.client = client;
            keepAlive = request.keepAlive && !m_stopping;
            if (request.path != "/api/health" && !m_limit.Allow(client, NowMs()))
                response = ErrorResponse(
                    429, "Too many requests from your address; try again in a minute.");
            else
                response = m_api.Handle(request);
        }
        if (m_settings.logRequests) {
            // The path only: no header, body or query reaches the log.
            const double ms = std::chrono::duration<double, std::milli>(
                                  std::chrono::steady_clock::now() - started)
                                  .count();
            fprintf(stderr, "%s %s %s %d %.1f ms\n", client.c_str(),
                    state == CRequestReader::StateBad ? "-" : request.method.c_str(),
                    state == CRequestReader::StateBad ? "-" : request.path.c_str(), response.status,
                    ms);
        }
        if (!SendAll(socket, Format(response, keepAlive, request.method == "HEAD"),
                     NowMs() + timeout) ||
            !keepAlive)
            break;
        deadline = NowMs() + timeout;
        state = reader.Next();
    }
    // Closed for writing first, and what the client still sends read and
    // dropped for a moment: closing with unread bytes would reset the
    // connection and could lose the answer on its way.
    shutdown(socket, SHUT_WR);
    for (const int64_t until = NowMs() + 1000; NowMs() < until;) {
        pollfd wait = {socket, POLLIN, 0};
        if (poll(&wait, 1, int(std::max<int64_t>(until - NowMs(), 0))) <= 0 ||
            recv(socket, buffer, sizeof buffer, 0) <= 0)
            break;
    }
    close(socket);
    std::lock_guard<std::mutex> lock(m_mutex);
    if (--m_open == 0)
        m_idle.notify_all();
}
