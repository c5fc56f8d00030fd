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
    // The scheme is lowered first because redactedPgAddress expects it in lower case; whenever
    // agreedWithUriReaders gives nullopt, the fixed kUnreadableDatabase text stands instead, so
    // nothing of that address is kept.
    return agreedWithUriReaders(redactedPgAddress(withLowerCaseScheme(database)), redactedPgAddress)
        .value_or(kUnreadableDatabase);
}

std::string scrub(std::string_view message, std::string_view database)
{
    return quotedSecretsHidden(message, database, redact(database));
}

bool holdsPassword(std::string_view database)
{
    // An address libpq cannot read counts as holding a password, since pgAddressHoldsNoPassword
    // returns false for it.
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
