// libmicrohttpd reads the requests; this file bounds them and answers them.
// Its callbacks run in the one polling thread; the workers and the sweeper
// share the peers and the queue with it under m_mutex. Every answer,
// refusals included, is made by Answer() from an HttpResponse, except the
// 408 the sweeper writes to a connection that took too long.
#include "board/Server.h"
#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <microhttpd.h>
#include <netdb.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

namespace
{

int64_t NowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// A token character of RFC 9110, for methods and header names.
bool TokenChar(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           (c != 0 && strchr("!#$%&'*+-.^_`|~", c));
}

std::string Lower(std::string text)
{
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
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

struct CServer::Peer {
    enum State { Waiting, Working, Writing, Cut };
    ::Address address;
    bool proxy = false;
    int socket = -1;
    State state = Waiting;
    int64_t since = 0; // when the state began
};

struct CServer::Exchange {
    Peer* peer = nullptr;
    MHD_Connection* connection = nullptr;
    HttpRequest request;
    ::Address client;
    bool checked = false;
    bool answered = false;
    bool dispatched = false;
    bool repeated = false; // a header sent once came twice
    bool badHeader = false;
    HttpResponse response;
    int64_t started = 0;
};

// The C callbacks, with the server in `cls`.
struct ServerCallbacks {
    static MHD_Result Accept(void* cls, const sockaddr* address, socklen_t)
    {
        CServer& server = *static_cast<CServer*>(cls);
        Address peer;
        if (!AddressOf(address, peer))
            return MHD_NO;
        for (const Address& proxy : server.m_proxies)
            if (proxy == peer)
                return MHD_YES;
        std::lock_guard<std::mutex> lock(server.m_mutex);
        const auto found = server.m_perAddress.find(peer.Key());
        const bool room = found == server.m_perAddress.end() ||
                          found->second < server.m_settings.connectionsPerAddress;
        return room ? MHD_YES : MHD_NO;
    }

    static void Notify(void* cls, MHD_Connection* connection, void** context,
                       MHD_ConnectionNotificationCode code)
    {
        CServer& server = *static_cast<CServer*>(cls);
        std::lock_guard<std::mutex> lock(server.m_mutex);
        if (code == MHD_CONNECTION_NOTIFY_STARTED) {
            auto* peer = new CServer::Peer;
            const MHD_ConnectionInfo* info =
                MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CLIENT_ADDRESS);
            AddressOf(info ? info->client_addr : nullptr, peer->address);
            info = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CONNECTION_FD);
            peer->socket = info ? info->connect_fd : -1;
            peer->since = NowMs();
            for (const Address& proxy : server.m_proxies)
                peer->proxy = peer->proxy || proxy == peer->address;
            if (!peer->proxy)
                ++server.m_perAddress[peer->address.Key()];
            server.m_peers.insert(peer);
            *context = peer;
        } else if (auto* peer = static_cast<CServer::Peer*>(*context)) {
            if (!peer->proxy) {
                const auto found = server.m_perAddress.find(peer->address.Key());
                if (found != server.m_perAddress.end() && --found->second == 0)
                    server.m_perAddress.erase(found);
            }
            server.m_peers.erase(peer);
            delete peer;
            *context = nullptr;
        }
    }

    // Called once the request line is in: the target as sent.
    static void* Begin(void*, const char* uri, MHD_Connection* connection)
    {
        auto* exchange = new CServer::Exchange;
        exchange->connection = connection;
        exchange->request.target = uri ? uri : "";
        const MHD_ConnectionInfo* info =
            MHD_get_connection_info(connection, MHD_CONNECTION_INFO_SOCKET_CONTEXT);
        exchange->peer = info ? static_cast<CServer::Peer*>(info->socket_context) : nullptr;
        return exchange;
    }

    static MHD_Result Header(void* cls, MHD_ValueKind, const char* key, const char* value)
    {
        auto& exchange = *static_cast<CServer::Exchange*>(cls);
        const std::string name = Lower(key ? key : "");
        const std::string text = Trim(value ? value : "");
        exchange.badHeader = exchange.badHeader || name.empty();
        for (const char c : name)
            exchange.badHeader = exchange.badHeader || !TokenChar(c);
        for (const char c : text)
            exchange.badHeader = exchange.badHeader || (c < ' ' && c != '\t') || c == 0x7f;
        auto& headers = exchange.request.headers;
        const auto found = headers.find(name);
        if (found == headers.end())
            headers[name] = text;
        else if (name == "content-length" || name == "host")
            exchange.repeated = true;
        else
            found->second += ", " + text;
        return MHD_YES;
    }

