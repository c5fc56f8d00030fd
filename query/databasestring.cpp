// Questions about a database string, each answered by its engine's row.
#include "query/databasestring.h"

#include "base/regularfile.h"
#include "query/addresstext.h"
#include "query/enginetable.h"

DatabaseKind databaseKind(std::string_view database)
{
    return engineFor(database).kind;
}

bool isServerDatabase(std::string_view database)
{
    return engineFor(database).server;
}

std::string engineDatabase(std::string_view database)
{
    return engineFor(database).engineForm(database);
}

std::string redactedDatabase(std::string_view database)
{
    const Engine &engine = engineFor(database);
    std::string redacted = engine.redact(database);
    // A file that is there is named as it is: "reports/q1@2024.db" holds no login.
    if (engine.kind == DatabaseKind::SqliteFile && !isFileUri(database) && isRegularFile(database))
        return redacted;
    // What the engine kept, a reader of another kind would take for a
    // password: the string cannot be read with certainty.
    if (holdsPasswordForm(redacted))
        return kUnreadableDatabase;
    return redacted;
}

std::string shownDatabase(std::string_view database)
{
    return shortenedForMessage(redactedDatabase(database));
}

bool holdsNoPassword(std::string_view database)
{
    return !engineFor(database).holdsPassword(database);
}

std::string scrubbedMessage(std::string_view message, std::string_view database)
{
    return engineFor(database).scrub(message, database);
}
