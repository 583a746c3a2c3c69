// What the board's host does to entries, and what players report: hiding,
// placing a held run, and the list of runs to review.
#pragma once

#include "board/Database.h"
#include <string>
#include <vector>

// Hides the entry with this id from every board; false when there is none.
bool HideEntry(CDatabase& db, const std::string& id);
// Hides every entry under a name that folds as `folded` does, and refuses
// the name from now on; the number of entries hidden.
int64_t HideName(CDatabase& db, const std::string& folded);
// Places the held run `id` where it is its player's best; false when no
// such run is held.
bool Approve(CDatabase& db, const std::string& id);
// True when names that fold to `folded` are hidden.
bool NameHidden(CDatabase& db, const std::string& folded);

// A run to review: held, reported, or both.
struct Review {
    std::string entry, name, day, run;
    int64_t level = 0, score = 0, reports = 0;
    bool held = false;
};
std::vector<Review> ReviewList(CDatabase& db);

enum ReportOutcome { Reported, ReportedBefore, ReportNoEntry, ReportOverLimit };
// A player's report of an entry, once per player and entry; at most
// ReportLimit a day per player and per address.
ReportOutcome Report(CDatabase& db, const std::string& id, const std::string& player,
                     const std::string& address, const std::string& today);
