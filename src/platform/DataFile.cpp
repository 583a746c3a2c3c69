// Opening a data file, the same on every build: the desktop, the handheld and
// the browser, whose files are its own, loaded with the page.
#include "platform/FileStream.h"
#include "platform/Platform.h"
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

// What a file is when it is not a regular one, for the player's line.
const char* KindOf(mode_t mode)
{
    if (S_ISDIR(mode))
        return strerror(EISDIR);
    if (S_ISFIFO(mode))
        return "it is a named pipe, not a regular file";
    if (S_ISSOCK(mode))
        return "it is a socket, not a regular file";
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return "it is a device, not a regular file";
    return "it is not a regular file";
}

} // namespace

SDL_RWops* PlatformOpenDataFile(const char* fileName)
{
    // Opening a named pipe for reading waits for a writer, which may never
    // come; opened without waiting, the file is judged by what it is before
    // a byte is read.
    const int fd = open(fileName, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    const char* refused = nullptr;
    struct stat status;
    if (fd < 0 || fstat(fd, &status) != 0)
        refused = strerror(errno);
    else if (!S_ISREG(status.st_mode))
        refused = KindOf(status.st_mode);
    FILE* file = refused ? nullptr : fdopen(fd, "rb");
    if (!refused && !file)
        refused = strerror(errno);
    if (refused) {
        SDL_SetError("Couldn't open %s: %s", fileName, refused);
        if (fd >= 0)
            close(fd);
        return nullptr;
    }
    return StreamOverFile(file, fileName);
}
