// The board's statements. Every one is written for both databases: ?N
// parameters, ON CONFLICT, no NULLs, and integers as BIGINT.
#include "board/Board.h"
#include "board/Name.h"
#include "board/Player.h"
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

void CountResults(CDatabase& db, const SqlRows& rows, int64_t change)
{
    std::vector<Result> changes;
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

std::vector<std::string> PlayKeys(uint32_t seed, uint64_t draws, uint32_t levelsWon,
                                  const std::vector<RunLevelEnd>& ends)
{
    std::vector<std::string> keys;
    std::string text = std::to_string(seed) + ":" + std::to_string(draws);
    for (size_t level = 0; level < ends.size() && level < levelsWon; ++level) {
        text += ";" + std::to_string(ends[level].frame) + "," + std::to_string(ends[level].score);
        // Levels the beetle won unsteered are every player's alike; a lost
        // level is no one's to copy.
        if (ends[level].presses > 0)
            keys.push_back(Sha256Hex(text));
    }
    return keys;
}

namespace
{

// Counts a run of `bytes` against its day's quota for `who`; false when the
// quota has no room for it.
bool Charge(CDatabase& db, const std::string& day, const std::string& who, int64_t bytes,
            int64_t runs, int64_t bytesLimit)
{
    db.Run("INSERT INTO quotas (day, who, runs, bytes) VALUES (?1, ?2, 0, 0) "
           "ON CONFLICT (day, who) DO NOTHING",
           {day, who});
    const SqlRows used = db.Run("UPDATE quotas SET runs = runs + 1, bytes = bytes + ?3 "
                                "WHERE day = ?1 AND who = ?2 RETURNING runs, bytes",
                                {day, who, bytes});
    return Number(used.at(0).at(0)) <= runs && Number(used.at(0).at(1)) <= bytesLimit;
}

// The boards a run of `day` enters.
std::vector<std::string> BoardsOf(const std::string& day)
{
    std::vector<std::string> boards = {AllTime};
    if (!day.empty())
        boards.push_back(day);
    return boards;
}

// True when a result of `score` and `level` beats the player's entry on
// one of the boards, or the player has none there.
bool Betters(CDatabase& db, const Post& post)
{
    for (const std::string& board : BoardsOf(post.day)) {
        const SqlRows old = db.Run("SELECT score, level FROM entries WHERE board = ?1 AND "
                                   "player = ?2",
                                   {board, post.player});
        if (old.empty() || post.score > Number(old[0][0]) ||
            (post.score == Number(old[0][0]) && post.level > Number(old[0][1])))
            return true;
    }
    return false;
}

} // namespace

Stored StorePost(CDatabase& db, const Post& post)
{
    Stored stored;
    const std::string id = EntryId(post.hash), folded = FoldName(post.name);
    if (!db.Run("SELECT folded FROM hidden_names WHERE folded = ?1", {folded}).empty()) {
        stored.outcome = StoreNameHidden;
        return stored;
    }
    if (!db.Run("SELECT id FROM runs WHERE folded = ?1 AND player <> ?2 LIMIT 1",
                {folded, post.player})
             .empty()) {
        stored.outcome = StoreNameTaken;
        return stored;
    }
    // A game is its first poster's: the same reduced run, or one that plays
    // any steered level alike.
    SqlRows first = db.Run("SELECT player, id FROM runs WHERE hash = ?1", {post.hash});
    for (size_t i = 0; first.empty() && i < post.plays.size(); ++i)
        first = db.Run("SELECT player, run FROM plays WHERE key = ?1 AND player <> ?2",
                       {post.plays[i], post.player});
    if (!first.empty() && first[0][0] != post.player) {
        stored.outcome = StoreCopy;
        stored.entry = first[0][1];
        const SqlRows name = db.Run("SELECT name FROM runs WHERE id = ?1", {stored.entry});
        stored.name = name.empty() ? "" : name[0][0];
        return stored;
    }
    stored.entry = id;
    if (!first.empty()) {
        const SqlRows held = db.Run("SELECT held FROM runs WHERE id = ?1", {id});
        stored.outcome = !held.empty() && Number(held[0][0]) ? StoreHeld : StorePlaced;
        return stored;
    }
    // Only what places, or waits for review, is kept, within the day's
    // quotas of its address and its player.
    if (post.held) {
        const SqlRows waiting = db.Run("SELECT COUNT(*) FROM runs WHERE player = ?1 AND held = 1 "
                                       "AND hidden = 0",
                                       {post.player});
        if (Number(waiting.at(0).at(0)) >= HeldLimit) {
            stored.outcome = StoreOverQuota;
            return stored;
        }
    } else if (!Betters(db, post)) {
        stored.outcome = StoreNotBest;
        return stored;
    }
    const int64_t bytes = int64_t(post.run.size());
    if ((post.addressRuns > 0 &&
         !Charge(db, post.today, "address " + post.address, bytes, post.addressRuns,
                 post.addressRuns * AddressBytesPerRun)) ||
        !Charge(db, post.today, "player " + post.player, bytes, PlayerRuns, PlayerBytes)) {
        // The counts stand even so: a refused post is work the board did.
        stored.outcome = StoreOverQuota;
        return stored;
    }
    db.Run("INSERT INTO runs (id, hash, run, player, name, folded, level, score, day, posted, "
           "held) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11)",
           {id, post.hash, post.run, post.player, post.name, folded, post.level, post.score,
            post.day, post.posted, int64_t(post.held)});
    for (const std::string& key : post.plays)
        db.Run("INSERT INTO plays (key, player, run) VALUES (?1, ?2, ?3) ON CONFLICT DO NOTHING",
               {key, post.player, id});
    if (post.held) {
        stored.outcome = StoreHeld;
        return stored;
    }
    PlaceRun(db, id);
    return stored;
}

void PlaceRun(CDatabase& db, const std::string& id)
{
    const SqlRows stored =
        db.Run("SELECT player, level, score, day, posted, hidden FROM runs WHERE id = ?1", {id});
    if (stored.empty())
        throw CDatabaseError("the run could not be stored under its id");
    const std::vector<std::string>& run = stored[0];
    const std::string& player = run[0];
    const int64_t level = Number(run[1]), score = Number(run[2]), posted = Number(run[4]),
                  hidden = Number(run[5]);
    std::vector<Result> changes;
    std::vector<std::string> replaced;
    for (const std::string& board : BoardsOf(run[3])) {
        // A row for the player on this board first, hidden and below every
        // result, so that the next statement has a row to lock: two posts
        // of one player, in two processes, then take their turns here, and
        // each sees the entry the other left.
        db.Run("INSERT INTO entries (board, player, run, score, level, posted, hidden) "
               "VALUES (?1, ?2, ?3, -1, 0, 0, 1) ON CONFLICT (board, player) DO NOTHING",
               {board, player, id});
        const SqlRows old = db.Run("UPDATE entries SET hidden = hidden WHERE board = ?1 AND "
                                   "player = ?2 RETURNING score, level, hidden, run",
                                   {board, player});
        const int64_t oldScore = Number(old.at(0).at(0)), oldLevel = Number(old.at(0).at(1));
        if (score < oldScore || (score == oldScore && level <= oldLevel))
            continue;
        db.Run("UPDATE entries SET run = ?3, score = ?4, level = ?5, posted = ?6, hidden = ?7 "
               "WHERE board = ?1 AND player = ?2",
               {board, player, id, score, level, posted, hidden});
        if (Number(old.at(0).at(2)) == 0)
            changes.push_back({board, oldScore, oldLevel, -1});
        if (hidden == 0)
            changes.push_back({board, score, level, 1});
        if (old.at(0).at(3) != id)
            replaced.push_back(old.at(0).at(3));
    }
    Count(db, changes);
    // A replaced run no board holds is not kept; its game's keys are.
    for (const std::string& old : replaced)
        db.Run("DELETE FROM runs WHERE id = ?1 AND held = 0 AND NOT EXISTS "
               "(SELECT 1 FROM entries WHERE run = ?1) AND NOT EXISTS "
               "(SELECT 1 FROM reports WHERE run = ?1)",
               {old});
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
