// The PostgreSQL engine's row: postgresql:// and postgres:// URIs and libpq's
// keyword form, read and redacted by libpq's own parser.
#include "query/postgres/pgengine.h"

#include "query/addresstext.h"
#include "query/postgres/pgconnection.h"
#include "query/postgres/pgredaction.h"

#include <algorithm>

namespace {

bool claims(std::string_view database)
{
    const std::string_view scheme = addressScheme(database);
    if (scheme.empty())
        return startsWithKeyword(database);
    return equalsIgnoringCase(scheme, "postgresql://") || equalsIgnoringCase(scheme, "postgres://");
}

// libpq knows "postgresql://" only in lower case.
std::string engineForm(std::string_view database)
{
    std::string out(database);
    const std::size_t scheme = addressScheme(database).size();
    std::transform(out.begin(), out.begin() + std::ptrdiff_t(scheme), out.begin(), lowerAscii);
    return out;
}

std::string redact(std::string_view database)
{
    const std::optional<std::string> redacted = redactedPgAddress(engineForm(database));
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
    return !pgAddressHoldsNoPassword(engineForm(database));
}

std::vector<std::string> noFiles(std::string_view)
{
    return {};
}

} // namespace

const Engine kPostgresEngine{
    "PostgreSQL", DatabaseKind::Postgres, true,   10,    claims,
    engineForm,   openPostgresConnection, redact, scrub, holdsPassword,
    noFiles,
};
