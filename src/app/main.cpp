// Entry point: run the game, then hand control back to the launcher; the exit
// status, where there is none, is 1 after a failed start-up. On the desktop,
// --watch plays a shared run and --record keeps the games played as runs.
#include "app/Game.h"
#include "platform/Platform.h"
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>

namespace
{

const char* const Usage = "crawlway [--watch LINK-OR-FILE] [--record FILE]";

// A run's text: the argument itself when it is a link, else the first line
// of the regular file it names. False, with the sentence, when it cannot be read.
bool ReadRunText(const char* argument, std::string& text, std::string& error)
{
    struct stat status;
    if (strstr(argument, "#run=") || stat(argument, &status) != 0) {
        text = argument;
        return true;
    }
    if (!S_ISREG(status.st_mode)) {
        error = std::string(argument) + " is not a file a run can be read from.";
        return false;
    }
    FILE* file = fopen(argument, "r");
    if (!file) {
        error = std::string("cannot open ") + argument + ": " + strerror(errno) + ".";
        return false;
    }
    // One character more than any run, to tell a file that is too long.
    std::string line(RunTextLimit + 8, '\0');
    const size_t length = fread(&line[0], 1, line.size(), file);
    fclose(file);
    line.resize(length);
    line = line.substr(0, line.find_first_of("\r\n"));
    text = line;
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    const char* watch = nullptr;
    const char* record = nullptr;
    // Each option takes the argument after it.
    for (int i = 1; i < argc; i += 2) {
        const bool known = PlatformReadsCommandLine() && i + 1 < argc &&
                           (strcmp(argv[i], "--watch") == 0 || strcmp(argv[i], "--record") == 0);
        if (!known) {
            fprintf(stderr, "Crawlway: unknown option %s; the game takes %s\n", argv[i], Usage);
            return 2;
        }
        (strcmp(argv[i], "--watch") == 0 ? watch : record) = argv[i + 1];
    }
    CRun run;
    if (watch) {
        std::string text, error;
        if (!ReadRunText(watch, text, error) || !run.Decode(text, error)) {
            fprintf(stderr, "Crawlway: %s\n", error.c_str());
            return 1;
        }
    }

    CGame* game = new CGame;
    game->m_recordPath = record;
    const bool started = game->Init();
    bool verified = true;
    if (started && watch) {
        // Replayed without drawing first, so that what it proves is said
        // before it is shown.
        printf("%s\n", game->VerifyRun(run, verified).c_str());
        fflush(stdout);
        game->StartFrom(run);
        game->m_watching = &run;
    }
    if (started)
        game->Run();
    else
        puts("Game->Init() failed.");
    delete game;
    PlatformReturnToLauncher();
    // Only where no launcher could take over: a failed start is not a
    // success, nor a run that does not replay to what it claims.
    return started && verified ? 0 : 1;
}
