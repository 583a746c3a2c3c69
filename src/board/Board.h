// The board's tables and every statement on them: one schema and one set of
// migrations for SQLite and PostgreSQL alike.
#pragma once

#include "board/Database.h"
#include <string>
#include <tuple>
#include <vector>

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
// A change to the number of visible entries of one result on one board:
// the counts every place is summed from.
struct ResultChange {
    std::string board;
    int64_t score, level, change;
    bool operator<(const ResultChange& other) const
    {
        return std::tie(board, score, level) < std::tie(other.board, other.score, other.level);
    }
};
void Count(CDatabase& db, std::vector<ResultChange> changes);
// Adds `change` to the counts of the results in `rows` (board, score,
// level).
void CountResults(CDatabase& db, const SqlRows& rows, int64_t change);

// The all-time board's key; a day's board is keyed by its date.
extern const char AllTime[];

// The id an entry is known by: the first 16 hex digits of its run's hash.
std::string EntryId(const std::string& hash);

// Brings the schema up to date, each migration in a transaction of its own.
// Several processes may start at once: each migration is taken by one.
void Migrate(CDatabase& db);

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
