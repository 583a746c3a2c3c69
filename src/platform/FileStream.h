// A stream over a data file already opened and checked (DataFile.cpp), made
// the way the SDL layer underneath can read it: FileStream.cpp on the builds
// with a POSIX file system of their own, web/WebFiles.cpp in a browser.
#pragma once

#include <SDL.h>
#include <cstdio>

// Takes `file` over and closes it with the stream; null (the file closed)
// when no stream can be made.
SDL_RWops* StreamOverFile(FILE* file, const char* fileName);
