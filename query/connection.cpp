// Choosing the engine from the database string.
#include "query/connection.h"

#include "base/programfiles.h"
#include "query/databasestring.h"
#include "query/mariadb/mariaaddress.h"
#include "query/mariadb/mariaconnection.h"
#include "query/odbc/odbcconnection.h"
#include "query/odbc/odbcstring.h"
#include "query/postgres/pgconnection.h"
#include "query/queryerror.h"
#include "query/sqlite/sqliteconnection.h"

std::string demoDatabasePath()
{
    return programFiles().demoDatabase.string();
}

namespace {

std::unique_ptr<Connection> openEngine(const std::string &database, LoginPrompt *prompt,
                                       const ConnectionSettings &settings)
{
    if (database.empty())
        return openSqliteConnection(demoDatabasePath(), true);
    switch (databaseKind(database)) {
    case DatabaseKind::MariaDb:
        return openMariaConnection(engineDatabase(database), prompt, settings);
    case DatabaseKind::Postgres:
        return openPostgresConnection(engineDatabase(database), prompt, settings);
    case DatabaseKind::Odbc:
        return openOdbcConnection(std::string(odbcConnectionString(database)), prompt, settings);
    case DatabaseKind::Unknown:
        // Never an SQLite file name: it would be created nowhere, but the
        // message would quote the whole address, password and all.
        throw QueryError("Zarno cannot open " + std::string(addressScheme(database)) +
                         " addresses: " + redactedDatabase(database) +
                         " names a kind of database it does not read (it reads SQLite files, "
                         "postgresql:// and mariadb:// or mysql:// addresses and odbc: "
                         "connection strings)");
    case DatabaseKind::SqliteFile:
        break;
    }
    return openSqliteConnection(engineDatabase(database), false);
}

} // namespace

std::unique_ptr<Connection> openConnection(const std::string &database, LoginPrompt *prompt,
                                           const ConnectionSettings &settings)
{
    // Whatever fails before there is a connection (the address, the file,
    // the server, the login, a client library that cannot be loaded) is a
    // failure to connect, whoever noticed it.
    try {
        return openEngine(database, prompt, settings);
    } catch (const QueryError &error) {
        if (error.failure() == QueryFailure::Connection)
            throw;
        throw QueryError(QueryFailure::Connection, error.what());
    }
}
