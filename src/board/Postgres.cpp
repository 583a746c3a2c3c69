// PostgreSQL: each statement prepared once per connection, its parameters
// sent apart from it as text.
#include "board/Postgres.h"
#include <libpq-fe.h>

namespace
{

// The board writes ?N, as SQLite reads it; PostgreSQL reads $N. No
// statement of the board's has a '?' anywhere else.
std::string Dollars(const std::string& sql)
{
    std::string out = sql;
    for (char& c : out)
        if (c == '?')
            c = '$';
    return out;
}

std::string Words(pg_conn* connection)
{
    std::string words = PQerrorMessage(connection);
    while (!words.empty() && (words.back() == '\n' || words.back() == ' '))
        words.pop_back();
    return words;
}

} // namespace

CPostgres::CPostgres(const std::string& url)
{
    m_connection = PQconnectdb(url.c_str());
    if (PQstatus(m_connection) != CONNECTION_OK) {
        const std::string words = Words(m_connection);
        PQfinish(m_connection);
        m_connection = nullptr;
        throw CDatabaseError("PostgreSQL: cannot connect: " + words);
    }
    // Notices (such as "relation already exists, skipping") are not errors.
    PQsetNoticeProcessor(
        m_connection, [](void*, const char*) {}, nullptr);
}

CPostgres::~CPostgres()
{
    PQfinish(m_connection);
}

bool CPostgres::Usable() const
{
    return m_connection && PQstatus(m_connection) == CONNECTION_OK;
}

SqlRows CPostgres::Run(const std::string& sql, const std::vector<SqlParam>& params)
{
    auto found = m_statements.find(sql);
    if (found == m_statements.end()) {
        const std::string name = "s" + std::to_string(m_statements.size());
        PGresult* prepared =
            PQprepare(m_connection, name.c_str(), Dollars(sql).c_str(), 0, nullptr);
        const bool ok = PQresultStatus(prepared) == PGRES_COMMAND_OK;
        PQclear(prepared);
        if (!ok)
            throw CDatabaseError("PostgreSQL: cannot prepare a statement: " + Words(m_connection));
        found = m_statements.emplace(sql, name).first;
    }
    std::vector<std::string> texts(params.size());
    std::vector<const char*> values(params.size());
    for (size_t i = 0; i < params.size(); ++i) {
        texts[i] = params[i].isNumber ? std::to_string(params[i].number) : params[i].text;
        values[i] = texts[i].c_str();
    }
    PGresult* result = PQexecPrepared(m_connection, found->second.c_str(), int(params.size()),
                                      values.data(), nullptr, nullptr, 0);
    const ExecStatusType status = PQresultStatus(result);
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
        PQclear(result);
        throw CDatabaseError("PostgreSQL: a statement failed: " + Words(m_connection));
    }
    SqlRows rows(size_t(PQntuples(result)));
    const int columns = PQnfields(result);
    for (size_t r = 0; r < rows.size(); ++r)
        for (int c = 0; c < columns; ++c)
            rows[r].emplace_back(PQgetvalue(result, int(r), c),
                                 size_t(PQgetlength(result, int(r), c)));
    PQclear(result);
    return rows;
}

void CPostgres::Begin()
{
    Run("BEGIN", {});
}
