// crawlway-board: the server of the game's board, where only runs whose
// replay proves their score enter; and its moderation commands.
#include "board/Api.h"
#include "board/Board.h"
#include "board/Moderation.h"
#include "board/Name.h"
#include "board/Pool.h"
#include "board/Server.h"
#include "board/Verifier.h"
#include "board/Writer.h"
#include "run/Daily.h"
#include "run/Link.h"
#include "run/Run.h"
#include <algorithm>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#ifndef CRAWLWAY_BOARD_DATA
#define CRAWLWAY_BOARD_DATA "/usr/share/games/crawlway"
#endif

namespace
{

const char* const Usage =
    "crawlway-board [OPTION...] [serve | review | approve ID | hide-entry ID | hide-name NAME]\n"
    "  --listen ADDRESS:PORT   where to answer (default 127.0.0.1:8330; port 0 picks one)\n"
    "  --state-dir DIR         the folder of the SQLite database board.sqlite (default .)\n"
    "  --database URL          postgresql://... instead of SQLite\n"
    "  --data DIR              the game's data folder (default " CRAWLWAY_BOARD_DATA ")\n"
    "  --origin ORIGIN         a page origin allowed across origins (repeatable)\n"
    "  --refused-names FILE    names refused, one a line, in any case\n"
    "  --rate N                requests per client address per minute (default 120; 0: none)\n"
    "  --proxy ADDRESS         a proxy whose X-Forwarded-For names the client (repeatable)\n"
    "  --timeout SECONDS       from a connection's start or last answer to the next request\n"
    "                          read whole (default 10)\n"
    "  --connections N         connections open at once (default 4096)\n"
    "  --connections-per-address N  of one IPv4 address or IPv6 /64, a proxy's\n"
    "                          excepted (default 32)\n"
    "  --writers N             threads committing posts, PostgreSQL only (default 8)\n"
    "  --day-quota N           runs stored a day per client address (default 200; 0: none)\n"
    "  --verifiers N           threads replaying runs (default: one a processor core)\n"
    "  --today YYYY-MM-DD      the date taken as today, instead of the clock's (for tests)\n"
    "  --quiet                 no line per request on standard error\n";

CServer* server = nullptr;

void StopOnSignal(int)
{
    if (server)
        server->Stop();
}

bool Number(const char* text, long low, long high, long& value)
{
    char* end = nullptr;
    errno = 0;
    value = strtol(text, &end, 10);
    return errno == 0 && end != text && *end == 0 && value >= low && value <= high;
}

// The runs to review, each with what to do and the link to watch it by:
// the page's address with this fragment, or `crawlway --watch` given it.
void PrintReview(const std::vector<Review>& list)
{
    if (list.empty())
        printf("No run is held or reported.\n");
    for (const Review& review : list) {
        CRun run;
        std::string error;
        run.Decode(review.run, error);
        printf("%s  %s  level %lld, score %lld%s%s%s\n  %s\n", review.entry.c_str(),
               review.name.c_str(), (long long)review.level, (long long)review.score,
               review.day.empty() ? "" : (", " + review.day).c_str(),
               review.held ? ", held (approve or hide-entry)" : "",
               review.reports == 1 ? ", reported once"
               : review.reports
                   ? (", reported " + std::to_string(review.reports) + " times").c_str()
                   : "",
               RunFragment(run).c_str());
    }
}

int Fail(const std::string& message)
{
    fprintf(stderr, "crawlway-board: %s\n", message.c_str());
    return 1;
}

} // namespace

