// Only the browser has a page to hand a finished run to; the desktop writes
// one only to the file --record names, and the handheld keeps none. Nor is
// there a board to show but the page's.
#include "platform/Platform.h"

void PlatformRunEnded(const char*, unsigned, unsigned) {}

void PlatformRunVerdict(bool, unsigned, unsigned, unsigned, const char*) {}

bool PlatformHasBoard()
{
    return false;
}

void PlatformShowBoard() {}
