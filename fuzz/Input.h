// Shared by the fuzz targets: the game reads its data from files by name, so
// each input is written to a file of this process before the game's code reads it.
#pragma once

#include <SDL.h>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

// The path of this process's input file with the given extension (".bmp", ...).
inline const char* InputPath(const char* extension)
{
    static std::string path;
    if (path.empty()) {
        const char* dir = getenv("TMPDIR");
        path = std::string(dir && *dir ? dir : "/tmp") + "/crawlway-fuzz-" +
               std::to_string(getpid()) + extension;
        atexit([] { unlink(path.c_str()); });
    }
    return path.c_str();
}

// Writes the input to the file; false when it could not be written.
inline bool WriteInput(const char* path, const uint8_t* data, size_t size)
{
    FILE* file = fopen(path, "wb");
    if (!file)
        return false;
    const bool written = fwrite(data, 1, size, file) == size;
    return fclose(file) == 0 && written;
}

// The display the game opens, on SDL's dummy driver: pictures are converted to
// its format and texts are drawn on it.
inline SDL_Surface* OpenDummyDisplay()
{
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    if (SDL_Init(SDL_INIT_VIDEO) < 0)
        abort();
    SDL_Surface* screen =
        SDL_SetVideoMode(320, 240, 16, SDL_HWSURFACE | SDL_DOUBLEBUF | SDL_FULLSCREEN);
    if (!screen)
        abort();
    return screen;
}
