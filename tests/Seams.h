// Link-time seams of the test binary (-Wl,--wrap=...): the game's calls of
// rand, SDL_Delay, SDL_GetTicks, Mix_PlayChannelTimed, TTF_RenderText_Solid,
// TTF_Init, SDL_Flip and PlatformIdle come here first. Everything is reset
// before each test.
#pragma once

#include <SDL.h>
#include <SDL_mixer.h>
#include <string>
#include <vector>

namespace seams
{

// rand() returns these values in order from now on; running out of them
// fails the test. Without a script, rand() is the game's own
// (src/platform/Random.cpp).
void ScriptRand(const std::vector<int>& values);
// Number of rand() calls since the last ScriptRand (or reset).
int RandCalls();
// Scripted values not yet consumed.
size_t RandLeft();

// The delays the game asked for; SDL_Delay itself never waits in tests.
extern std::vector<Uint32> delays;
// Every chunk passed to Mix_PlayChannelTimed (null ones too), in order.
extern std::vector<Mix_Chunk*> played;
// Every text passed to TTF_RenderText_Solid, in order.
extern std::vector<std::string> texts;
// Frames shown: calls of SDL_Flip.
extern long flips;
// Called from SDL_Flip with the screen about to be shown (may be null).
extern void (*onFlip)(SDL_Surface* screen);

// A virtual clock: once started, SDL_GetTicks returns `start` and then
// advances by `step` milliseconds on every call.
void StartClock(Uint32 start, Uint32 step);
// Called from SDL_GetTicks with the virtual time about to be returned, for
// tests that act at given moments of the main loop (may be null).
extern void (*onTicks)(Uint32 now);
// Called from SDL_Delay after it is recorded (may be null).
extern void (*onDelay)(Uint32 ms);
// Called from TTF_Init before it runs (may be null): in start-up, SDL and the
// display are up and no data file has been read yet.
extern void (*onTtfInit)();

// The main loop's idle passes (calls of PlatformIdle) so far. An idle pass
// returns at once, as on the handheld, unless idleNaps is set: then it runs
// the desktop's own PlatformIdle, which really sleeps (a millisecond).
extern long idlePasses;
extern bool idleNaps;
// Called on each idle pass (may be null) with the ticks it was given.
extern void (*onIdle)(Uint32 ticks);

void Reset();

} // namespace seams

// The desktop's own PlatformIdle(Uint32) under its C++ linkage name, past the
// seam: it really sleeps the ticks given.
extern "C" void __real__Z12PlatformIdlej(Uint32 ticks);