    static MHD_Result Answer(CServer& server, CServer::Exchange& exchange)
    {
        const HttpResponse& answer = exchange.response;
        MHD_Response* response = MHD_create_response_from_buffer(
            answer.body.size(), const_cast<char*>(answer.body.data()), MHD_RESPMEM_MUST_COPY);
        if (!response)
            return MHD_NO;
        if (!answer.body.empty() || answer.status != 204)
            MHD_add_response_header(response, "Content-Type", "application/json");
        MHD_add_response_header(response, "Cache-Control", "no-store");
        MHD_add_response_header(response, "X-Content-Type-Options", "nosniff");
        for (const auto& header : answer.headers)
            MHD_add_response_header(response, header.first.c_str(), header.second.c_str());
        if (answer.status == 429)
            MHD_add_response_header(response, "Retry-After", "60");
        if (server.m_stopping)
            MHD_add_response_header(response, "Connection", "close");
        {
            // Before it is queued: the sweeper writes to a connection only
            // while no answer is on its way.
            std::lock_guard<std::mutex> lock(server.m_mutex);
            if (exchange.peer) {
                exchange.peer->state = CServer::Peer::Writing;
                exchange.peer->since = NowMs();
            }
        }
        const MHD_Result queued =
            MHD_queue_response(exchange.connection, unsigned(answer.status), response);
        MHD_destroy_response(response);
        if (server.m_settings.logRequests) {
            // The path only: no header, body or query reaches the log.
            const HttpRequest& request = exchange.request;
            fprintf(stderr, "%s %s %s %d %lld ms\n", exchange.client.Text().c_str(),
                    request.method.c_str(), request.path.empty() ? "-" : request.path.c_str(),
                    answer.status, (long long)(NowMs() - exchange.started));
        }
        return queued;
    }

    static MHD_Result Refuse(CServer& server, CServer::Exchange& exchange, int status,
                             const char* sentence)
    {
        exchange.response = ErrorResponse(status, sentence);
        exchange.answered = true;
        return Answer(server, exchange);
    }

    static MHD_Result Access(void* cls, MHD_Connection* connection, const char*, const char* method,
                             const char* version, const char* upload, size_t* uploadSize,
                             void** context)
    {
        CServer& server = *static_cast<CServer*>(cls);
        auto* exchange = static_cast<CServer::Exchange*>(*context);
        if (!exchange)
            return MHD_NO;
        if (exchange->answered)
            return exchange->dispatched ? Answer(server, *exchange) : MHD_YES;
        if (!exchange->checked) {
            exchange->checked = true;
            exchange->started = NowMs();
            HttpRequest& request = exchange->request;
            request.method = method ? method : "";
            const size_t question = request.target.find('?');
            request.path = request.target.substr(0, question);
            request.query =
                question == std::string::npos ? "" : request.target.substr(question + 1);
            MHD_get_connection_values(connection, MHD_HEADER_KIND, Header, exchange);
            exchange->client = server.ClientOf(*exchange);
            const MHD_ConnectionInfo* info =
                MHD_get_connection_info(connection, MHD_CONNECTION_INFO_REQUEST_HEADER_SIZE);
            const std::string http = version ? version : "";
            if (http != "HTTP/1.1" && http != "HTTP/1.0")
                return Refuse(server, *exchange, 505, "The board speaks HTTP/1.1.");
            if (!server.Check(*exchange, info ? info->header_size : 0))
                return Answer(server, *exchange);
            return MHD_YES;
        }
        if (*uploadSize > 0) {
            if (exchange->request.body.size() + *uploadSize > server.m_settings.bodyLimit) {
                *uploadSize = 0;
                return Refuse(server, *exchange, 413, "The request is too large.");
            }
            exchange->request.body.append(upload, *uploadSize);
            *uploadSize = 0;
            return MHD_YES;
        }
        // The whole request is in: a worker answers it, then resumes the
        // connection, and this is called again to send the answer.
        MHD_suspend_connection(connection);
        std::lock_guard<std::mutex> lock(server.m_mutex);
        exchange->dispatched = true;
        if (exchange->peer)
            exchange->peer->state = CServer::Peer::Working;
        ++server.m_working;
        server.m_queue.push_back(exchange);
        server.m_wake.notify_all();
        return MHD_YES;
    }

    static void Completed(void* cls, MHD_Connection*, void** context, MHD_RequestTerminationCode)
    {
        CServer& server = *static_cast<CServer*>(cls);
        auto* exchange = static_cast<CServer::Exchange*>(*context);
        if (!exchange)
            return;
        *context = nullptr;
        std::lock_guard<std::mutex> lock(server.m_mutex);
        if (exchange->peer && exchange->peer->state != CServer::Peer::Cut) {
            exchange->peer->state = CServer::Peer::Waiting;
            exchange->peer->since = NowMs();
        }
        if (exchange->dispatched && --server.m_working == 0)
            server.m_quiet.notify_all();
        delete exchange;
    }
};

