// Choosing the engine from the database string.
#include "query/connection.h"

#include "query/databasestring.h"
#include "query/mariadb/mariaaddress.h"
#include "query/mariadb/mariaconnection.h"
#include "query/postgres/pgconnection.h"
#include "query/sqlite/sqliteconnection.h"
#include "settings/programfiles.h"

std::string demoDatabasePath()
{
    return programFiles().demoDatabase.string();
}

std::unique_ptr<Connection> openConnection(const std::string &database, LoginPrompt *prompt,
                                           const ConnectionSettings &settings)
{
    if (database.empty())
        return openSqliteConnection(demoDatabasePath(), true);
    if (isMariaAddress(database))
        return openMariaConnection(database, prompt, settings);
    if (isServerDatabase(database))
        return openPostgresConnection(database, prompt, settings);
    return openSqliteConnection(database, false);
}
