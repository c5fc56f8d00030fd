// The MariaDB engine's row: mariadb:// and mysql:// addresses, read and
// redacted by the engine's own address reader.
#include "query/mariadb/mariaengine.h"

#include "query/addresstext.h"
#include "query/mariadb/mariaaddress.h"
#include "query/mariadb/mariaconnection.h"
#include "query/queryerror.h"

namespace {

bool claims(std::string_view database)
{
    const std::string_view scheme = addressScheme(database);
    return equalsIgnoringCase(scheme, "mariadb://") || equalsIgnoringCase(scheme, "mysql://");
}

std::string redact(std::string_view database)
{
    // The engine's reader ends the user part where any URI reader does, at
    // the first '/', '?' or '#'; an address that a reader ending it at the
    // last '@' takes otherwise ("ann:p@ss/w?rd=1@db") is not shown.
    return agreedWithUriReaders(
               redactedMariaAddress(withLowerCaseScheme(database)),
               [](const std::string &address) { return redactedMariaAddress(address); })
        .value_or(kUnreadableDatabase);
}

std::string scrub(std::string_view message, std::string_view database)
{
    return quotedSecretsHidden(message, database, redact(database));
}

bool holdsPassword(std::string_view database)
{
    try {
        return parseMariaAddress(withLowerCaseScheme(database)).password.has_value();
    } catch (const QueryError &) {
        return true;
    }
}

} // namespace

const Engine kMariaEngine{
    .name = "MariaDB",
    .kind = DatabaseKind::MariaDb,
    .server = true,
    .connectTimeout = 10,
    .claims = claims,
    .engineForm = withLowerCaseScheme,
    .open = openMariaConnection,
    .redact = redact,
    .scrub = scrub,
    .holdsPassword = holdsPassword,
    .files = noDatabaseFiles,
};
