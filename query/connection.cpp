// Choosing the engine from the database string.
#include "query/connection.h"

#include "query/databasestring.h"
#include "query/mariadb/mariaaddress.h"
#include "query/mariadb/mariaconnection.h"
#include "query/postgres/pgconnection.h"
#include "query/sqlite/sqliteconnection.h"

#include <filesystem>

std::string demoDatabasePath()
{
    std::error_code error;
    auto beside =
        std::filesystem::read_symlink("/proc/self/exe", error).parent_path() / "demo.sqlite";
    if (!error && std::filesystem::exists(beside, error))
        return beside.string();
    return ZARNO_BUILD_DEMO_DB;
}

std::unique_ptr<Connection> openConnection(const std::string &database, LoginPrompt *prompt)
{
    if (database.empty())
        return openSqliteConnection(demoDatabasePath(), true);
    if (isMariaAddress(database))
        return openMariaConnection(database, prompt);
    if (isServerDatabase(database))
        return openPostgresConnection(database, prompt);
    return openSqliteConnection(database, false);
}
