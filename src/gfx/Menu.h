// The start menu: three entries on a white screen, the highlighted one in red.
#pragma once

#include "gfx/GfxObject.h"
#include <SDL_ttf.h>

// The entries' texts, in the order shown.
const int MenuEntryCount = 3;
extern const char* const MenuTexts[MenuEntryCount];
// The top-left corner of each entry's text.
extern const SDL_Rect MenuPlaces[MenuEntryCount];
// The entry whose band holds screen row y, or -1. An entry's band runs from
// a little above its text to the next entry's.
int MenuEntryAt(int y);
// Entry i's text as shown: the second reads BoardEntryText where the page has
// a board (PlatformHasBoard), and opens it when confirmed.
extern const char* const BoardEntryText;
const char* MenuEntryText(int i);

class CMenu : public CGfxObject
{
  public:
    explicit CMenu(TTF_Font* font);

    void Draw(SDL_Surface* screen) override;
    // Reads the whole button array; false when the game is to stop running.
    bool HandleInput(const unsigned char* buttons);
    bool Confirm();

    TTF_Font* m_font; // the game's font, not owned
    int32_t m_selection;
    bool m_active; // the menu is showing
};
