// Moderation and reports: every change to what the boards show goes
// through the counts of results, so that places stay exact.
#include "board/Moderation.h"
#include "board/Board.h"
#include "board/Store.h"

namespace
{

// Runs `change` in a transaction of its own.
template <typename T, typename F> T InTransaction(CDatabase& db, F change)
{
    db.Begin();
    try {
        T result = change();
        db.Run("COMMIT");
        return result;
    } catch (const CDatabaseError&) {
        Rollback(db);
        throw;
    }
}

} // namespace

bool NameHidden(CDatabase& db, const std::string& folded)
{
    return !db.Run("SELECT folded FROM hidden_names WHERE folded = ?1", {folded}).empty();
}

bool HideEntry(CDatabase& db, const std::string& id)
{
    return InTransaction<bool>(db, [&] {
        const bool found =
            !db.Run("UPDATE runs SET hidden = 1 WHERE id = ?1 RETURNING id", {id}).empty();
        CountResults(db,
                     db.Run("UPDATE entries SET hidden = 1 WHERE run = ?1 AND hidden = 0 "
                            "RETURNING board, score, level",
                            {id}),
                     -1);
        return found;
    });
}

int64_t HideName(CDatabase& db, const std::string& folded)
{
    return InTransaction<int64_t>(db, [&] {
        db.Run("INSERT INTO hidden_names (folded) VALUES (?1) ON CONFLICT DO NOTHING", {folded});
        db.Run("UPDATE runs SET hidden = 1 WHERE folded = ?1", {folded});
        const SqlRows hidden = db.Run("UPDATE entries SET hidden = 1 WHERE hidden = 0 AND run IN "
                                      "(SELECT id FROM runs WHERE folded = ?1) "
                                      "RETURNING board, score, level",
                                      {folded});
        CountResults(db, hidden, -1);
        return int64_t(hidden.size());
    });
}

bool Approve(CDatabase& db, const std::string& id)
{
    return InTransaction<bool>(db, [&] {
        if (db.Run("UPDATE runs SET held = 0 WHERE id = ?1 AND held = 1 AND hidden = 0 "
                   "RETURNING id",
                   {id})
                .empty())
            return false;
        PlaceRun(db, id);
        return true;
    });
}

std::vector<Review> ReviewList(CDatabase& db)
{
    std::vector<Review> list;
    for (const auto& row :
         db.Run("SELECT r.id, r.name, r.day, r.run, r.level, r.score, r.held, "
                "(SELECT COUNT(*) FROM reports p WHERE p.run = r.id) AS reported FROM runs r "
                "WHERE r.hidden = 0 AND (r.held = 1 OR EXISTS "
                "(SELECT 1 FROM reports p WHERE p.run = r.id)) ORDER BY r.posted")) {
        Review review;
        review.entry = row[0];
        review.name = row[1];
        review.day = row[2];
        review.run = row[3];
        review.level = Number(row[4]);
        review.score = Number(row[5]);
        review.held = Number(row[6]) != 0;
        review.reports = Number(row[7]);
        list.push_back(review);
    }
    return list;
}

ReportOutcome Report(CDatabase& db, const std::string& id, const std::string& player,
                     const std::string& address, const std::string& today)
{
    return InTransaction<ReportOutcome>(db, [&] {
        if (db.Run("SELECT id FROM runs WHERE id = ?1 AND hidden = 0 AND held = 0", {id}).empty())
            return ReportNoEntry;
        if (!db.Run("SELECT run FROM reports WHERE run = ?1 AND player = ?2", {id, player}).empty())
            return ReportedBefore;
        const SqlRows made =
            db.Run("SELECT COUNT(*) FROM reports WHERE player = ?1 AND day = ?2", {player, today});
        // The address's reports of the day, in its quota's own row.
        const std::string who = "reports " + address;
        db.Run("INSERT INTO quotas (day, who, runs, bytes) VALUES (?1, ?2, 0, 0) "
               "ON CONFLICT (day, who) DO NOTHING",
               {today, who});
        const SqlRows byAddress =
            db.Run("SELECT runs FROM quotas WHERE day = ?1 AND who = ?2", {today, who});
        if (Number(made.at(0).at(0)) >= ReportLimit || Number(byAddress.at(0).at(0)) >= ReportLimit)
            return ReportOverLimit;
        db.Run("UPDATE quotas SET runs = runs + 1 WHERE day = ?1 AND who = ?2", {today, who});
        db.Run("INSERT INTO reports (run, player, day) VALUES (?1, ?2, ?3)", {id, player, today});
        return Reported;
    });
}
