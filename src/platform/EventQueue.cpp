// How full SDL 1.2's event queue is, on the builds whose queue has a limit.
#include "platform/Platform.h"

bool PlatformEventsMayHaveBeenDropped()
{
    // SDL 1.2 keeps at most 128 events (127 in its classic form) and drops
    // what comes on top. A queue this full, after one event was taken from
    // it, may have dropped some.
    const int capacity = 128;
    SDL_Event peeked[capacity];
    return SDL_PeepEvents(peeked, capacity, SDL_PEEKEVENT, SDL_ALLEVENTS) >= capacity - 2;
}
