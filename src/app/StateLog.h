// What the game shows, told to the tests that drive the real binary: one line
// per change of state, in the file CRAWLWAY_STATE_LOG names.
#pragma once

class CGame;

// With `levelEnd` null, after a frame is shown: "menu", "play level N" or
// "paused level N", when it differs from the last line. With "won" or
// "lost", just before a level end's wait: "wait level N won". Nothing while
// a run is replayed unseen, nor when CRAWLWAY_STATE_LOG was unset at the
// first call; each line is flushed at once.
void NoteState(const CGame& game, const char* levelEnd = nullptr);
