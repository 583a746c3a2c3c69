// Hand-back to the handheld's launcher, the same on every build: where no
// launcher exists (every desktop) both calls fail and the caller goes on.
#include "platform/Platform.h"
#include <cstdio>
#include <unistd.h>

void PlatformReturnToLauncher()
{
    if (chdir("/usr/gp2x") != 0) {
        // Not tested on purpose: the launcher is tried all the same.
    }
    // The launcher replaces the process: what stdio still holds, such as the
    // line of a failed start-up on a redirected stdout, would be lost.
    fflush(nullptr);
    execl("/usr/gp2x/gp2xmenu", "/usr/gp2x/gp2xmenu", static_cast<char*>(nullptr));
}
