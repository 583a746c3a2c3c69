// libmicrohttpd reads the requests; this file answers them. Its callbacks
// run in its polling threads; the workers share the queue with them under
// m_mutex, and an exchange passes to a worker and back with the suspension
// of its connection. Every answer, refusals included, is made by Answer()
// from an HttpResponse, but for the 408 of CConnections.
#include "board/Server.h"
#include "board/ReadRequest.h"
#include "run/Text.h"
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

struct CServer::Exchange {
    Peer* peer = nullptr;
    MHD_Connection* connection = nullptr;
    HttpRequest request;
    ::Address client;
    bool checked = false;
    bool answered = false;
    bool dispatched = false;
    HttpResponse response;
    int64_t started = 0;
};

// The C callbacks, with the server in `cls`.
struct ServerCallbacks {
    static MHD_Result Accept(void* cls, const sockaddr* address, socklen_t)
    {
        Address peer;
        return AddressOf(address, peer) && static_cast<CServer*>(cls)->m_connections.MayOpen(peer)
                   ? MHD_YES
                   : MHD_NO;
    }

    static void Notify(void* cls, MHD_Connection* connection, void** context,
                       MHD_ConnectionNotificationCode code)
    {
        CConnections& connections = static_cast<CServer*>(cls)->m_connections;
        if (code == MHD_CONNECTION_NOTIFY_STARTED) {
            Address address;
            const MHD_ConnectionInfo* info =
                MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CLIENT_ADDRESS);
            AddressOf(info ? info->client_addr : nullptr, address);
            info = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CONNECTION_FD);
            *context = connections.Opened(address, info ? info->connect_fd : -1);
        } else if (*context) {
            connections.Closed(static_cast<Peer*>(*context));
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
        exchange->peer = info ? static_cast<Peer*>(info->socket_context) : nullptr;
        return exchange;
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
        // Before it is queued: the sweeper writes to a connection only while
        // no answer is on its way.
        if (exchange.peer)
            server.m_connections.Set(exchange.peer, Peer::Writing);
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
            exchange->client = exchange->peer ? exchange->peer->address : Address();
            if (!ReadRequest(connection, method, version, server.m_settings.headerLimit,
                             server.m_settings.bodyLimit, exchange->request, exchange->response)) {
                exchange->answered = true;
                return Answer(server, *exchange);
            }
            exchange->client = server.ClientOf(*exchange);
            exchange->request.client = exchange->client.Key().Text();
            // Health checks are cheap and are what a balancer asks most; the
            // connections they come on are counted all the same.
            if (exchange->request.path != "/api/health" &&
                !server.m_limit.Allow(exchange->client, NowMs()))
                return Refuse(server, *exchange, 429,
                              "Too many requests from your address; try again in a minute.");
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
        if (exchange->peer)
            server.m_connections.Set(exchange->peer, Peer::Working);
        std::lock_guard<std::mutex> lock(server.m_mutex);
        exchange->dispatched = true;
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
        if (exchange->peer)
            server.m_connections.Set(exchange->peer, Peer::Waiting);
        std::lock_guard<std::mutex> lock(server.m_mutex);
        if (exchange->dispatched && --server.m_working == 0)
            server.m_quiet.notify_all();
        delete exchange;
    }
};

namespace
{

// The whole answer the sweeper writes to a request that came too late.
std::string LateAnswer()
{
    const HttpResponse late = ErrorResponse(408, "The request took too long to arrive.");
    return "HTTP/1.1 408 Request Timeout\r\nContent-Type: application/json\r\nContent-Length: " +
           std::to_string(late.body.size()) +
           "\r\nCache-Control: no-store\r\nConnection: close\r\n\r\n" + late.body;
}

} // namespace

CServer::CServer(const ServerSettings& settings, Handler handler)
    : m_settings(settings), m_handler(std::move(handler)), m_limit(settings.ratePerMinute),
      m_connections(settings.connectionsPerAddress, settings.timeoutMs, LateAnswer())
{
}

CServer::~CServer()
{
    Finish();
    for (const int end : m_wakePipe)
        if (end >= 0)
            close(end);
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
    m_listener = ListenOn(m_settings.listen, error);
    return m_listener >= 0 && Start(true, error);
}

bool CServer::Open(std::string& error)
{
    return Start(false, error);
}

bool CServer::Start(bool listening, std::string& error)
{
    for (const std::string& proxy : m_settings.proxies) {
        ::Address address;
        if (!ReadAddress(proxy, address)) {
            error = "--proxy takes an IP address, not " + proxy;
            return false;
        }
        m_connections.AddProxy(address);
    }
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
    const unsigned flags = MHD_USE_INTERNAL_POLLING_THREAD | MHD_USE_EPOLL | MHD_USE_TURBO |
                           MHD_ALLOW_SUSPEND_RESUME | (listening ? 0 : MHD_USE_NO_LISTEN_SOCKET);
    // Room for the headers, and the body passed on in pieces.
    const size_t memory = m_settings.headerLimit + 8192;
    // The sweeper keeps the board's own time; libmicrohttpd's, later, is a
    // backstop for connections that went quiet.
    const unsigned backstop = unsigned(m_settings.timeoutMs / 1000) * 2 + 1;
    // Four polling threads, each watching its share of the connections with
    // epoll, so that one waiting for a processor holds up only its share.
    MHD_OptionItem options[] = {
        {MHD_OPTION_CONNECTION_LIMIT, intptr_t(m_settings.connections), nullptr},
        {MHD_OPTION_THREAD_POOL_SIZE, 4, nullptr},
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
    m_connections.Start();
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
    m_connections.Stop();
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