CServer::CServer(const ServerSettings& settings, Handler handler)
    : m_settings(settings), m_handler(std::move(handler)), m_limit(settings.ratePerMinute)
{
    HttpResponse late = ErrorResponse(408, "The request took too long to arrive.");
    m_timedOut = "HTTP/1.1 408 Request Timeout\r\nContent-Type: application/json\r\n"
                 "Content-Length: " +
                 std::to_string(late.body.size()) +
                 "\r\nCache-Control: no-store\r\nConnection: close\r\n\r\n" + late.body;
}

CServer::~CServer()
{
    Finish();
    for (const int end : m_wakePipe)
        if (end >= 0)
            close(end);
}

bool CServer::Check(Exchange& exchange, size_t headerSize)
{
    const HttpRequest& request = exchange.request;
    auto refuse = [&](int status, const char* sentence) {
        exchange.response = ErrorResponse(status, sentence);
        exchange.answered = true;
        return false;
    };
    bool badLine = request.method.empty() || request.target.empty() || request.target[0] != '/';
    for (const char c : request.method)
        badLine = badLine || !TokenChar(c);
    for (const char c : request.target)
        badLine = badLine || c <= ' ' || c == 0x7f;
    if (badLine)
        return refuse(400, "The request line is not one the board reads.");
    if (exchange.badHeader)
        return refuse(400, "A header of the request is not one the board reads.");
    if (exchange.repeated)
        return refuse(400, "The request repeats a header that is sent once.");
    if (headerSize > m_settings.headerLimit)
        return refuse(431, "The request's headers are too large.");
    if (!request.headers.count("host"))
        return refuse(400, "The request has no Host header.");
    if (request.headers.count("transfer-encoding"))
        return refuse(501, "The board takes bodies with a Content-Length only.");
    const std::string length = request.Header("content-length");
    if (!length.empty()) {
        if (length.size() > 12)
            return refuse(413, "The request is too large.");
        size_t value = 0;
        for (const char c : length) {
            if (c < '0' || c > '9')
                return refuse(400, "The request's Content-Length is not a number.");
            value = value * 10 + size_t(c - '0');
        }
        if (value > m_settings.bodyLimit)
            return refuse(413, "The request is too large.");
    }
    // Health checks are cheap and are what a balancer asks most; the
    // connections they come on are counted all the same.
    if (request.path != "/api/health" && !m_limit.Allow(exchange.client, NowMs()))
        return refuse(429, "Too many requests from your address; try again in a minute.");
    return true;
}

::Address CServer::ClientOf(const Exchange& exchange) const
{
    const ::Address peer = exchange.peer ? exchange.peer->address : ::Address();
    if (!exchange.peer || !exchange.peer->proxy)
        return peer;
    // As nginx's real_ip module reads it: the last address, the one the
    // trusted proxy appended. Anything before it is the client's own text.
    const std::string forwarded = exchange.request.Header("x-forwarded-for");
    const size_t comma = forwarded.rfind(',');
    ::Address client;
    if (ReadAddress(Trim(comma == std::string::npos ? forwarded : forwarded.substr(comma + 1)),
                    client))
        return client;
    return peer;
}

bool CServer::Listen(std::string& error)
{
    for (const std::string& proxy : m_settings.proxies) {
        ::Address address;
        if (!ReadAddress(proxy, address)) {
            error = "--proxy takes an IP address, not " + proxy;
            return false;
        }
        m_proxies.push_back(address);
    }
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
        listen(m_listener, 1024) != 0) {
        error = "cannot listen on " + m_settings.listen + ": " + strerror(errno);
        freeaddrinfo(found);
        return false;
    }
    freeaddrinfo(found);
    return Start(true, error);
}

bool CServer::Open(std::string& error)
{
    return Start(false, error);
}

