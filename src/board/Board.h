// The board's tables and every statement on them: one schema and one set of
// migrations for SQLite and PostgreSQL alike.
#pragma once

#include "board/Database.h"
#include <string>
#include <vector>

// A run that verified, as it is to be stored.
struct Post {
    std::string hash;   // SHA-256 of the run's text
    std::string run;    // the run's text
    std::string player; // SHA-256 of the player's secret
    std::string name;
    int64_t level = 0;
    int64_t score = 0;
    std::string day;    // the date whose field it is of, or ""
    int64_t posted = 0; // microseconds since 1970, UTC
};

// One line of a board.
struct Entry {
    int64_t place = 0;
    std::string entry; // the run's id
    std::string name;
    int64_t level = 0;
    int64_t score = 0;
};

// The all-time board's key; a day's board is keyed by its date.
extern const char AllTime[];

// The id an entry is known by: the first 16 hex digits of its run's hash.
std::string EntryId(const std::string& hash);

// Brings the schema up to date, each migration in a transaction of its own.
// Several processes may start at once: each migration is taken by one.
void Migrate(CDatabase& db);

// Stores `post` and enters it on the all-time board and on its day's board
// (when it has a day) where it is the player's best, inside the caller's
// transaction. The same run posted again changes nothing; a run another
// player posted first stays theirs.
void StorePost(CDatabase& db, const Post& post);

// The top `count` of a board, best first: by score, then level, then the
// earlier post. Entries of the same score and level share a place.
std::vector<Entry> Top(CDatabase& db, const std::string& board, int64_t count);
// The player's entry on a board with its place (one more than the entries
// of a better score and level); false when the player has none there (or
// it is hidden).
bool PlayerEntry(CDatabase& db, const std::string& board, const std::string& player, Entry& entry);
// An entry's run, when it is not hidden.
bool EntryRun(CDatabase& db, const std::string& id, std::string& run, Entry& entry);
// True when names that fold to `folded` are hidden.
bool NameHidden(CDatabase& db, const std::string& folded);

// Moderation: hides the entry with this id from every board; false when
// there is none.
bool HideEntry(CDatabase& db, const std::string& id);
// Hides every entry under a name that folds as `folded` does, and refuses
// the name from now on; the number of entries hidden.
int64_t HideName(CDatabase& db, const std::string& folded);
