// Choosing the database a URL names.
#include "board/Database.h"
#include "board/Postgres.h"
#include "board/Sqlite.h"

CDatabase* OpenDatabase(const std::string& url)
{
    if (url.rfind("postgresql://", 0) == 0 || url.rfind("postgres://", 0) == 0)
        return new CPostgres(url);
    return new CSqlite(url);
}
