// Fuzz target: one sound file, loaded the way the game loads each of its
// sounds, into the mixer opened as the game opens it.
#include "Input.h"
#include "app/LoadSound.h"
#include <SDL.h>
#include <SDL_mixer.h>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    if (SDL_Init(SDL_INIT_AUDIO) < 0 || Mix_OpenAudio(22050, AUDIO_S16LSB, 1, 64) == -1)
        abort();
    // The mixer's thread must stop before the process ends: left running, it
    // calls into a library that is being torn down.
    atexit([] {
        Mix_CloseAudio();
        SDL_Quit();
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const char* path = InputPath(".wav");
    if (!WriteInput(path, data, size))
        abort();
    Mix_FreeChunk(LoadSound(path));
    return 0;
}
