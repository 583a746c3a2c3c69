// Entry point: run the game, then hand control back to the launcher.
#include "app/Game.h"
#include "platform/Platform.h"
#include <cstdio>

int main(int, char**)
{
    CGame* game = new CGame;
    if (game->Init())
        game->Run();
    else
        puts("Game->Init() failed.");
    delete game;
    PlatformReturnToLauncher();
    return 0;
}
