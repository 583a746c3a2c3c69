// Data file streams on the desktop and the handheld: SDL's own over the C
// library's file.
#include "platform/FileStream.h"

SDL_RWops* StreamOverFile(FILE* file, const char* /*fileName*/)
{
    // The stream closes the file.
    SDL_RWops* stream = SDL_RWFromFP(file, 1);
    if (!stream)
        fclose(file);
    return stream;
}
