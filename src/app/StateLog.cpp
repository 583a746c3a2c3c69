// The state log: a sign the game gives a test that waits for a state, where
// a picture that happens to stay the same would be no sign at all.
#include "app/StateLog.h"
#include "app/Game.h"
#include "gfx/Menu.h"
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace
{

// Opened for appending, so that a test may keep one file across starts.
FILE* OpenLog()
{
    const char* path = getenv("CRAWLWAY_STATE_LOG");
    return path && *path ? fopen(path, "a") : nullptr;
}

} // namespace

void NoteState(const CGame& game, const char* levelEnd)
{
    static FILE* const log = OpenLog();
    static char last[64];
    if (!log || game.m_headless)
        return;
    char line[64];
    if (levelEnd)
        snprintf(line, sizeof line, "wait level %u %s", game.m_levelNumber, levelEnd);
    else if (game.m_menu->m_active)
        snprintf(line, sizeof line, "menu");
    else
        snprintf(line, sizeof line, "%s level %u", game.m_paused ? "paused" : "play",
                 game.m_levelNumber);
    if (!levelEnd && strcmp(line, last) == 0)
        return;
    memcpy(last, line, sizeof last);
    fprintf(log, "%s\n", line);
    fflush(log);
}
