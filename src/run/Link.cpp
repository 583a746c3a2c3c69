// Reading a run out of what a player hands the game: a link as it was
// pasted, or a file that holds one.
#include "run/Link.h"
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>

const char RunMarker[] = "#run=";

std::string RunFragment(const CRun& run)
{
    return RunMarker + run.Encode();
}

bool ReadRunLink(const std::string& text, CRun& run, std::string& error)
{
    const size_t marker = text.find(RunMarker);
    const std::string payload =
        marker == std::string::npos ? text : text.substr(marker + strlen(RunMarker));
    return run.Decode(payload, error);
}

bool ReadRunArgument(const char* argument, CRun& run, std::string& error)
{
    struct stat status;
    if (strstr(argument, RunMarker) || stat(argument, &status) != 0)
        return ReadRunLink(argument, run, error);
    if (!S_ISREG(status.st_mode)) {
        error = std::string(argument) + " is not a file a run can be read from.";
        return false;
    }
    FILE* file = fopen(argument, "r");
    if (!file) {
        error = std::string("cannot open ") + argument + ": " + strerror(errno) + ".";
        return false;
    }
    // A few characters more than any run, to tell a file that is too long.
    std::string line(RunTextLimit + 8, '\0');
    const size_t length = fread(&line[0], 1, line.size(), file);
    fclose(file);
    line.resize(length);
    line = line.substr(0, line.find_first_of("\r\n"));
    return ReadRunLink(line, run, error);
}
