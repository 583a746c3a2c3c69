// The pace of a run's input, and the rule that holds a run for review when
// its pace is not a hand's: the board proves what a run's input makes, not
// who made the input, and a machine shows in how fast it presses.
#pragma once

#include "run/Run.h"
#include <string>

struct PaceFigures {
    // Frames with more than one press of the buttons that play that are not
    // one tap: a tap on the screen enters its cursor steps and its turn in
    // one frame, each press let go at once, steps one way across, then one
    // way up or down, one clockwise turn last.
    uint32_t bursts = 0;
    // The most presses that turn a tile (A or B) within any 60 frames:
    // measured and shown, not a rule, as the search's pace of turns is a
    // hand's (docs/board.md).
    uint32_t busiestSecond = 0;
};

const uint32_t PaceWindow = 60;
// A run with more bursts than this is held: hands have shown none, the
// search at least six in a game of one level (docs/board.md, and
// tests/board/pace.py prints the figures).
const uint32_t BurstLimit = 2;

PaceFigures MeasurePace(const CRun& run);
// "" when the run's pace is a hand's; else the sentence that says what no
// hand keeps.
std::string PaceProblem(const CRun& run);
