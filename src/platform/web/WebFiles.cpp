// Files and the font library in the browser. Its SDL names a file stream by a number and can
// neither seek nor read it, where the game reads a picture's or a sound's
// header before loading it; so here a data file's stream is a real one over
// the C library's file, and the loaders, which take only the browser SDL's
// own streams, get one of the same file by its name. Linked in with
// -Wl,--wrap=SDL_LoadBMP_RW,--wrap=Mix_LoadWAV_RW,--wrap=TTF_OpenFontRW.
#include "platform/FileStream.h"
#include <SDL.h>
#include <SDL_mixer.h>
#include <SDL_ttf.h>
#include <cstdio>
#include <set>
#include <string>

namespace
{

struct FileStream {
    SDL_RWops ops; // first, so the stream is found from its SDL_RWops
    FILE* file;
    std::string name;
};

// The streams made here; any other (a sound the game converted in memory)
// goes to the browser's loader as it is.
std::set<SDL_RWops*> fileStreams;

FileStream* StreamOf(SDL_RWops* ops)
{
    return reinterpret_cast<FileStream*>(ops);
}

long Seek(SDL_RWops* ops, long offset, int whence)
{
    FILE* file = StreamOf(ops)->file;
    return fseek(file, offset, whence) == 0 ? ftell(file) : -1;
}

size_t Read(SDL_RWops* ops, void* bytes, size_t size, size_t count)
{
    return fread(bytes, size, count, StreamOf(ops)->file);
}

size_t Write(SDL_RWops*, const void*, size_t, size_t)
{
    return 0;
}

int Close(SDL_RWops* ops)
{
    FileStream* stream = StreamOf(ops);
    fclose(stream->file);
    fileStreams.erase(ops);
    delete stream;
    return 0;
}

} // namespace

// The loaders below find the file again by its name.
SDL_RWops* StreamOverFile(FILE* file, const char* name)
{
    FileStream* stream = new FileStream{};
    stream->ops.seek = Seek;
    stream->ops.read = Read;
    stream->ops.write = Write;
    stream->ops.close = Close;
    stream->file = file;
    stream->name = name;
    fileStreams.insert(&stream->ops);
    return &stream->ops;
}

extern "C" {

SDL_Surface* __real_SDL_LoadBMP_RW(SDL_RWops* source, int freeSource);
Mix_Chunk* __real_Mix_LoadWAV_RW(SDL_RWops* source, int freeSource);

SDL_Surface* __wrap_SDL_LoadBMP_RW(SDL_RWops* source, int freeSource)
{
    // The browser decoded the picture while the page loaded; its SDL finds
    // it by the file's name.
    SDL_Surface* loaded =
        __real_SDL_LoadBMP_RW(SDL_RWFromFile(StreamOf(source)->name.c_str(), "rb"), 1);
    if (freeSource)
        SDL_RWclose(source);
    return loaded;
}

Mix_Chunk* __wrap_Mix_LoadWAV_RW(SDL_RWops* source, int freeSource)
{
    if (!fileStreams.count(source))
        return __real_Mix_LoadWAV_RW(source, freeSource);
    Mix_Chunk* loaded =
        __real_Mix_LoadWAV_RW(SDL_RWFromFile(StreamOf(source)->name.c_str(), "rb"), 1);
    if (freeSource)
        SDL_RWclose(source);
    return loaded;
}

// The browser's SDL_ttf opens a font by its name only.
TTF_Font* __wrap_TTF_OpenFontRW(SDL_RWops* source, int freeSource, int size)
{
    TTF_Font* font = TTF_OpenFont(StreamOf(source)->name.c_str(), size);
    if (freeSource)
        SDL_RWclose(source);
    return font;
}
}

// The browser's SDL lacks this query. It draws text with the browser's own
// text renderer, which takes any character the game's font lacks from
// another font, so every character is drawn; whether the text shows at all
// is still checked on the rendered text.
extern "C" int TTF_GlyphIsProvided(const TTF_Font*, Uint16)
{
    return 1;
}
