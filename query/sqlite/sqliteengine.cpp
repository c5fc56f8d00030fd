// The SQLite engine's row: "" (the demo database), file names and file: URIs.
#include "query/sqlite/sqliteengine.h"

#include "query/addresstext.h"
#include "query/sqlite/sqliteconnection.h"


namespace {

// Any string without a scheme that an engine before this one has not taken,
// and file:// URIs.
bool claims(std::string_view database)
{
    const std::string_view scheme = addressScheme(database);
    return scheme.empty() || equalsIgnoringCase(scheme, "file://");
}

// A file: URI may carry a password for a VFS of some kind; a name is a name.
std::string redact(std::string_view database)
{
    return isFileUri(database) ? withoutAddressSecrets(database) : std::string(database);
}

std::string scrub(std::string_view message, std::string_view)
{
    return std::string(message);
}

bool holdsPassword(std::string_view database)
{
    return isFileUri(database) && withoutAddressSecrets(database) != database;
}

// A plain name, with the journal and the write-ahead log SQLite keeps beside
// it; what a file: URI names, and every attached file, the open connection
// tells (Connection::files()).
std::vector<std::string> files(std::string_view database)
{
    if (database.empty() || isFileUri(database))
        return {};
    std::vector<std::string> files;
    for (const char *suffix : {"", "-journal", "-wal", "-shm"})
        files.push_back(std::string(database) + suffix);
    return files;
}

} // namespace

const Engine kSqliteEngine{
    .name = "SQLite",
    .kind = DatabaseKind::SqliteFile,
    .server = false,
    .connectTimeout = 0,
    .claims = claims,
    .engineForm = withLowerCaseScheme,
    .open = openSqliteConnection,
    .redact = redact,
    .scrub = scrub,
    .holdsPassword = holdsPassword,
    .files = files,
};
