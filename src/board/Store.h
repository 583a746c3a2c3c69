// A post stored: what one game is, what a day may add, and where a run
// enters the boards. Inside the writer's transaction.
#pragma once

#include "board/Board.h"
#include "run/Run.h"
#include <string>
#include <vector>

// What a day adds at most per player: runs stored (placed or held) and
// their bytes; per address, Post::addressRuns runs of AddressBytesPerRun
// bytes each on average. Held runs waiting per player; reports a day per
// player and per address.
const int64_t PlayerRuns = 50;
const int64_t PlayerBytes = 1000000;
const int64_t AddressRuns = 200;
const int64_t AddressBytesPerRun = 20000;
const int64_t HeldLimit = 5;
const int64_t ReportLimit = 20;

// A run that verified, as it is to be stored.
struct Post {
    std::string hash;   // SHA-256 of the run's reduced text
    std::string run;    // the run's reduced text
    std::string player; // SHA-256 of the player's secret
    std::string name;
    int64_t level = 0;
    int64_t score = 0;
    std::string day;    // the date whose field it is of, or ""
    int64_t posted = 0; // microseconds since 1970, UTC
    // The keys of the game it plays (PlayKeys): a run that shares one with
    // another player's is a copy of theirs.
    std::vector<std::string> plays;
    bool held = false;                 // kept for review instead of placed
    std::string address;               // the poster's address, for its day's quota
    int64_t addressRuns = AddressRuns; // that quota's runs; 0 for none
    std::string today;                 // the date its quota counts on
};

// What became of a post.
enum StoreOutcome {
    StorePlaced,    // stored and entered where it is the player's best
    StoreHeld,      // stored for review, on no board
    StoreCopy,      // the game is another player's: nothing stored
    StoreNotBest,   // the player's entries are as good: nothing stored
    StoreNameTaken, // another player holds a name that looks alike
    StoreNameHidden,
    StoreOverQuota // the address or the player has added all a day allows
};

struct Stored {
    StoreOutcome outcome = StorePlaced;
    std::string entry; // the run's id; for a copy, the first poster's
    std::string name;  // for a copy, the first poster's name
};

// The keys of a game whose reduced form starts from `seed` after `draws`
// draws, ends its levels at `ends` and wins `levelsWon` of them: one for
// each level won with a press of the reduced form before its end, over
// every level end up to it and the score then. Two runs with a key in
// common had the beetle do the same through those levels: one game.
std::vector<std::string> PlayKeys(uint32_t seed, uint64_t draws, uint32_t levelsWon,
                                  const std::vector<RunLevelEnd>& ends);

// Stores `post` and enters it on the all-time board and on its day's board
// (when it has a day) where it is the player's best, or holds it for
// review, inside the caller's transaction; see StoreOutcome. The same run
// posted again by its player changes nothing.
Stored StorePost(CDatabase& db, const Post& post);
// Enters the stored run `id` where it is its player's best; the runs it
// replaced that no board holds any more are deleted.
void PlaceRun(CDatabase& db, const std::string& id);
