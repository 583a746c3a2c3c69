// One connection to the board's database, SQLite or PostgreSQL, as the board
// uses it: prepared statements with numbered parameters, rows as text.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

// A statement's parameter: a number or a text, bound as such, never
// written into the statement.
struct SqlParam {
    SqlParam(int64_t value) : isNumber(true), number(value) {}
    SqlParam(const std::string& value) : isNumber(false), text(value) {}
    bool isNumber;
    int64_t number = 0;
    std::string text;
};

typedef std::vector<std::vector<std::string>> SqlRows;

// What a failed statement throws: the database's own words, which never
// hold a parameter's value.
class CDatabaseError : public std::runtime_error
{
  public:
    using std::runtime_error::runtime_error;
};

class CDatabase
{
  public:
    virtual ~CDatabase() {}
    // Runs `sql`, one statement whose parameters are written ?1, ?2, ...,
    // prepared once per connection; its rows, every value as text (no
    // column of the board's is ever NULL). Throws CDatabaseError.
    virtual SqlRows Run(const std::string& sql, const std::vector<SqlParam>& params = {}) = 0;
    // Starts a transaction that writes: SQLite takes its write lock at once.
    virtual void Begin() = 0;
    // False once the connection has failed in a way that only a new one
    // mends.
    virtual bool Usable() const = 0;
    // "sqlite" or "postgresql", for the log.
    virtual const char* Kind() const = 0;
};

// A new connection: to PostgreSQL when `url` starts with postgresql:// or
// postgres://, else to the SQLite file `url` names. Throws CDatabaseError.
CDatabase* OpenDatabase(const std::string& url);
