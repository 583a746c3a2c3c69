// The search for a long steered run: a player who sees the whole field
// turns the tile ahead of the beetle each time it comes into a cell,
// fast-forward pressed again whenever it stopped, searching depth first over
// the ways it may take, until a game wins the levels asked for; the next is
// lost at once. The game itself plays every frame and judges every way: the
// search only presses buttons, and takes a way back by replaying its run.
#pragma once

#include "app/Game.h"
#include "run/Run.h"
#include <cstddef>
#include <cstdint>

enum Outcome { Entered, Placed, Won, Lost };

class CFinder
{
  public:
    CFinder(CGame& game, uint32_t levels) : m_game(game), m_levels(levels) {}

    // True when a game from `seed` wins m_levels levels; m_run then holds it.
    bool Find(uint32_t seed, long budget);

    CRun m_run;
    uint32_t m_best = 0; // the furthest level any way reached

  private:
    // A point of the search to come back to: the frame the game stood
    // before, and how many of the run's events had come by then.
    struct Saved {
        uint32_t frame;
        size_t events;
    };
    Saved Save() const;
    void Restore(const Saved& saved);
    void Tap(int button);
    void TurnTo(int col, int row, int rotation);
    Outcome Advance();
    bool SearchLevel();
    bool SearchNode();
    void LoseTheRest();
    int Openness(int col, int row) const;
    // Cells the short way round from (col, row) to the exit; 0 without one.
    int StepsToExit(int col, int row) const;

    CGame& m_game;
    uint32_t m_levels;
    long m_nodes = 0;
    long m_budget = 0;
    long m_levelNodes = 0;
};
