// The search for a long steered run: a player who sees the whole field
// turns the tile ahead of the beetle each time it comes into a cell,
// fast-forward pressed again whenever it stopped, searching depth first over
// the ways it may take, until a game wins the levels asked for; the next is
// lost at once.
#pragma once

#include "Snapshot.h"
#include "app/Game.h"
#include "run/Run.h"
#include "playfield/Level.h"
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
    uint64_t Draws() const
    {
        return m_drawBase + RandomDraws();
    }
    Snapshot Save() const;
    void Restore(const Snapshot& snap);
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
    uint64_t m_drawBase = 0;
    long m_nodes = 0;
    long m_budget = 0;
    long m_levelNodes = 0;
};
