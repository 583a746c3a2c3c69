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
    {
        // A run held for review is stored but on no board until approved.
        "ALTER TABLE runs ADD COLUMN held BIGINT NOT NULL DEFAULT 0",
        "CREATE INDEX runs_held ON runs (held)",
        "CREATE INDEX runs_player ON runs (player)",
        // The keys of each game stored, and whose it is: they outlive a run
        // replaced by its player's better one, so that the old game is
        // still no one else's.
        "CREATE TABLE plays (key TEXT PRIMARY KEY, player TEXT NOT NULL, run TEXT NOT NULL)",
        "CREATE TABLE reports (run TEXT NOT NULL, player TEXT NOT NULL, day TEXT NOT NULL, "
        "PRIMARY KEY (run, player))",
        "CREATE INDEX reports_player ON reports (player, day)",
        // What each address and each player has added on each day.
        "CREATE TABLE quotas (day TEXT NOT NULL, who TEXT NOT NULL, runs BIGINT NOT NULL, "
        "bytes BIGINT NOT NULL, PRIMARY KEY (day, who))",
        // The counts made again from the entries: hiding a name once left
        // them counting the entries it hid.
        "DELETE FROM results",
        "INSERT INTO results (board, score, level, entries) SELECT board, score, level, COUNT(*) "
        "FROM entries WHERE hidden = 0 GROUP BY board, score, level",
    },
};

// Names were once folded by ASCII case alone: their keys made again as
// FoldName makes them now, when the schema reaches `version`.
const int64_t RefoldVersion = 2;

void Refold(CDatabase& db)
{
    for (const auto& row : db.Run("SELECT id, name FROM runs"))
        db.Run("UPDATE runs SET folded = ?2 WHERE id = ?1", {row[0], FoldName(row[1])});
    for (const auto& row : db.Run("SELECT folded FROM hidden_names")) {
        db.Run("DELETE FROM hidden_names WHERE folded = ?1", {row[0]});
        db.Run("INSERT INTO hidden_names (folded) VALUES (?1) ON CONFLICT DO NOTHING",
               {FoldName(row[0])});
    }
}

} // namespace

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

void Count(CDatabase& db, std::vector<ResultChange> changes)
{
    // In the order of their keys, so that two posts never wait on each
    // other's counts the other way round.
    std::sort(changes.begin(), changes.end());
    for (const ResultChange& r : changes)
        db.Run("INSERT INTO results (board, score, level, entries) VALUES (?1, ?2, ?3, ?4) "
               "ON CONFLICT (board, score, level) DO UPDATE SET "
               "entries = results.entries + excluded.entries",
               {r.board, r.score, r.level, r.change});
}

void CountResults(CDatabase& db, const SqlRows& rows, int64_t change)
{
    std::vector<ResultChange> changes;
    for (const auto& row : rows)
        changes.push_back({row.at(0), Number(row.at(1)), Number(row.at(2)), change});
    Count(db, changes);
}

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
            if (version + 1 == RefoldVersion)
                Refold(db);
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

int64_t PlaceOf(CDatabase& db, const std::string& board, int64_t score, int64_t level)
{
    // Those ahead: a higher score, or the same with a higher level.
    const SqlRows ahead = db.Run(
        "SELECT (SELECT COALESCE(SUM(entries), 0) FROM results WHERE board = ?1 AND score > ?2) + "
        "(SELECT COALESCE(SUM(entries), 0) FROM results WHERE board = ?1 AND score = ?2 AND "
        "level > ?3)",
        {board, score, level});
    return Number(ahead.at(0).at(0)) + 1;
}

std::vector<Entry> Top(CDatabase& db, const std::string& board, int64_t count)
{
    const SqlRows rows =
        db.Run("SELECT e.run, r.name, e.level, e.score FROM entries e JOIN runs r ON r.id = e.run "
               "WHERE e.board = ?1 AND e.hidden = 0 "
               "ORDER BY e.score DESC, e.level DESC, e.posted, e.run LIMIT ?2",
               {board, count});
    // The places from the counts, as PlaceOf sums them: the first `count`
    // results hold every entry of the first `count`.
    const SqlRows results =
        db.Run("SELECT score, level, entries FROM results WHERE board = ?1 AND entries > 0 "
               "ORDER BY score DESC, level DESC LIMIT ?2",
               {board, count});
    std::vector<Entry> entries;
    size_t next = 0;
    int64_t place = 1;
    for (const auto& row : rows) {
        Entry entry{0, row[0], row[1], Number(row[2]), Number(row[3])};
        while (next < results.size() &&
               std::make_pair(Number(results[next][0]), Number(results[next][1])) >
                   std::make_pair(entry.score, entry.level))
            place += Number(results[next++][2]);
        entry.place = place;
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
    entry = {PlaceOf(db, board, score, level), row[0], row[1], level, score};
    return true;
}

bool EntryRun(CDatabase& db, const std::string& id, StoredRun& stored)
{
    const SqlRows rows = db.Run("SELECT run, name, level, score, day, player, held FROM runs "
                                "WHERE id = ?1 AND hidden = 0",
                                {id});
    if (rows.empty())
        return false;
    const auto& row = rows[0];
    stored.run = row[0];
    stored.entry = {0, id, row[1], Number(row[2]), Number(row[3])};
    stored.day = row[4];
    stored.player = row[5];
    stored.held = Number(row[6]) != 0;
    return true;
}
