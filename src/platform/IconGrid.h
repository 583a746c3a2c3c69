// The application icon as one 16 x 16 grid of colour keys: the icon files that
// tools/makeicons.cpp writes and the desktop window's own icon are drawn from it.
#pragma once

#include <cstdint>

const int IconGridSize = 16;

// The beetle crawling up a sandy path tile; '.' is transparent.
const char* const IconGrid[IconGridSize] = {
    ".RRRRRRRRRRRRRR.", //
    "RSSSSEPPPPESSSSR", //
    "RSSSSEKPPKESSDSR", // feelers
    "RSDSSEPKKPESSSSR", // head
    "RSSSSEKKKKESSSSR", //
    "RSSKKBBBBBBKKSSR", // front legs
    "RSSSSBHBBBBSSSSR", //
    "RSSSSBHBBBBSSSSR", //
    "RSKKKBHBBBBKKKSR", // middle legs
    "RSSSSBHBBBBSSSSR", //
    "RSSSSBBBBBBSSSSR", //
    "RSSKKEBBBBEKKSSR", // back legs
    "RSSSSEPBBPESSSSR", //
    "RSDSSEPPPPESSSSR", //
    "RSSSSEPPPPESSDSR", //
    ".RRRRRRRRRRRRRR.", //
};

struct IconColour {
    char key;
    uint8_t r, g, b;
};

// Mostly the game's own sand and shell colours; entry 0 is the transparent one,
// 'G' the browser page's ground, which fills the maskable icons.
const IconColour IconPalette[] = {
    {'.', 0, 0, 0},       {'R', 200, 164, 104},    {'S', 224, 192, 128}, {'D', 168, 132, 80},
    {'P', 156, 107, 58},  {'E', 122, 79, 40},      {'K', 16, 24, 56},    {'B', 40, 56, 120},
    {'H', 136, 168, 232}, {'G', 0x2b, 0x2b, 0x22},
};
const int IconPaletteSize = sizeof IconPalette / sizeof IconPalette[0];

// The palette entry of a key, or -1.
inline int IconPaletteIndex(char key)
{
    for (int i = 0; i < IconPaletteSize; ++i)
        if (IconPalette[i].key == key)
            return i;
    return -1;
}
