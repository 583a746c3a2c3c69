// The routes of the API, their checks and their answers. Everything a
// client sends is checked here before it reaches the verifier or the
// database; every value read from the database is quoted as JSON.
#include "board/Api.h"
#include "board/Board.h"
#include "board/Json.h"
#include "board/Name.h"
#include "board/Pace.h"
#include "board/Player.h"
#include "board/Pool.h"
#include "board/Store.h"
#include "board/Verifier.h"
#include "board/Writer.h"
#include "run/Daily.h"
#include "run/Link.h"
#include <chrono>
#include <cstdio>
#include <ctime>
#include <functional>
#include <map>

namespace
{

std::string EntryJson(const Entry& entry, bool withPlace)
{
    std::string json = "{";
    if (withPlace)
        json += "\"place\":" + std::to_string(entry.place) + ",";
    return json + "\"entry\":" + JsonQuote(entry.entry) + ",\"name\":" + JsonQuote(entry.name) +
           ",\"level\":" + std::to_string(entry.level) +
           ",\"score\":" + std::to_string(entry.score) + "}";
}

// N of "top=N" in the query: 1 to 100, 100 when absent; -1 when malformed.
int64_t TopOf(const std::string& query)
{
    int64_t top = 100;
    size_t start = 0;
    while (start <= query.size()) {
        size_t end = query.find('&', start);
        if (end == std::string::npos)
            end = query.size();
        const std::string pair = query.substr(start, end - start);
        if (pair.compare(0, 4, "top=") == 0) {
            const std::string digits = pair.substr(4);
            if (digits.empty() || digits.size() > 3)
                return -1;
            top = 0;
            for (const char c : digits) {
                if (c < '0' || c > '9')
                    return -1;
                top = top * 10 + (c - '0');
            }
            if (top < 1 || top > 100)
                return -1;
        }
        start = end + 1;
    }
    return top;
}

// The host and port of an origin or a Host header, without the scheme.
std::string HostOf(const std::string& origin)
{
    const size_t scheme = origin.find("://");
    return scheme == std::string::npos ? origin : origin.substr(scheme + 3);
}

} // namespace

HttpResponse JsonResponse(int status, const std::string& body)
{
    HttpResponse response;
    response.status = status;
    response.body = body;
    return response;
}

HttpResponse ErrorResponse(int status, const std::string& sentence)
{
    return JsonResponse(status, "{\"error\":" + JsonQuote(sentence) + "}");
}

HttpResponse Unavailable()
{
    return ErrorResponse(503, "The board is unavailable; try again later.");
}

CApi::CApi(const ApiSettings& settings, CVerifier& verifier, CWriter& writer, CPool& pool)
    : m_settings(settings), m_verifier(verifier), m_writer(writer), m_pool(pool)
{
}

std::string CApi::Today() const
{
    return m_settings.today.empty() ? DayText(DayOfTime(int64_t(time(nullptr)))) : m_settings.today;
}

bool CApi::OriginAllowed(const std::string& origin) const
{
    for (const std::string& allowed : m_settings.origins)
        if (allowed == origin)
            return true;
    return false;
}

HttpResponse CApi::Handle(const HttpRequest& request)
{
    const std::string origin = request.Header("origin");
    const bool allowed = !origin.empty() && OriginAllowed(origin);
    // A page of another origin, not among those allowed, posts nothing: a
    // browser would send a plain-text post without asking first.
    const bool foreign = !origin.empty() && !allowed && HostOf(origin) != request.Header("host");
    HttpResponse response;
    if (request.method == "OPTIONS") {
        if (!allowed)
            return ErrorResponse(403, "This board does not answer pages of that origin.");
        response.status = 204;
        response.headers.push_back({"Access-Control-Allow-Methods", "GET, POST, OPTIONS"});
        response.headers.push_back(
            {"Access-Control-Allow-Headers", "Content-Type, X-Crawlway-Player"});
        response.headers.push_back({"Access-Control-Max-Age", "600"});
    } else if (foreign && request.method == "POST") {
        return ErrorResponse(403, "This board does not take posts from pages of that origin.");
    } else {
        response = Route(request);
    }
    if (allowed) {
        response.headers.push_back({"Access-Control-Allow-Origin", origin});
        response.headers.push_back({"Vary", "Origin"});
    }
    return response;
}