int main(int argc, char** argv)
{
    ServerSettings serverSettings;
    ApiSettings apiSettings;
    std::string stateDir = ".", database, data = CRAWLWAY_BOARD_DATA, refusedNames;
    long writers = 8;
    long verifiers = long(std::max(1u, std::thread::hardware_concurrency()));
    std::vector<std::string> command;
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        if (option == "--quiet") {
            serverSettings.logRequests = false;
            continue;
        }
        if (option == "--help") {
            fputs(Usage, stdout);
            return 0;
        }
        if (option.compare(0, 2, "--") != 0) {
            command.push_back(option);
            continue;
        }
        if (i + 1 >= argc) {
            fprintf(stderr, "crawlway-board: %s takes a value\n%s", option.c_str(), Usage);
            return 2;
        }
        const char* value = argv[++i];
        long number = 0;
        bool ok = true;
        if (option == "--listen")
            serverSettings.listen = value;
        else if (option == "--state-dir")
            stateDir = value;
        else if (option == "--database")
            database = value;
        else if (option == "--data")
            data = value;
        else if (option == "--origin")
            apiSettings.origins.push_back(value);
        else if (option == "--refused-names")
            refusedNames = value;
        else if (option == "--proxy")
            serverSettings.proxies.push_back(value);
        else if (option == "--rate")
            ok = Number(value, 0, 1000000, number), serverSettings.ratePerMinute = uint32_t(number);
        else if (option == "--timeout")
            ok = Number(value, 1, 3600, number), serverSettings.timeoutMs = number * 1000;
        else if (option == "--connections")
            ok = Number(value, 1, 100000, number), serverSettings.connections = size_t(number);
        else if (option == "--connections-per-address")
            ok = Number(value, 1, 100000, number),
            serverSettings.connectionsPerAddress = size_t(number);
        else if (option == "--day-quota")
            ok = Number(value, 0, 1000000, number), apiSettings.dayQuota = number;
        else if (option == "--writers")
            ok = Number(value, 1, 256, writers);
        else if (option == "--verifiers")
            ok = Number(value, 1, 256, verifiers);
        else if (option == "--today") {
            Day day;
            ok = ReadDay(value, day);
            apiSettings.today = value;
        } else {
            fprintf(stderr, "crawlway-board: unknown option %s\n%s", option.c_str(), Usage);
            return 2;
        }
        if (!ok) {
            fprintf(stderr, "crawlway-board: %s cannot be %s\n%s", option.c_str(), value, Usage);
            return 2;
        }
    }

    // The SQLite file by its full path: the game's data folder becomes the
    // working directory before the game starts.
    const bool postgres =
        database.rfind("postgresql://", 0) == 0 || database.rfind("postgres://", 0) == 0;
    if (!database.empty() && !postgres)
        return Fail("--database takes a postgresql:// URL; SQLite lives in --state-dir");
    if (!postgres) {
        char full[PATH_MAX];
        if (!realpath(stateDir.c_str(), full))
            return Fail("cannot use the state directory " + stateDir + ": " + strerror(errno));
        database = std::string(full) + "/board.sqlite";
    }

    try {
        if (!command.empty() && command[0] != "serve") {
            std::unique_ptr<CDatabase> db(OpenDatabase(database));
            Migrate(*db);
            if (command[0] == "hide-entry" && command.size() == 2) {
                if (!HideEntry(*db, command[1]))
                    return Fail("there is no entry " + command[1]);
                printf("Entry %s is hidden.\n", command[1].c_str());
                return 0;
            }
            if (command[0] == "hide-name" && command.size() == 2) {
                const int64_t hidden = HideName(*db, FoldName(TrimName(command[1])));
                printf("The name is refused from now on; %lld entries under it are hidden.\n",
                       (long long)hidden);
                return 0;
            }
            if (command[0] == "approve" && command.size() == 2) {
                if (!Approve(*db, command[1]))
                    return Fail("no run " + command[1] + " is held for review");
                printf("Entry %s is placed.\n", command[1].c_str());
                return 0;
            }
            if (command[0] == "review" && command.size() == 1) {
                PrintReview(ReviewList(*db));
                return 0;
            }
            fprintf(stderr, "crawlway-board: unknown command\n%s", Usage);
            return 2;
        }
        if (command.size() > 1) {
            fprintf(stderr, "crawlway-board: serve takes no argument\n%s", Usage);
            return 2;
        }
        std::unique_ptr<CDatabase> db(OpenDatabase(database));
        Migrate(*db);
    } catch (const CDatabaseError& error) {
        return Fail(error.what());
    }

    if (!refusedNames.empty()) {
        std::string error;
        if (!ReadRefusedNames(refusedNames, apiSettings.refusedNames, error))
            return Fail(error);
    }

    // The game verifies runs without a display or a sound card.
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    if (chdir(data.c_str()) != 0)
        return Fail("cannot use the game's data folder " + data + ": " + strerror(errno));
    CVerifier verifier;
    std::string error;
    // A run waits for a verifying thread no longer than a request may take.
    if (!verifier.Start(size_t(verifiers), 1024,
                        std::chrono::milliseconds(serverSettings.timeoutMs), error))
        return Fail(error);

    // A body holds a run's text, or a whole link to it, with a name and a
    // secret around it.
    serverSettings.bodyLimit = RunTextLimit + 4096;
    // SQLite writes from one thread, many posts a commit; PostgreSQL from
    // several, as its server takes them side by side.
    CWriter writer(database, postgres ? size_t(writers) : 1, postgres ? 1 : 64, 4096, !postgres);
    CPool pool(database, 16);
    CApi api(apiSettings, verifier, writer, pool);
    CServer httpServer(serverSettings,
                       [&api](const HttpRequest& request) { return api.Handle(request); });
    if (!httpServer.Listen(error))
        return Fail(error);
    // The game's start-up caught these signals for its own loop; the board
    // takes them back to stop answering. A full disk makes writes fail
    // instead of ending the process.
    server = &httpServer;
    struct sigaction stop = {};
    stop.sa_handler = StopOnSignal;
    sigemptyset(&stop.sa_mask);
    for (const int signal : {SIGTERM, SIGINT, SIGHUP, SIGQUIT})
        sigaction(signal, &stop, nullptr);
    ::signal(SIGPIPE, SIG_IGN);
    ::signal(SIGXFSZ, SIG_IGN);
    fprintf(stderr, "crawlway-board: listening on %s, %s\n", httpServer.Address().c_str(),
            postgres ? "PostgreSQL" : database.c_str());
    httpServer.Serve();
    verifier.Stop();
    server = nullptr;
    fprintf(stderr, "crawlway-board: stopped\n");
    return 0;
}
