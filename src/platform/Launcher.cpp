// Hand-back to the handheld's launcher, the same on every build: where no
// launcher exists (every desktop) both calls fail and the caller goes on.
#include "platform/Platform.h"
#include <unistd.h>

void PlatformReturnToLauncher()
{
    if (chdir("/usr/gp2x") != 0) {
        // Not tested on purpose: the launcher is tried all the same.
    }
    execl("/usr/gp2x/gp2xmenu", "/usr/gp2x/gp2xmenu", static_cast<char*>(nullptr));
}
