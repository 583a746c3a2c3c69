// The board's statements. Every one is written for both databases: ?N
// parameters, ON CONFLICT, no NULLs, and integers as BIGINT.
#include "board/Board.h"
#include "board/Name.h"
#include <algorithm>
#include <tuple>

const char AllTime[] = "all";

namespace
{

// Each migration is a list of statements, applied in order and never
// changed once released; a change to the schema is a new migration.
const std::vector<std::vector<const char*>> Migrations = {
    {
        "CREATE TABLE runs (id TEXT PRIMARY KEY, hash TEXT NOT NULL UNIQUE, run TEXT NOT NULL, "
        "player TEXT NOT NULL, name TEXT NOT NULL, folded TEXT NOT NULL, level BIGINT NOT NULL, "
        "score BIGINT NOT NULL, day TEXT NOT NULL, posted BIGINT NOT NULL, "
        "hidden BIGINT NOT NULL DEFAULT 0)",
        "CREATE INDEX runs_folded ON runs (folded)",
        // One entry per player per board: the board is "all" or a date.
        "CREATE TABLE entries (board TEXT NOT NULL, player TEXT NOT NULL, "
        "run TEXT NOT NULL REFERENCES runs (id), score BIGINT NOT NULL, level BIGINT NOT NULL, "
        "posted BIGINT NOT NULL, hidden BIGINT NOT NULL, PRIMARY KEY (board, player))",
        // A board's order, from the best: reads of the top and counts of
        // those ahead of a player walk this index only.
        "CREATE INDEX entries_order ON entries (board, hidden, score DESC, level DESC, posted, "
        "run)",
        "CREATE INDEX entries_run ON entries (run)",
        "CREATE TABLE hidden_names (folded TEXT PRIMARY KEY)",
        // How many visible entries each board has of each result, so that a
        // place is a sum over the results ahead of it, not a count of every
        // entry ahead.
        "CREATE TABLE results (board TEXT NOT NULL, score BIGINT NOT NULL, level BIGINT NOT NULL, "
        "entries BIGINT NOT NULL, PRIMARY KEY (board, score, level))",
    },
};

int64_t Number(const std::string& text)
{
    return text.empty() ? 0 : std::stoll(text);
}

void Rollback(CDatabase& db)
{
    try {
        db.Run("ROLLBACK");
    } catch (const CDatabaseError&) {
        // The connection is gone; so is its transaction.
    }
}

// A change to the number of visible entries of one result on one board.
struct Result {
    std::string board;
    int64_t score, level, change;
    bool operator<(const Result& other) const
    {
        return std::tie(board, score, level) < std::tie(other.board, other.score, other.level);
    }
};

// Applies `changes` to the counts of results, in the order of their keys,
// so that two posts never wait on each other's counts the other way round.
void Count(CDatabase& db, std::vector<Result> changes)
{
    std::sort(changes.begin(), changes.end());
    for (const Result& r : changes)
        db.Run("INSERT INTO results (board, score, level, entries) VALUES (?1, ?2, ?3, ?4) "
               "ON CONFLICT (board, score, level) DO UPDATE SET "
               "entries = results.entries + excluded.entries",
               {r.board, r.score, r.level, r.change});
}

// The entries just hidden, as rows of board, score and level, taken off
// the counts of results.
void Uncount(CDatabase& db, const SqlRows& hidden)
{
    std::vector<Result> changes;
    for (const auto& row : hidden)
        changes.push_back({row.at(0), Number(row.at(1)), Number(row.at(2)), -1});
    Count(db, changes);
}

} // namespace

std::string EntryId(const std::string& hash)
{
    return hash.substr(0, 16);
}

void Migrate(CDatabase& db)
{
    // Two processes creating it at once: PostgreSQL may refuse the second.
    for (int attempt = 0;; ++attempt) {
        try {
            db.Run("CREATE TABLE IF NOT EXISTS schema_version (version BIGINT PRIMARY KEY)");
            break;
        } catch (const CDatabaseError&) {
            if (attempt == 2 || !db.Usable())
                throw;
        }
    }
    for (;;) {
        int64_t version = 0;
        db.Begin();
        try {
            version =
                Number(db.Run("SELECT COALESCE(MAX(version), 0) FROM schema_version").at(0).at(0));
            if (version >= int64_t(Migrations.size())) {
                db.Run("COMMIT");
                return;
            }
            // Claimed first: a second process migrating at the same moment
            // waits on this row, then fails on it and reads the version anew.
            db.Run("INSERT INTO schema_version (version) VALUES (?1)", {version + 1});
            for (const char* statement : Migrations[size_t(version)])
                db.Run(statement);
            db.Run("COMMIT");
        } catch (const CDatabaseError&) {
            Rollback(db);
            if (!db.Usable())
                throw;
            // Taken by another process, or failed for good.
            const int64_t now =
                Number(db.Run("SELECT COALESCE(MAX(version), 0) FROM schema_version").at(0).at(0));
            if (now <= version)
                throw;
        }
    }
}

