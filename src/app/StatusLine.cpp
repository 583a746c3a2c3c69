// The status line's fitting: narrower gaps, a shift to the left, then a
// smaller size, each only when the line would otherwise run off the screen.
#include "app/StatusLine.h"
#include "app/Game.h"
#include "platform/Platform.h"
#include <cstdio>
#include <cstring>

namespace
{

const int ScreenWidth = 320;

// Each run of three spaces in `text` becomes `spaces` spaces.
void NarrowGaps(char* text, int spaces)
{
    char* out = text;
    for (const char* in = text; *in;) {
        if (strncmp(in, "   ", 3) == 0) {
            for (int i = 0; i < spaces; ++i)
                *out++ = ' ';
            in += 3;
        } else {
            *out++ = *in++;
        }
    }
    *out = '\0';
}

bool Fits(const SDL_Surface* line, int x)
{
    return x + line->w <= ScreenWidth;
}

} // namespace

SDL_Surface* RenderStatusLine(TTF_Font* font, TTF_Font* narrowFont, const char* text, int* x)
{
    const SDL_Color black = {0, 0, 0, 0};
    *x = StatusX;
    // Rendered as it stands first, so that the common case costs nothing more.
    SDL_Surface* line = TTF_RenderText_Solid(font, text, black);
    if (!line || Fits(line, StatusX))
        return line;
    char narrowed[256];
    for (int spaces = 2; spaces >= 1; --spaces) {
        snprintf(narrowed, sizeof narrowed, "%s", text);
        NarrowGaps(narrowed, spaces);
        SDL_Surface* narrower = TTF_RenderText_Solid(font, narrowed, black);
        if (!narrower)
            return line;
        SDL_FreeSurface(line);
        line = narrower;
        if (Fits(line, StatusX))
            return line;
    }
    if (narrowFont && !Fits(line, 0)) {
        if (SDL_Surface* smaller = TTF_RenderText_Solid(narrowFont, narrowed, black)) {
            SDL_FreeSurface(line);
            line = smaller;
        }
    }
    if (!Fits(line, StatusX))
        *x = line->w < ScreenWidth ? ScreenWidth - line->w : 0;
    return line;
}

int WidestStatusLine(TTF_Font* font)
{
    char text[256];
    snprintf(text, sizeof text, StatusFormat, 99999u, 99999u, 9999u, 99u);
    NarrowGaps(text, 1);
    int w = 0, h = 0;
    if (TTF_SizeText(font, text, &w, &h) != 0)
        return 0;
    return w;
}

TTF_Font* OpenNarrowStatusFont(const char* fileName, int points, int* narrowPoints)
{
    TTF_Font* font = nullptr;
    for (int size = points - 1; size >= 6; --size) {
        if (font)
            TTF_CloseFont(font);
        SDL_RWops* file = PlatformOpenDataFile(fileName);
        font = file ? TTF_OpenFontRW(file, 1, size) : nullptr;
        if (!font)
            return nullptr;
        *narrowPoints = size;
        if (WidestStatusLine(font) <= ScreenWidth)
            break;
    }
    return font;
}
