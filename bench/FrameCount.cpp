// Plays a number of playing frames (Update, then Draw) on the field of
// crosses, for scripts/frame-budget.sh: callgrind counts the instructions of
// Update and Draw, and a build for ARM counts the soft-float calls.
#include "Crosses.h"
#include "gfx/InchGauge.h"
#include "gfx/Menu.h"
#include <cstdio>
#include <cstdlib>

// Defined where the build counts soft-float calls (SoftFloat.cpp).
void ResetSoftFloatCounts() __attribute__((weak));
void PrintSoftFloatCounts(long frames) __attribute__((weak));

int main(int argc, char** argv)
{
    const long frames = argc > 1 ? atol(argv[1]) : 2880;
    CGame* game = StartOnCrosses();
    if (!game) {
        fprintf(stderr, "the game did not start; run from data/\n");
        return 1;
    }
    if (ResetSoftFloatCounts)
        ResetSoftFloatCounts();
    for (long frame = 0; frame < frames; ++frame) {
        // No reshuffle, whose holes would end the walk.
        game->m_gauge->m_count = 0;
        game->Update();
        game->Draw();
    }
    if (game->m_levelNumber != 1 || game->m_menu->m_active) {
        fprintf(stderr, "the walk ended: the frames measured something else\n");
        return 1;
    }
    if (PrintSoftFloatCounts)
        PrintSoftFloatCounts(frames);
    printf("%ld frames\n", frames);
    delete game;
    return 0;
}
