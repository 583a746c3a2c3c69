// The time limits of tests that wait on real time, for the game's start-up or
// for SDL: generous natively, and longer still on slower runs.
#pragma once

#include <chrono>
#include <cstdlib>

// A limit of `native` on this machine: times CRAWLWAY_TEST_TIME_SCALE where
// that is set, else ten times under emulation (a cross build's tests and the
// game run under qemu, many times slower), else as it is.
inline std::chrono::milliseconds Patience(std::chrono::milliseconds native)
{
    if (const char* scale = getenv("CRAWLWAY_TEST_TIME_SCALE")) {
        const int factor = atoi(scale);
        if (factor > 0)
            return native * factor;
    }
#ifdef CRAWLWAY_EMULATED
    return native * 10;
#else
    return native;
#endif
}
