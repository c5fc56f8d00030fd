// The PostgreSQL engine's row: postgresql:// and postgres:// URIs and libpq's
// keyword form, read and redacted by libpq's own parser.
#include "query/postgres/pgengine.h"

#include "query/addresstext.h"
#include "query/postgres/pgconnection.h"
#include "query/postgres/pgredaction.h"


namespace {

bool claims(std::string_view database)
{
    const std::string_view scheme = addressScheme(database);
    if (scheme.empty())
        return startsWithKeyword(database);
    return equalsIgnoringCase(scheme, "postgresql://") || equalsIgnoringCase(scheme, "postgres://");
}

std::string redact(std::string_view database)
{
    const std::optional<std::string> redacted = redactedPgAddress(withLowerCaseScheme(database));
    if (!redacted)
        return kUnreadableDatabase;
    if (addressScheme(*redacted).empty())
        return *redacted;
    // A URI cut the way any URI reader cuts it is kept only when libpq
    // still reads it, and finds no password in it.
    const std::string cut = withoutAddressSecrets(*redacted);
    return cut == *redacted || redactedPgAddress(cut) == cut ? cut : kUnreadableDatabase;
}

std::string scrub(std::string_view message, std::string_view database)
{
    return quotedSecretsHidden(message, database, redact(database));
}

bool holdsPassword(std::string_view database)
{
    return !pgAddressHoldsNoPassword(withLowerCaseScheme(database));
}

} // namespace

const Engine kPostgresEngine{
    .name = "PostgreSQL",
    .kind = DatabaseKind::Postgres,
    .server = true,
    .connectTimeout = 10,
    .claims = claims,
    .engineForm = withLowerCaseScheme,
    .open = openPostgresConnection,
    .redact = redact,
    .scrub = scrub,
    .holdsPassword = holdsPassword,
    .files = noDatabaseFiles,
};
