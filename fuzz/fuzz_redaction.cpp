// Redaction of database strings. Oracle: whatever redaction keeps, the
// parser of the engine that would read it (libpq's own for PostgreSQL, the
// MariaDB address reader the engine connects with) finds no password in it,
// and file names pass unchanged.
#include "query/databasestring.h"
#include "query/mariadb/mariaaddress.h"
#include "query/queryerror.h"

#include <libpq-fe.h>

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::string database(reinterpret_cast<const char *>(data), size);
    if (database.find('\0') != std::string::npos)
        return 0; // a C string cannot hold it, neither can a database string
    const std::string redacted = redactedDatabase(database);
    if (!isServerDatabase(database)) {
        if (redacted != database)
            std::abort(); // a file name must not change
        return 0;
    }
    if (redacted == kUnreadableDatabase)
        return 0;
    if (isMariaAddress(redacted)) {
        try {
            const MariaAddress address = parseMariaAddress(redacted);
            if (address.password)
                std::abort(); // a password survived
            for (const auto &[name, value] : address.options)
                if (name == "ssl-passphrase" || name == "tls-passphrase")
                    std::abort(); // a key's password survived
        } catch (const QueryError &) {
            std::abort(); // what is kept must stay readable
        }
        return 0;
    }
    char *error = nullptr;
    PQconninfoOption *options = PQconninfoParse(redacted.c_str(), &error);
    PQfreemem(error);
    if (!options)
        std::abort(); // what is kept must stay readable
    for (PQconninfoOption *option = options; option->keyword; ++option) {
        const std::string keyword = option->keyword;
        if ((keyword == "password" || keyword == "sslpassword") && option->val && *option->val)
            std::abort(); // a password survived
    }
    PQconninfoFree(options);
    (void)scrubbedMessage("value \"" + database + "\"", database);
    return 0;
}
