// How a watched run is steered. While a run is watched its buttons are the
// viewer's, never the game's: each names a command here, and the page names
// the same commands by word. Speeds and jumps are worked out from the run
// alone, so that they can be checked without a game.
#pragma once

#include "run/Run.h"
#include <cstdint>
#include <vector>

enum ViewerCommand {
    ViewNothing,
    ViewPause,  // pauses the run, or plays it on
    ViewFaster, // x1, x4, x16
    ViewSlower, // x16, x4, x1
    ViewSpeed1, // the speeds by name, for the page's buttons
    ViewSpeed4,
    ViewSpeed16,
    ViewNextLevel, // the start of the next level
    ViewThisLevel, // the start of this level, or of the one before within its first second
    ViewLevel,     // the start of the level its argument names
    ViewFirst,     // the run's first frame
    ViewLast,      // its last frame, played: the run then ends
    ViewLeave,     // stop watching
};

// The command a button of the handheld gives the viewer; ViewNothing for
// the buttons that have none.
ViewerCommand ViewerCommandOf(int button);

// The command the page's controls name by `word` ("play-pause", "x1", "x4",
// "x16", "level", "from-the-start", "to-the-end", "leave"); ViewNothing for
// any other word.
ViewerCommand ViewerCommandOfWord(const char* word);

// The speed, in frames of the run per frame shown, after `command`.
uint32_t ViewerSpeedAfter(ViewerCommand command, uint32_t speed);

// The first frame of each level of `run`: 0, then the frame after each
// level's end that the run still plays.
std::vector<uint32_t> LevelStarts(const CRun& run);

// Where a jump lands when watching stands at `frame`; `level` counts from 1
// for ViewLevel. Any other command stays at `frame`.
uint32_t ViewerJump(const CRun& run, ViewerCommand command, uint32_t frame, uint32_t level = 0);

// A level end's wait of `ms` while a run is watched at `speed`: cut as much.
inline uint32_t ViewerWait(uint32_t ms, uint32_t speed)
{
    return ms / speed;
}
