// Choosing the engine from the database string.
#include "query/connection.h"

#include "query/pgconnection.h"
#include "query/sqliteconnection.h"

#include <filesystem>
#include <regex>

bool isServerDatabase(const std::string &database)
{
    if (database.starts_with("postgresql://") || database.starts_with("postgres://"))
        return true;
    // libpq's keyword form: "host=... dbname=...", "service=name".
    static const std::regex keyword(R"(^\s*[A-Za-z_]+\s*=)");
    return std::regex_search(database, keyword);
}

std::string redactedDatabase(const std::string &database)
{
    return isServerDatabase(database) ? redactPostgresDatabase(database) : database;
}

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
    if (isServerDatabase(database))
        return openPostgresConnection(database, prompt);
    return openSqliteConnection(database, false);
}
