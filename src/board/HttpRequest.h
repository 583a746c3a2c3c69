// A request as the API sees it, once the server has read and checked it.
#pragma once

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
    // The client's address as the board counts it (through a trusted proxy,
    // an IPv6 client by its /64): what a day's quotas are kept by.
    std::string client;

    // The header's value, or "" when it was not sent.
    std::string Header(const std::string& lowerName) const
    {
        const auto found = headers.find(lowerName);
        return found == headers.end() ? std::string() : found->second;
    }
};