HttpResponse CApi::Route(const HttpRequest& request)
{
    const std::string& path = request.path;
    const bool get = request.method == "GET" || request.method == "HEAD";
    auto onlyGet = [&](const std::function<HttpResponse()>& answer) {
        if (get)
            return answer();
        HttpResponse response = ErrorResponse(405, "This address is only read.");
        response.headers.push_back({"Allow", "GET, HEAD"});
        return response;
    };
    if (path == "/api/runs") {
        if (request.method == "POST")
            return PostRun(request);
        HttpResponse response = ErrorResponse(405, "Runs are posted here.");
        response.headers.push_back({"Allow", "POST"});
        return response;
    }
    if (path == "/api/health")
        return onlyGet([&] { return Health(); });
    if (path == "/api/boards/all")
        return onlyGet([&] { return ReadBoard(request, AllTime, ""); });
    if (path == "/api/boards/today")
        return onlyGet([&] {
            const std::string today = Today();
            return ReadBoard(request, today, today);
        });
    const std::string dayPrefix = "/api/boards/day/";
    if (path.compare(0, dayPrefix.size(), dayPrefix) == 0) {
        Day day;
        if (!ReadDay(path.substr(dayPrefix.size()), day))
            return ErrorResponse(404, "There is no board of that day.");
        return onlyGet([&] { return ReadBoard(request, DayText(day), DayText(day)); });
    }
    const std::string entryPrefix = "/api/entries/", runSuffix = "/run", reportSuffix = "/report";
    for (const std::string* suffix : {&runSuffix, &reportSuffix}) {
        if (path.compare(0, entryPrefix.size(), entryPrefix) != 0 ||
            path.size() <= entryPrefix.size() + suffix->size() ||
            path.compare(path.size() - suffix->size(), suffix->size(), *suffix) != 0)
            continue;
        const std::string id =
            path.substr(entryPrefix.size(), path.size() - entryPrefix.size() - suffix->size());
        if (suffix == &runSuffix)
            return onlyGet([&] { return EntryRunOf(request, id); });
        if (request.method == "POST")
            return ReportEntry(request, id);
        HttpResponse response = ErrorResponse(405, "Reports are posted here.");
        response.headers.push_back({"Allow", "POST"});
        return response;
    }
    return ErrorResponse(404, "There is nothing here.");
}

HttpResponse CApi::Health()
{
    try {
        m_pool.With([](CDatabase& db) { return db.Run("SELECT 1").size(); });
        return JsonResponse(200, "{\"ok\":true}");
    } catch (const CDatabaseError& error) {
        fprintf(stderr, "crawlway-board: %s\n", error.what());
        return JsonResponse(503, "{\"ok\":false}");
    }
}

