// The start menu: three entries on a white screen, the highlighted one in red.
#include "gfx/Menu.h"
#include "platform/Platform.h"

const char* const MenuTexts[MenuEntryCount] = {"Start Game", "View Highscore (coming soon)",
                                               "Exit"};
const SDL_Rect MenuPlaces[MenuEntryCount] = {{125, 100, 0, 0}, {115, 120, 0, 0}, {145, 140, 0, 0}};
const char* const BoardEntryText = "View Highscore";

const char* MenuEntryText(int i)
{
    return i == 1 && PlatformHasBoard() ? BoardEntryText : MenuTexts[i];
}

int MenuEntryAt(int y)
{
    // The entries stand 20 pixels apart, the text 4 pixels into its band.
    const int above = 4, band = 20;
    for (int i = 0; i < MenuEntryCount; ++i)
        if (y >= MenuPlaces[i].y - above && y < MenuPlaces[i].y - above + band)
            return i;
    return -1;
}

CMenu::CMenu(TTF_Font* font) : m_font(font), m_selection(0), m_active(false)
{
    m_x = 130;
    m_y = 90;
}

void CMenu::Draw(SDL_Surface* screen)
{
    SDL_FillRect(screen, nullptr, SDL_MapRGB(screen->format, 255, 255, 255));
    if (!m_font)
        return;
    const SDL_Color red = {255, 0, 0, 0};
    const SDL_Color black = {0, 0, 0, 0};
    for (int i = 0; i < MenuEntryCount; ++i) {
        // Rendered afresh every frame; a text that fails to render is simply missing.
        SDL_Surface* text =
            TTF_RenderText_Solid(m_font, MenuEntryText(i), i == m_selection ? red : black);
        if (!text)
            continue;
        SDL_Rect destination = MenuPlaces[i];
        SDL_UpperBlit(text, nullptr, screen, &destination);
        SDL_FreeSurface(text);
    }
}

bool CMenu::HandleInput(const unsigned char* buttons)
{
    // Directions are tested before the confirm buttons, so a confirm pressed
    // while a direction is held moves the highlight instead.
    if (buttons[ButtonDown]) {
        m_selection = m_selection == 2 ? 0 : m_selection + 1;
        return true;
    }
    if (buttons[ButtonUp]) {
        m_selection = m_selection == 0 ? 2 : m_selection - 1;
        return true;
    }
    if (buttons[ButtonA] || buttons[ButtonB] || buttons[ButtonY] || buttons[ButtonX] ||
        buttons[ButtonStart])
        return Confirm();
    return true;
}

bool CMenu::Confirm()
{
    if (m_selection == 0) {
        m_active = false;
        return true;
    }
    if (m_selection == 1 && PlatformHasBoard())
        PlatformShowBoard();
    return m_selection != 2;
}
