// The board's HTTP side: the listening socket, a thread for each connection
// (up to a limit), every request read within its bounds and time, limited
// per client address, and handed to the API.
#pragma once

#include "board/RateLimit.h"
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

class CApi;
struct HttpRequest;

struct ServerSettings {
    std::string listen = "127.0.0.1:8330"; // ADDRESS:PORT, [IPv6]:PORT; port 0 picks one
    size_t headerLimit = 8192;
    size_t bodyLimit = 0;
    int timeoutSeconds = 10;      // for a whole request, and for an idle connection
    size_t connections = 256;     // open at once; more are answered 503
    uint32_t ratePerMinute = 120; // per client address; 0 for no limit
    // Peers whose X-Real-IP or X-Forwarded-For name the client.
    std::vector<std::string> proxies;
    bool logRequests = true;
};

class CServer
{
  public:
    CServer(const ServerSettings& settings, CApi& api);
    // Binds the listening socket; false with `error` set when it cannot.
    bool Listen(std::string& error);
    // The address and port it listens on, once bound.
    std::string Address() const;
    // Answers until Stop(), then waits for the requests under way to end.
    void Serve();
    // From a signal handler: stop accepting, finish what is under way.
    void Stop();

  private:
    void Connection(int socket, std::string peer);
    std::string ClientOf(const HttpRequest& request, const std::string& peer) const;

    ServerSettings m_settings;
    CApi& m_api;
    CRateLimit m_limit;
    int m_listener = -1;
    int m_wakePipe[2] = {-1, -1};
    std::atomic<bool> m_stopping{false};
    std::mutex m_mutex;
    std::condition_variable m_idle;
    size_t m_open = 0;
};
