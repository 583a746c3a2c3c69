// The board's reading of HTTP/1.1 requests from bytes as they arrive: strict,
// and bounded in every part, so that no client can make it hold more than a
// request's worth of memory.
#pragma once

#include <cstddef>
#include <map>
#include <string>

struct HttpRequest {
    std::string method;
    std::string target; // the path and query, as sent
    std::string path;   // the target before any '?'
    std::string query;  // after the '?', or empty
    // Header names in lower case; a repeated header keeps its values joined
    // by ", ", as HTTP allows.
    std::map<std::string, std::string> headers;
    std::string body;
    bool keepAlive = true;
    // The client's address as the server found it (through a trusted
    // proxy): what the API counts a day's quotas by.
    std::string client;

    // The header's value, or "" when it was not sent.
    std::string Header(const std::string& lowerName) const;
};

class CRequestReader
{
  public:
    enum State { StateMore, StateDone, StateBad };

    CRequestReader(size_t headerLimit, size_t bodyLimit);
    // Takes the next bytes of the connection. StateDone once a whole request
    // is read (the bytes after it are kept for the next one), StateBad with
    // m_status and m_error set when the request is refused.
    State Feed(const char* data, size_t size);
    // Starts on the next request, with what was left over from the last.
    State Next();
    // True while part of a request has arrived, none of it answered yet.
    bool Started() const
    {
        return !m_buffer.empty() || m_headersDone;
    }

    HttpRequest m_request;
    int m_status = 0;    // 400, 413, 431, 501 or 505 when refused
    std::string m_error; // one sentence, for the answer

  private:
    State Parse();
    State Refuse(int status, const char* error);
    bool Fail(int status, const char* error);
    bool ReadHeaders(const std::string& head);

    size_t m_headerLimit;
    size_t m_bodyLimit;
    std::string m_buffer;
    bool m_headersDone = false;
    size_t m_bodyLength = 0;
};
