// Files in the browser. Its SDL names a file stream by a number and can
// neither seek nor read it, where the game reads a picture's or a sound's
// header before loading it; so here SDL_RWFromFile gives a real stream over
// the C library's file, and the two loaders, which take only the browser
// SDL's own streams, get one of the same file. Linked in with
// -Wl,--wrap=SDL_RWFromFile,--wrap=SDL_LoadBMP_RW,--wrap=Mix_LoadWAV_RW.
#include <SDL.h>
#include <SDL_mixer.h>
#include <cstdio>
#include <string>

namespace
{

struct FileStream {
    SDL_RWops ops; // first, so the stream is found from its SDL_RWops
    FILE* file;
    std::string name;
};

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
    delete stream;
    return 0;
}

} // namespace

extern "C" {

SDL_RWops* __real_SDL_RWFromFile(const char* name, const char* mode);
SDL_Surface* __real_SDL_LoadBMP_RW(SDL_RWops* source, int freeSource);
Mix_Chunk* __real_Mix_LoadWAV_RW(SDL_RWops* source, int freeSource);

SDL_RWops* __wrap_SDL_RWFromFile(const char* name, const char* mode)
{
    FILE* file = fopen(name, mode);
    if (!file) {
        SDL_SetError("couldn't open %s", name);
        return nullptr;
    }
    FileStream* stream = new FileStream{};
    stream->ops.seek = Seek;
    stream->ops.read = Read;
    stream->ops.write = Write;
    stream->ops.close = Close;
    stream->file = file;
    stream->name = name;
    return &stream->ops;
}

SDL_Surface* __wrap_SDL_LoadBMP_RW(SDL_RWops* source, int freeSource)
{
    // The browser decoded the picture while the page loaded; its SDL finds
    // it by the file's name.
    SDL_Surface* loaded =
        __real_SDL_LoadBMP_RW(__real_SDL_RWFromFile(StreamOf(source)->name.c_str(), "rb"), 1);
    if (freeSource)
        SDL_RWclose(source);
    return loaded;
}

Mix_Chunk* __wrap_Mix_LoadWAV_RW(SDL_RWops* source, int freeSource)
{
    Mix_Chunk* loaded =
        __real_Mix_LoadWAV_RW(__real_SDL_RWFromFile(StreamOf(source)->name.c_str(), "rb"), 1);
    if (freeSource)
        SDL_RWclose(source);
    return loaded;
}
}