void StorePost(CDatabase& db, const Post& post)
{
    const std::string id = EntryId(post.hash);
    db.Run("INSERT INTO runs (id, hash, run, player, name, folded, level, score, day, posted) "
           "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10) ON CONFLICT DO NOTHING",
           {id, post.hash, post.run, post.player, post.name, FoldName(post.name), post.level,
            post.score, post.day, post.posted});
    const SqlRows stored = db.Run("SELECT id, player, level, score, day, posted, hidden FROM runs "
                                  "WHERE hash = ?1",
                                  {post.hash});
    if (stored.empty())
        throw CDatabaseError("the run could not be stored under its id");
    const std::vector<std::string>& run = stored[0];
    if (run[1] != post.player)
        return;
    const int64_t level = Number(run[2]), score = Number(run[3]), posted = Number(run[5]),
                  hidden = Number(run[6]);
    std::vector<std::string> boards = {AllTime};
    if (!run[4].empty())
        boards.push_back(run[4]);
    std::vector<Result> changes;
    for (const std::string& board : boards) {
        // A row for the player on this board first, hidden and below every
        // result, so that the next statement has a row to lock: two posts
        // of one player, in two processes, then take their turns here, and
        // each sees the entry the other left.
        db.Run("INSERT INTO entries (board, player, run, score, level, posted, hidden) "
               "VALUES (?1, ?2, ?3, -1, 0, 0, 1) ON CONFLICT (board, player) DO NOTHING",
               {board, post.player, run[0]});
        const SqlRows old = db.Run("UPDATE entries SET hidden = hidden WHERE board = ?1 AND "
                                   "player = ?2 RETURNING score, level, hidden",
                                   {board, post.player});
        const int64_t oldScore = Number(old.at(0).at(0)), oldLevel = Number(old.at(0).at(1));
        if (score < oldScore || (score == oldScore && level <= oldLevel))
            continue;
        db.Run("UPDATE entries SET run = ?3, score = ?4, level = ?5, posted = ?6, hidden = ?7 "
               "WHERE board = ?1 AND player = ?2",
               {board, post.player, run[0], score, level, posted, hidden});
        if (Number(old.at(0).at(2)) == 0)
            changes.push_back({board, oldScore, oldLevel, -1});
        if (hidden == 0)
            changes.push_back({board, score, level, 1});
    }
    Count(db, changes);
}

std::vector<Entry> Top(CDatabase& db, const std::string& board, int64_t count)
{
    const SqlRows rows =
        db.Run("SELECT e.run, r.name, e.level, e.score FROM entries e JOIN runs r ON r.id = e.run "
               "WHERE e.board = ?1 AND e.hidden = 0 "
               "ORDER BY e.score DESC, e.level DESC, e.posted, e.run LIMIT ?2",
               {board, count});
    std::vector<Entry> entries;
    for (const auto& row : rows) {
        Entry entry{int64_t(entries.size() + 1), row[0], row[1], Number(row[2]), Number(row[3])};
        // The same result shares the place of the first to reach it.
        if (!entries.empty() && entries.back().score == entry.score &&
            entries.back().level == entry.level)
            entry.place = entries.back().place;
        entries.push_back(entry);
    }
    return entries;
}

bool PlayerEntry(CDatabase& db, const std::string& board, const std::string& player, Entry& entry)
{
    const SqlRows rows =
        db.Run("SELECT e.run, r.name, e.level, e.score FROM entries e "
               "JOIN runs r ON r.id = e.run WHERE e.board = ?1 AND e.player = ?2 AND e.hidden = 0",
               {board, player});
    if (rows.empty())
        return false;
    const auto& row = rows[0];
    const int64_t level = Number(row[2]), score = Number(row[3]);
    // Those ahead: a higher score, or the same with a higher level.
    const SqlRows ahead = db.Run(
        "SELECT (SELECT COALESCE(SUM(entries), 0) FROM results WHERE board = ?1 AND score > ?2) + "
        "(SELECT COALESCE(SUM(entries), 0) FROM results WHERE board = ?1 AND score = ?2 AND "
        "level > ?3)",
        {board, score, level});
    entry = {Number(ahead.at(0).at(0)) + 1, row[0], row[1], level, score};
    return true;
}

bool EntryRun(CDatabase& db, const std::string& id, std::string& run, Entry& entry)
{
    const SqlRows rows =
        db.Run("SELECT run, name, level, score FROM runs WHERE id = ?1 AND hidden = 0", {id});
    if (rows.empty())
        return false;
    run = rows[0][0];
    entry = {0, id, rows[0][1], Number(rows[0][2]), Number(rows[0][3])};
    return true;
}

bool NameHidden(CDatabase& db, const std::string& folded)
{
    return !db.Run("SELECT folded FROM hidden_names WHERE folded = ?1", {folded}).empty();
}

bool HideEntry(CDatabase& db, const std::string& id)
{
    db.Begin();
    try {
        const bool found =
            !db.Run("UPDATE runs SET hidden = 1 WHERE id = ?1 RETURNING id", {id}).empty();
        Uncount(db, db.Run("UPDATE entries SET hidden = 1 WHERE run = ?1 AND hidden = 0 "
                           "RETURNING board, score, level",
                           {id}));
        db.Run("COMMIT");
        return found;
    } catch (const CDatabaseError&) {
        Rollback(db);
        throw;
    }
}

int64_t HideName(CDatabase& db, const std::string& folded)
{
    db.Begin();
    try {
        db.Run("INSERT INTO hidden_names (folded) VALUES (?1) ON CONFLICT DO NOTHING", {folded});
        db.Run("UPDATE runs SET hidden = 1 WHERE folded = ?1", {folded});
        const SqlRows hidden = db.Run("UPDATE entries SET hidden = 1 WHERE hidden = 0 AND run IN "
                                      "(SELECT id FROM runs WHERE folded = ?1) RETURNING run",
                                      {folded});
        db.Run("COMMIT");
        return int64_t(hidden.size());
    } catch (const CDatabaseError&) {
        Rollback(db);
        throw;
    }
}
