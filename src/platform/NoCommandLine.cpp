// The handheld's launcher and the browser's page start the game without a
// command line.
#include "platform/Platform.h"

bool PlatformReadsCommandLine()
{
    return false;
}
