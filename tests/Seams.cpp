// Link-time seams of the test binary; see Seams.h.
#include "Seams.h"
#include <SDL_ttf.h>
#include <atomic>
#include <cstdlib>
#include <gtest/gtest.h>

extern "C" {
int __real_rand();
Uint32 __real_SDL_GetTicks();
int __real_Mix_PlayChannelTimed(int channel, Mix_Chunk* chunk, int loops, int ticks);
SDL_Surface* __real_TTF_RenderText_Solid(TTF_Font* font, const char* text, SDL_Color fg);
int __real_TTF_Init();
int __real_SDL_Flip(SDL_Surface* screen);
}

namespace seams
{

namespace
{
bool scripted = false;
std::vector<int> script;
size_t next = 0;
// Atomic: games replaying side by side in threads draw at once.
std::atomic<int> calls{0};
bool clockOn = false;
Uint32 clockNow = 0;
Uint32 clockStep = 0;
} // namespace

std::vector<Uint32> delays;
std::vector<Mix_Chunk*> played;
std::vector<std::string> texts;
long flips = 0;
void (*onTicks)(Uint32) = nullptr;
void (*onDelay)(Uint32) = nullptr;
void (*onFlip)(SDL_Surface*) = nullptr;
void (*onTtfInit)() = nullptr;
long idlePasses = 0;
bool idleNaps = false;
void (*onIdle)(Uint32) = nullptr;

void ScriptRand(const std::vector<int>& values)
{
    scripted = true;
    script = values;
    next = 0;
    calls = 0;
}

int RandCalls()
{
    return calls;
}

size_t RandLeft()
{
    return script.size() - next;
}

void StartClock(Uint32 start, Uint32 step)
{
    clockOn = true;
    clockNow = start;
    clockStep = step;
}

void Reset()
{
    scripted = false;
    script.clear();
    next = 0;
    calls = 0;
    clockOn = false;
    delays.clear();
    played.clear();
    texts.clear();
    flips = 0;
    onFlip = nullptr;
    onTicks = nullptr;
    onDelay = nullptr;
    onTtfInit = nullptr;
    idlePasses = 0;
    idleNaps = false;
    onIdle = nullptr;
}

} // namespace seams

extern "C" {

int __wrap_rand()
{
    using namespace seams;
    ++calls;
    if (!scripted)
        return __real_rand();
    if (next >= script.size()) {
        ADD_FAILURE() << "rand() called more often than scripted (" << script.size() << " values)";
        return 0;
    }
    return script[next++];
}

void __wrap_SDL_Delay(Uint32 ms)
{
    seams::delays.push_back(ms);
    if (seams::onDelay)
        seams::onDelay(ms);
}

Uint32 __wrap_SDL_GetTicks()
{
    using namespace seams;
    if (!clockOn)
        return __real_SDL_GetTicks();
    Uint32 now = clockNow;
    clockNow += clockStep;
    if (onTicks)
        onTicks(now);
    return now;
}

int __wrap_Mix_PlayChannelTimed(int channel, Mix_Chunk* chunk, int loops, int ticks)
{
    seams::played.push_back(chunk);
    return __real_Mix_PlayChannelTimed(channel, chunk, loops, ticks);
}

SDL_Surface* __wrap_TTF_RenderText_Solid(TTF_Font* font, const char* text, SDL_Color fg)
{
    seams::texts.push_back(text);
    return __real_TTF_RenderText_Solid(font, text, fg);
}

int __wrap_TTF_Init()
{
    if (seams::onTtfInit)
        seams::onTtfInit();
    return __real_TTF_Init();
}

int __wrap_SDL_Flip(SDL_Surface* screen)
{
    ++seams::flips;
    if (seams::onFlip)
        seams::onFlip(screen);
    return __real_SDL_Flip(screen);
}

void __wrap__Z12PlatformIdlej(Uint32 ticks)
{
    ++seams::idlePasses;
    if (seams::onIdle)
        seams::onIdle(ticks);
    // The real sleep, cut to a millisecond: under the virtual clock the wait is
    // counted in passes, and a replay should not take minutes.
    if (seams::idleNaps)
        __real__Z12PlatformIdlej(1);
}
}
