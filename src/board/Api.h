// The board's API: what each request asks, and the JSON answered.
#pragma once

#include "board/HttpRequest.h"
#include "board/Store.h"
#include <set>
#include <string>
#include <utility>
#include <vector>

class CVerifier;
class CWriter;
class CPool;
struct Entry;

struct HttpResponse {
    int status = 200;
    std::string body; // JSON, or empty
    std::vector<std::pair<std::string, std::string>> headers;
};

struct ApiSettings {
    std::vector<std::string> origins;   // the pages allowed across origins
    std::set<std::string> refusedNames; // folded
    std::string today;                  // a fixed date for tests, or "" for the clock's
    int64_t dayQuota = AddressRuns;     // runs stored a day per address; 0 for no bound
};

class CApi
{
  public:
    CApi(const ApiSettings& settings, CVerifier& verifier, CWriter& writer, CPool& pool);
    HttpResponse Handle(const HttpRequest& request);

  private:
    HttpResponse Route(const HttpRequest& request);
    HttpResponse PostRun(const HttpRequest& request);
    HttpResponse ReadBoard(const HttpRequest& request, const std::string& board,
                           const std::string& day);
    HttpResponse EntryRunOf(const HttpRequest& request, const std::string& id);
    HttpResponse ReportEntry(const HttpRequest& request, const std::string& id);
    HttpResponse Health();
    // The Access-Control headers for a request from `origin`, when allowed.
    bool OriginAllowed(const std::string& origin) const;
    std::string Today() const;

    ApiSettings m_settings;
    CVerifier& m_verifier;
    CWriter& m_writer;
    CPool& m_pool;
};

// The answer that says the board cannot be used now.
HttpResponse Unavailable();
// `body`, JSON, with `status`.
HttpResponse JsonResponse(int status, const std::string& body);
// {"error": sentence} with `status`.
HttpResponse ErrorResponse(int status, const std::string& sentence);
