// A started game on a field of cross tiles, where the beetle walks right for
// ever and crosses an edge every 288 frames: the steady playing frame the
// benchmark and the frame counter measure.
#pragma once

#include "app/Game.h"

// Null when the game does not start (run from data/ on SDL's dummy drivers).
CGame* StartOnCrosses();
