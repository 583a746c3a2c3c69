// The start menu: three entries on a white screen, the highlighted one in red.
#pragma once

#include "gfx/GfxObject.h"
#include <SDL_ttf.h>

// The entries' texts, in the order shown.
const int MenuEntryCount = 3;
extern const char* const MenuTexts[MenuEntryCount];
// The top-left corner of each entry's text; the browser finds a tapped entry by it.
extern const SDL_Rect MenuPlaces[MenuEntryCount];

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
