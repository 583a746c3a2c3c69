// The board's HTTP side, on libmicrohttpd: a few threads watch every
// connection with epoll, so an idle or slow connection holds no thread.
// Each request is read within its bounds and time, checked, limited per
// client address, and handed to a few worker threads that answer it while
// its connection waits, suspended.
#pragma once

#include "board/Address.h"
#include "board/Api.h"
#include "board/Connections.h"
#include "board/RateLimit.h"
#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct MHD_Daemon;

struct ServerSettings {
    std::string listen = "127.0.0.1:8330"; // ADDRESS:PORT, [IPv6]:PORT; port 0 picks one
    size_t headerLimit = 8192;
    size_t bodyLimit = 0;
    // From a connection's opening, or its last answer, to the next request
    // read whole; and for an answer to be taken.
    int64_t timeoutMs = 10000;
    size_t connections = 4096;         // open at once; more are closed unanswered
    size_t connectionsPerAddress = 32; // per address key; a proxy's are not counted
    size_t workers = 64;               // threads answering requests
    uint32_t ratePerMinute = 120;      // per client address key; 0 for no limit
    // Peers whose X-Forwarded-For names the client: its last address.
    std::vector<std::string> proxies;
    bool logRequests = true;
};

class CServer
{
  public:
    using Handler = std::function<HttpResponse(const HttpRequest&)>;

    CServer(const ServerSettings& settings, Handler handler);
    ~CServer();
    CServer(const CServer&) = delete;
    CServer& operator=(const CServer&) = delete;

    // Binds the listening socket and starts answering; false with `error`
    // set when it cannot.
    bool Listen(std::string& error);
    // Starts answering without a listening socket, only connections handed
    // in by Adopt().
    bool Open(std::string& error);
    // Answers on a connected socket, as if accepted from `peer`.
    bool Adopt(int socket, const sockaddr* peer, socklen_t length);
    // The address and port it listens on, once bound.
    std::string Address() const;
    // Answers until Stop(), then waits for the requests under way to end.
    void Serve();
    // From a signal handler: stop accepting, finish what is under way.
    void Stop();

  private:
    friend struct ServerCallbacks;
    struct Exchange;

    bool Start(bool listening, std::string& error);
    void Finish();
    void Work();
    ::Address ClientOf(const Exchange& exchange) const;

    ServerSettings m_settings;
    Handler m_handler;
    CRateLimit m_limit;
    CConnections m_connections;
    MHD_Daemon* m_daemon = nullptr;
    int m_listener = -1;
    int m_wakePipe[2] = {-1, -1};
    std::atomic<bool> m_stopping{false};
    bool m_finished = false;

    std::mutex m_mutex;
    std::condition_variable m_wake;  // workers
    std::condition_variable m_quiet; // no request under way
    std::deque<Exchange*> m_queue;
    size_t m_working = 0; // requests handed to workers, not yet answered
    bool m_ending = false;
    std::vector<std::thread> m_threads; // the workers
};
