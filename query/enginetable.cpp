// The engine table, and the row for addresses no engine reads.
#include "query/enginetable.h"

#include "base/regularfile.h"
#include "query/addresstext.h"
#include "query/mariadb/mariaengine.h"
#include "query/odbc/odbcengine.h"
#include "query/postgres/pgengine.h"
#include "query/queryerror.h"
#include "query/sqlite/sqliteengine.h"

namespace {

// An address of a scheme no engine reads ("mysqlx://", "jdbc:...") is never
// opened, not even as an SQLite file name (it would be created nowhere, and
// the message would quote it whole); it is shown and stored without what a
// URI's reader would take for a password.
std::unique_ptr<Connection> refuseUnknown(const OpenRequest &request)
{
    throw QueryError("Zarno cannot open " + std::string(addressScheme(request.database)) +
                     " addresses: " + request.shown +
                     " names a kind of database it does not read (it reads SQLite files, "
                     "postgresql:// and mariadb:// or mysql:// addresses and odbc: "
                     "connection strings)");
}

bool claimsAny(std::string_view)
{
    return true;
}

std::string asWritten(std::string_view database)
{
    return std::string(database);
}

std::string unchanged(std::string_view message, std::string_view)
{
    return std::string(message);
}

bool holdsAddressPassword(std::string_view database)
{
    return withoutAddressSecrets(database) != database;
}

const Engine kUnknownEngine{
    .name = "an unknown kind of database",
    .kind = DatabaseKind::Unknown,
    .server = false,
    .connectTimeout = 0,
    .claims = claimsAny,
    .engineForm = asWritten,
    .open = refuseUnknown,
    .redact = withoutAddressSecrets,
    .scrub = unchanged,
    .holdsPassword = holdsAddressPassword,
    .files = noDatabaseFiles,
};

const Engine *const kEngines[] = {
    // Before any scheme: "odbc:a://b=c;PWD=x" is a connection string too.
    &kOdbcEngine, &kPostgresEngine, &kMariaEngine, &kSqliteEngine, &kUnknownEngine,
};

// True when `database` is the name of a regular file. Only names that could
// pass for something else are looked up: a plain name never needs it.
bool namesExistingFile(std::string_view database)
{
    if (database.find_first_of("=:") == std::string_view::npos)
        return false;
    return isRegularFile(database);
}

} // namespace

std::span<const Engine *const> engineTable()
{
    return kEngines;
}

const Engine &engineFor(std::string_view database)
{
    // A file that is there is a file, whatever its name looks like ("a=b.db"
    // is no libpq keyword, "notes://x" no address).
    if (namesExistingFile(database))
        return kSqliteEngine;
    for (const Engine *engine : kEngines)
        if (engine->claims(database))
            return *engine;
    return kUnknownEngine;
}
