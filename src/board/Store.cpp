// Storing a post: copies refused, only what places or waits for review
// kept, within a day's quotas. Statements written for both databases, as
// in Board.cpp.
#include "board/Store.h"
#include "board/Name.h"
#include "board/Player.h"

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
    // The same run may be committing through another connection this very
    // moment: whoever's row stands is the run's.
    db.Run("INSERT INTO runs (id, hash, run, player, name, folded, level, score, day, posted, "
           "held) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11) ON CONFLICT DO NOTHING",
           {id, post.hash, post.run, post.player, post.name, folded, post.level, post.score,
            post.day, post.posted, int64_t(post.held)});
    const SqlRows stood = db.Run("SELECT player, name, held FROM runs WHERE id = ?1", {id});
    if (stood.empty())
        throw CDatabaseError("the run could not be stored under its id");
    if (stood[0][0] != post.player) {
        stored.outcome = StoreCopy;
        stored.name = stood[0][1];
        return stored;
    }
    for (const std::string& key : post.plays)
        db.Run("INSERT INTO plays (key, player, run) VALUES (?1, ?2, ?3) ON CONFLICT DO NOTHING",
               {key, post.player, id});
    if (Number(stood[0][2])) {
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
    std::vector<ResultChange> changes;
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
