// The API's routes of one entry: its run, to watch, and reports of it.
#include "board/Api.h"
#include "board/Board.h"
#include "board/Json.h"
#include "board/Moderation.h"
#include "board/Player.h"
#include "board/Pool.h"
#include "run/Daily.h"
#include <cstdio>

namespace
{

bool IsEntryId(const std::string& id)
{
    if (id.size() != 16)
        return false;
    for (const char c : id)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    return true;
}

} // namespace

HttpResponse CApi::EntryRunOf(const HttpRequest& request, const std::string& id)
{
    if (!IsEntryId(id))
        return ErrorResponse(404, "There is no such entry.");
    const std::string secret = request.Header("x-crawlway-player");
    if (!secret.empty() && !SecretIsValid(secret))
        return ErrorResponse(400, BadSecret);
    Day today;
    ReadDay(Today(), today);
    // A day's board is open that day and the day after, when yesterday's
    // games may still be posted.
    const std::string firstOpen = DayText(AddDays(today, -1));
    try {
        return m_pool.With([&](CDatabase& db) {
            StoredRun stored;
            if (!EntryRun(db, id, stored))
                return ErrorResponse(404, "There is no such entry.");
            const bool own = !secret.empty() && Sha256Hex(secret) == stored.player;
            if (!own && stored.held)
                return ErrorResponse(404, "There is no such entry.");
            if (!own && !stored.day.empty() && stored.day >= firstOpen) {
                Day day;
                ReadDay(stored.day, day);
                return ErrorResponse(403, "This game can be watched once its day's board "
                                          "closes, on " +
                                              DayText(AddDays(day, 2)) + ".");
            }
            return JsonResponse(200, "{\"run\":" + JsonQuote(stored.run) +
                                         ",\"name\":" + JsonQuote(stored.entry.name) +
                                         ",\"level\":" + std::to_string(stored.entry.level) +
                                         ",\"score\":" + std::to_string(stored.entry.score) + "}");
        });
    } catch (const CDatabaseError& failure) {
        fprintf(stderr, "crawlway-board: %s\n", failure.what());
        return Unavailable();
    }
}

HttpResponse CApi::ReportEntry(const HttpRequest& request, const std::string& id)
{
    if (!IsEntryId(id))
        return ErrorResponse(404, "There is no such entry.");
    const std::string secret = request.Header("x-crawlway-player");
    if (!SecretIsValid(secret))
        return ErrorResponse(400, BadSecret);
    try {
        const ReportOutcome outcome = m_pool.With([&](CDatabase& db) {
            return Report(db, id, Sha256Hex(secret), request.client, Today());
        });
        switch (outcome) {
        case Reported:
            return JsonResponse(200,
                                "{\"reported\":true,\"sentence\":\"Reported: the board's host will "
                                "look at this game.\"}");
        case ReportedBefore:
            return JsonResponse(200,
                                "{\"reported\":true,\"sentence\":\"You have reported this game "
                                "already.\"}");
        case ReportNoEntry:
            return ErrorResponse(404, "There is no such entry.");
        case ReportOverLimit:
            break;
        }
        return ErrorResponse(429, "You have reported as many games as a day allows.");
    } catch (const CDatabaseError& failure) {
        fprintf(stderr, "crawlway-board: %s\n", failure.what());
        return Unavailable();
    }
}
