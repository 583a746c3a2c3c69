// SDL's error, which the picture and sound loaders set, written from a printf
// format. Classic SDL 1.2's own SDL_SetError knows no length modifiers (%lu,
// %lld) and keeps at most 127 characters of each argument, so the text is
// made here and handed over in pieces.
#pragma once

#include <SDL.h>
#include <cstdarg>
#include <cstdio>
#include <cstring>

__attribute__((format(printf, 1, 2))) inline void SetReason(const char* format, ...)
{
    const int piece = 120;
    char text[4][piece + 1] = {};
    char whole[4 * piece + 1];
    va_list args;
    va_start(args, format);
    vsnprintf(whole, sizeof whole, format, args);
    va_end(args);
    const size_t length = strlen(whole);
    // Copied by length: each piece is cut on purpose, which snprintf's
    // truncation would be warned about.
    for (int i = 0; i < 4; ++i)
        if (size_t(i * piece) < length)
            memcpy(text[i], whole + i * piece,
                   length - i * piece < size_t(piece) ? length - i * piece : size_t(piece));
    SDL_SetError("%s%s%s%s", text[0], text[1], text[2], text[3]);
}