HttpResponse CApi::PostRun(const HttpRequest& request)
{
    std::map<std::string, std::string> members;
    std::string error;
    if (!ReadJsonStrings(request.body, members, error))
        return ErrorResponse(400, error);
    for (const char* field : {"run", "name", "player"})
        if (!members.count(field))
            return ErrorResponse(400, std::string("The post has no \"") + field + "\".");
    const std::string name = TrimName(members["name"]);
    if (const char* problem = NameProblem(name))
        return ErrorResponse(400, problem);
    if (!SecretIsValid(members["player"]))
        return ErrorResponse(400, BadSecret);
    const std::string folded = FoldName(name);
    if (m_settings.refusedNames.count(folded))
        return ErrorResponse(400, "That name is not taken on this board; choose another.");

    CRun run;
    if (!ReadRunLink(members["run"], run, error))
        return JsonResponse(422, "{\"verified\":false,\"sentence\":" + JsonQuote(error) + "}");
    RunVerdict verdict;
    if (!m_verifier.Verify(run, verdict))
        return Unavailable();
    if (!verdict.verified)
        return JsonResponse(422, "{\"verified\":false,\"sentence\":" + JsonQuote(verdict.sentence) +
                                     "}");

    // The reduced run is the one stored and hashed: what the game never
    // acts on makes no new run of an old game.
    CRun reduced;
    reduced.Decode(verdict.reduced, error);
    Post post;
    post.run = verdict.reduced;
    post.hash = Sha256Hex(post.run);
    post.player = Sha256Hex(members["player"]);
    post.name = name;
    post.level = verdict.level;
    post.score = verdict.score;
    post.plays = PlayKeys(reduced.m_seed, reduced.m_draws, reduced.m_claim.levelsWon, verdict.ends);
    post.address = request.client;
    post.addressRuns = m_settings.dayQuota;
    post.today = Today();
    const std::string pace = PaceProblem(run);
    post.held = !pace.empty();
    // A game of the day is today's, or yesterday's when it began before
    // midnight and is posted after it.
    Day today;
    ReadDay(Today(), today);
    if (run.m_draws == 0) {
        for (const Day& day : {today, AddDays(today, -1)})
            if (run.m_seed == DaySeed(day)) {
                post.day = DayText(day);
                break;
            }
    }
    post.posted = std::chrono::duration_cast<std::chrono::microseconds>(
                      std::chrono::system_clock::now().time_since_epoch())
                      .count();
    Stored stored;
    if (!m_writer.Store(post, stored, error)) {
        fprintf(stderr, "crawlway-board: a post was not stored: %s\n", error.c_str());
        return Unavailable();
    }
    const std::string verified = "{\"verified\":true,\"level\":" + std::to_string(verdict.level) +
                                 ",\"score\":" + std::to_string(verdict.score) +
                                 ",\"day\":" + (post.day.empty() ? "null" : JsonQuote(post.day));
    auto answer = [&](int status, const std::string& sentence, const std::string& rest) {
        return JsonResponse(status, verified + ",\"sentence\":" + JsonQuote(sentence) + rest + "}");
    };
    switch (stored.outcome) {
    case StoreNameHidden:
        return ErrorResponse(400, "That name is not taken on this board; choose another.");
    case StoreNameTaken:
        return ErrorResponse(409, "That name, or one that looks like it, is another player's on "
                                  "this board; choose another.");
    case StoreOverQuota:
        return ErrorResponse(429, "This board takes no more runs from you today; try again "
                                  "tomorrow.");
    case StoreCopy:
        return answer(
            409,
            "This game is already on the board" +
                (stored.name.empty() ? std::string() : " as " + stored.name + "'s entry") +
                ": a game has one entry, its first poster's.",
            ",\"copy\":true,\"entry\":" + JsonQuote(stored.entry) +
                ",\"held\":false,\"places\":{\"day\":null,\"all\":null}");
    case StoreHeld:
        return answer(
            200,
            verdict.sentence +
                ". It is held for the board's host to review, not "
                "placed: " +
                (pace.empty() ? std::string("its input keeps a pace no hand keeps.") : pace),
            ",\"entry\":" + JsonQuote(stored.entry) +
                ",\"held\":true,\"places\":{\"day\":null,\"all\":null}");
    case StoreNotBest:
    case StorePlaced:
        break;
    }

    // Committed: the places are read afterwards, as any reader would see them.
    std::string places = "{\"day\":null,\"all\":null}";
    try {
        places = m_pool.With([&](CDatabase& db) {
            Entry entry;
            std::string dayPlace = "null", allPlace = "null";
            if (!post.day.empty() && PlayerEntry(db, post.day, post.player, entry))
                dayPlace = std::to_string(entry.place);
            if (PlayerEntry(db, AllTime, post.player, entry))
                allPlace = std::to_string(entry.place);
            return "{\"day\":" + dayPlace + ",\"all\":" + allPlace + "}";
        });
    } catch (const CDatabaseError& failure) {
        fprintf(stderr, "crawlway-board: the places of a stored post: %s\n", failure.what());
    }
    if (stored.outcome == StoreNotBest)
        return answer(200, verdict.sentence + ". Your entry stays: it is as good or better.",
                      ",\"entry\":null,\"held\":false,\"places\":" + places);
    return answer(200, verdict.sentence,
                  ",\"entry\":" + JsonQuote(stored.entry) + ",\"held\":false,\"places\":" + places);
}

HttpResponse CApi::ReadBoard(const HttpRequest& request, const std::string& board,
                             const std::string& day)
{
    const int64_t top = TopOf(request.query);
    if (top < 0)
        return ErrorResponse(400, "top is a number from 1 to 100.");
    const std::string secret = request.Header("x-crawlway-player");
    if (!secret.empty() && !SecretIsValid(secret))
        return ErrorResponse(400, BadSecret);
    try {
        return m_pool.With([&](CDatabase& db) {
            std::string json = "{\"board\":" + JsonQuote(day.empty() ? "all" : "day") +
                               ",\"day\":" + (day.empty() ? "null" : JsonQuote(day)) +
                               ",\"entries\":[";
            const std::vector<Entry> entries = Top(db, board, top);
            for (size_t i = 0; i < entries.size(); ++i)
                json += (i ? "," : "") + EntryJson(entries[i], true);
            json += "],\"you\":";
            Entry you;
            if (!secret.empty() && PlayerEntry(db, board, Sha256Hex(secret), you))
                json += EntryJson(you, true);
            else
                json += "null";
            return JsonResponse(200, json + "}");
        });
    } catch (const CDatabaseError& failure) {
        fprintf(stderr, "crawlway-board: %s\n", failure.what());
        return Unavailable();
    }
}
