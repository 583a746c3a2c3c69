// SQLite: statements prepared once and kept, and the settings that make a
// commit durable: WAL with synchronous=FULL syncs the log on every commit.
#include "board/Sqlite.h"
#include <sqlite3.h>

CSqlite::CSqlite(const std::string& path)
{
    if (sqlite3_open_v2(path.c_str(), &m_db,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                        nullptr) != SQLITE_OK)
        Fail("cannot open " + path);
    // Another connection's write lock is waited for, not failed on.
    sqlite3_busy_timeout(m_db, 10000);
    Run("PRAGMA journal_mode=WAL", {});
    Run("PRAGMA synchronous=FULL", {});
    Run("PRAGMA foreign_keys=ON", {});
    // The log is copied into the database by the board's checkpointing
    // thread, off the path of a post; a commit copies it only when that
    // thread falls far behind, so that the log stays bounded.
    sqlite3_wal_autocheckpoint(m_db, 20000);
}

CSqlite::~CSqlite()
{
    for (auto& statement : m_statements)
        sqlite3_finalize(statement.second);
    sqlite3_close(m_db);
}

void CSqlite::Fail(const std::string& what)
{
    const std::string words = m_db ? sqlite3_errmsg(m_db) : "out of memory";
    // A full disk or an I/O error can leave the connection in a state only a
    // new one is sure to be free of.
    const int code = m_db ? sqlite3_errcode(m_db) & 0xff : SQLITE_NOMEM;
    if (code != SQLITE_BUSY && code != SQLITE_CONSTRAINT)
        m_usable = false;
    throw CDatabaseError("SQLite: " + what + ": " + words);
}

SqlRows CSqlite::Run(const std::string& sql, const std::vector<SqlParam>& params)
{
    sqlite3_stmt*& statement = m_statements[sql];
    if (!statement &&
        sqlite3_prepare_v3(m_db, sql.c_str(), int(sql.size()), SQLITE_PREPARE_PERSISTENT,
                           &statement, nullptr) != SQLITE_OK) {
        m_statements.erase(sql);
        Fail("cannot prepare a statement");
    }
    sqlite3_reset(statement);
    sqlite3_clear_bindings(statement);
    for (size_t i = 0; i < params.size(); ++i) {
        const int index = int(i + 1);
        const int bound = params[i].isNumber
                              ? sqlite3_bind_int64(statement, index, params[i].number)
                              : sqlite3_bind_text(statement, index, params[i].text.data(),
                                                  int(params[i].text.size()), SQLITE_TRANSIENT);
        if (bound != SQLITE_OK)
            Fail("cannot bind a parameter");
    }
    SqlRows rows;
    for (;;) {
        const int step = sqlite3_step(statement);
        if (step == SQLITE_DONE)
            break;
        if (step != SQLITE_ROW) {
            sqlite3_reset(statement);
            Fail("a statement failed");
        }
        std::vector<std::string> row(size_t(sqlite3_column_count(statement)));
        for (size_t c = 0; c < row.size(); ++c) {
            const unsigned char* text = sqlite3_column_text(statement, int(c));
            if (text)
                row[c].assign(reinterpret_cast<const char*>(text),
                              size_t(sqlite3_column_bytes(statement, int(c))));
        }
        rows.push_back(std::move(row));
    }
    sqlite3_reset(statement);
    return rows;
}

void CSqlite::Begin()
{
    Run("BEGIN IMMEDIATE", {});
}
