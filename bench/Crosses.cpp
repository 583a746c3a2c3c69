// A started game on a field of cross tiles; see Crosses.h.
#include "Crosses.h"
#include "beetle/Beetle.h"
#include "gfx/Menu.h"
#include "playfield/Level.h"
#include <cstdlib>

CGame* StartOnCrosses()
{
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    CGame* game = new CGame;
    if (!game->Init()) {
        delete game;
        return nullptr;
    }
    for (auto& column : game->m_level->m_cells)
        for (Cell& cell : column)
            cell = Cell{0, TileCross, StateFresh, 0};
    game->m_menu->m_active = false;
    game->m_beetle->m_col = 3;
    game->m_beetle->m_row = 2;
    game->m_beetle->PlaceOnTile(3); // heading right
    game->m_level->m_startCol = -1;
    return game;
}
