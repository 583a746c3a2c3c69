// A connection to a PostgreSQL database through libpq.
#pragma once

#include "board/Database.h"
#include <map>

struct pg_conn;

class CPostgres : public CDatabase
{
  public:
    explicit CPostgres(const std::string& url);
    ~CPostgres() override;
    SqlRows Run(const std::string& sql, const std::vector<SqlParam>& params) override;
    void Begin() override;
    bool Usable() const override;
    const char* Kind() const override
    {
        return "postgresql";
    }

  private:
    pg_conn* m_connection = nullptr;
    // The name each statement was prepared under on this connection.
    std::map<std::string, std::string> m_statements;
};
