// The handheld's launcher starts the game without a command line.
#include "platform/Platform.h"

bool PlatformReadsCommandLine()
{
    return false;
}
