// The board's tables and every statement on them: one schema and one set of
// migrations for SQLite and PostgreSQL alike.
#pragma once

#include "board/Database.h"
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

// One line of a board.
struct Entry {
    int64_t place = 0;
    std::string entry; // the run's id
    std::string name;
    int64_t level = 0;
    int64_t score = 0;
};

// A number of a row, as the databases give it in text.
int64_t Number(const std::string& text);
// Rolls the connection's transaction back; a connection already gone has
// none.
void Rollback(CDatabase& db);
// Adds `change` to the counts of the results in `rows` (board, score,
// level), which every place is summed from.
void CountResults(CDatabase& db, const SqlRows& rows, int64_t change);

// The all-time board's key; a day's board is keyed by its date.
extern const char AllTime[];

// The id an entry is known by: the first 16 hex digits of its run's hash.
std::string EntryId(const std::string& hash);

// The keys of a game whose reduced form starts from `seed` after `draws`
// draws, ends its levels at `ends` and wins `levelsWon` of them: one for
// each level won with a press of the reduced form before its end, over
// every level end up to it and the score then. Two runs with a key in
// common had the beetle do the same through those levels: one game.
std::vector<std::string> PlayKeys(uint32_t seed, uint64_t draws, uint32_t levelsWon,
                                  const std::vector<RunLevelEnd>& ends);

// Brings the schema up to date, each migration in a transaction of its own.
// Several processes may start at once: each migration is taken by one.
void Migrate(CDatabase& db);

// Stores `post` and enters it on the all-time board and on its day's board
// (when it has a day) where it is the player's best, or holds it for
// review, inside the caller's transaction; see StoreOutcome. The same run
// posted again by its player changes nothing.
Stored StorePost(CDatabase& db, const Post& post);
// Enters the stored run `id` where it is its player's best; the runs it
// replaced that no board holds any more are deleted.
void PlaceRun(CDatabase& db, const std::string& id);

// The top `count` of a board, best first: by score, then level, then the
// earlier post. Entries of the same score and level share a place.
std::vector<Entry> Top(CDatabase& db, const std::string& board, int64_t count);
// The player's entry on a board with its place; false when the player has
// none there (or it is hidden).
bool PlayerEntry(CDatabase& db, const std::string& board, const std::string& player, Entry& entry);
// A place has one source: one more than the visible entries of a better
// result, summed from the board's counts of results.
int64_t PlaceOf(CDatabase& db, const std::string& board, int64_t score, int64_t level);

// A stored run, when it is not hidden: its text, entry, day, player and
// whether it is held.
struct StoredRun {
    std::string run, day, player;
    bool held = false;
    Entry entry;
};
bool EntryRun(CDatabase& db, const std::string& id, StoredRun& stored);
