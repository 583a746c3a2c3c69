// A connection to the board's SQLite file: WAL, and every commit on the disk
// before it returns.
#pragma once

#include "board/Database.h"
#include <map>

struct sqlite3;
struct sqlite3_stmt;

class CSqlite : public CDatabase
{
  public:
    explicit CSqlite(const std::string& path);
    ~CSqlite() override;
    SqlRows Run(const std::string& sql, const std::vector<SqlParam>& params) override;
    void Begin() override;
    bool Usable() const override
    {
        return m_usable;
    }
    const char* Kind() const override
    {
        return "sqlite";
    }

  private:
    [[noreturn]] void Fail(const std::string& what);

    sqlite3* m_db = nullptr;
    std::map<std::string, sqlite3_stmt*> m_statements;
    bool m_usable = true;
};
