// Choosing the engine from the database string.
#include "query/connection.h"

#include "query/databasestring.h"
#include "query/postgres/pgconnection.h"
#include "query/sqlite/sqliteconnection.h"
#include "settings/programfiles.h"

std::string demoDatabasePath()
{
    return programFiles().demoDatabase.string();
}

std::unique_ptr<Connection> openConnection(const std::string &database, LoginPrompt *prompt)
{
    if (database.empty())
        return openSqliteConnection(demoDatabasePath(), true);
    if (isServerDatabase(database))
        return openPostgresConnection(database, prompt);
    return openSqliteConnection(database, false);
}