bool CServer::Start(bool listening, std::string& error)
{
    if (pipe2(m_wakePipe, O_CLOEXEC) != 0) {
        error = std::string("cannot make a pipe: ") + strerror(errno);
        return false;
    }
    // Every connection allowed needs a descriptor.
    rlimit files = {};
    if (getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
        files.rlim_cur = files.rlim_max;
        setrlimit(RLIMIT_NOFILE, &files);
    }
    const unsigned flags = MHD_USE_INTERNAL_POLLING_THREAD | MHD_USE_EPOLL |
                           MHD_ALLOW_SUSPEND_RESUME | (listening ? 0 : MHD_USE_NO_LISTEN_SOCKET);
    // Room for the headers, and the body passed on in pieces.
    const size_t memory = m_settings.headerLimit + 8192;
    // The sweeper keeps the board's own time; libmicrohttpd's, later, is a
    // backstop for connections that went quiet.
    const unsigned backstop = unsigned(m_settings.timeoutMs / 1000) * 2 + 1;
    MHD_OptionItem options[] = {
        {MHD_OPTION_CONNECTION_LIMIT, intptr_t(m_settings.connections), nullptr},
        {MHD_OPTION_CONNECTION_TIMEOUT, intptr_t(backstop), nullptr},
        {MHD_OPTION_CONNECTION_MEMORY_LIMIT, intptr_t(memory), nullptr},
        {MHD_OPTION_NOTIFY_CONNECTION, intptr_t(&ServerCallbacks::Notify), this},
        {MHD_OPTION_NOTIFY_COMPLETED, intptr_t(&ServerCallbacks::Completed), this},
        {MHD_OPTION_URI_LOG_CALLBACK, intptr_t(&ServerCallbacks::Begin), this},
        {listening ? MHD_OPTION_LISTEN_SOCKET : MHD_OPTION_END, m_listener, nullptr},
        {MHD_OPTION_END, 0, nullptr},
    };
    m_daemon = MHD_start_daemon(flags, 0, &ServerCallbacks::Accept, this, &ServerCallbacks::Access,
                                this, MHD_OPTION_ARRAY, options, MHD_OPTION_END);
    if (!m_daemon) {
        error = "cannot start answering on " + m_settings.listen;
        return false;
    }
    for (size_t i = 0; i < m_settings.workers; ++i)
        m_threads.emplace_back(&CServer::Work, this);
    m_threads.emplace_back(&CServer::Sweep, this);
    return true;
}

bool CServer::Adopt(int socket, const sockaddr* peer, socklen_t length)
{
    return MHD_add_connection(m_daemon, socket, peer, length) == MHD_YES;
}

std::string CServer::Address() const
{
    sockaddr_storage address = {};
    socklen_t length = sizeof address;
    getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length);
    ::Address host;
    AddressOf(reinterpret_cast<sockaddr*>(&address), host);
    const bool v6 = address.ss_family == AF_INET6;
    const int port = ntohs(v6 ? reinterpret_cast<sockaddr_in6&>(address).sin6_port
                              : reinterpret_cast<sockaddr_in&>(address).sin_port);
    return (v6 ? "[" + host.Text() + "]" : host.Text()) + ":" + std::to_string(port);
}

void CServer::Stop()
{
    m_stopping = true;
    // Async-signal-safe: wakes Serve().
    const char byte = 0;
    if (write(m_wakePipe[1], &byte, 1) < 0) {
    }
}

void CServer::Serve()
{
    char byte;
    while (!m_stopping)
        if (read(m_wakePipe[0], &byte, 1) < 0 && errno != EINTR)
            break;
    Finish();
}

void CServer::Finish()
{
    if (m_finished || !m_daemon)
        return;
    m_finished = true;
    m_stopping = true;
    // No new connection; the requests under way are answered, with
    // Connection: close; then the rest are closed.
    const MHD_socket listener = MHD_quiesce_daemon(m_daemon);
    if (listener != MHD_INVALID_SOCKET)
        close(listener);
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_quiet.wait(lock, [this] { return m_working == 0; });
    }
    MHD_stop_daemon(m_daemon);
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_ending = true;
        m_wake.notify_all();
    }
    for (std::thread& thread : m_threads)
        thread.join();
}

void CServer::Work()
{
    for (;;) {
        Exchange* exchange;
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_wake.wait(lock, [this] { return m_ending || !m_queue.empty(); });
            if (m_queue.empty())
                return;
            exchange = m_queue.front();
            m_queue.pop_front();
        }
        try {
            exchange->response = m_handler(exchange->request);
        } catch (const std::exception& failure) {
            fprintf(stderr, "crawlway-board: %s\n", failure.what());
            exchange->response = Unavailable();
        }
        exchange->answered = true;
        // The exchange is the polling thread's again from here.
        MHD_resume_connection(exchange->connection);
    }
}

void CServer::Sweep()
{
    const int64_t timeout = m_settings.timeoutMs;
    std::unique_lock<std::mutex> lock(m_mutex);
    while (!m_ending) {
        m_wake.wait_for(lock, std::chrono::milliseconds(std::min<int64_t>(250, timeout / 4 + 1)));
        const int64_t now = NowMs();
        for (Peer* peer : m_peers) {
            if ((peer->state != Peer::Waiting && peer->state != Peer::Writing) ||
                now - peer->since < timeout || peer->socket < 0)
                continue;
            // A request not whole in time is told so; an answer not taken
            // in time is cut. Either way libmicrohttpd sees the connection
            // end and closes it, calling Notify, which needs this lock: the
            // socket is still open here.
            if (peer->state == Peer::Waiting &&
                send(peer->socket, m_timedOut.data(), m_timedOut.size(),
                     MSG_NOSIGNAL | MSG_DONTWAIT) < 0) {
            }
            shutdown(peer->socket, SHUT_RDWR);
            peer->state = Peer::Cut;
        }
    }
}
