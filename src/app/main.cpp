// Entry point: run the game, then hand control back to the launcher; the exit
// status, where there is none, is 1 after a failed start-up.
#include "app/Game.h"
#include "platform/Platform.h"
#include <cstdio>

int main(int, char**)
{
    CGame* game = new CGame;
    const bool started = game->Init();
    if (started)
        game->Run();
    else
        puts("Game->Init() failed.");
    delete game;
    PlatformReturnToLauncher();
    // Only where no launcher could take over: a failed start is not a success.
    return started ? 0 : 1;
}
