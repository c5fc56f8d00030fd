// The options of a MariaDB address, as the client library's own options.
//
// An unknown name is an error rather than a silently weaker connection (a
// misspelt ssl-mode must not connect without TLS).
#include "query/mariadb/mariaoptions.h"

#include "query/queryerror.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <utility>

// Looks the name up among the text options first, then the flag, timeout and compress names. Any
// other name throws, so a misspelt option never reaches the library.
void applyMariaOption(MYSQL *mysql, const std::string &name, const std::string &value)
{
    auto flag = [&](mysql_option option, bool on) {
        my_bool set = on;
        mysql_options(mysql, option, &set);
    };
    // The value is read up to its first non-digit, so "30s" gives 30 and "abc" gives 0.
    auto seconds = [&](mysql_option option) {
        unsigned int timeout = unsigned(std::strtoul(value.c_str(), nullptr, 10));
        mysql_options(mysql, option, &timeout);
    };
    // Each text option passes the value's characters on unchanged. Both passphrase names set the
    // same library option.
    static const std::pair<const char *, mysql_option> kTextOptions[] = {
        {"ssl-ca", MYSQL_OPT_SSL_CA},
        {"ssl-capath", MYSQL_OPT_SSL_CAPATH},
        {"ssl-cert", MYSQL_OPT_SSL_CERT},
        {"ssl-key", MYSQL_OPT_SSL_KEY},
        {"ssl-cipher", MYSQL_OPT_SSL_CIPHER},
        {"ssl-crl", MYSQL_OPT_SSL_CRL},
        {"ssl-crlpath", MYSQL_OPT_SSL_CRLPATH},
        {"tls-version", MARIADB_OPT_TLS_VERSION},
        {"ssl-passphrase", MARIADB_OPT_TLS_PASSPHRASE},
        {"tls-passphrase", MARIADB_OPT_TLS_PASSPHRASE},
        {"default-auth", MYSQL_DEFAULT_AUTH},
    };
    for (const auto &[key, option] : kTextOptions) {
        if (name == key) {
            mysql_options(mysql, option, value.c_str());
            return;
        }
    }
    // Upper-casing the value makes "verify_ca" match, and both '-' and '_' spellings are accepted.
    // DISABLED and PREFERRED set nothing, so the library's own defaults stay.
    if (name == "ssl-mode") {
        std::string mode = value;
        std::transform(mode.begin(), mode.end(), mode.begin(), ::toupper);
        if (mode == "REQUIRED" || mode == "VERIFY-CA" || mode == "VERIFY_CA" ||
            mode == "VERIFY_IDENTITY" || mode == "VERIFY-IDENTITY") {
            flag(MYSQL_OPT_SSL_ENFORCE, true);
            // REQUIRED enforces TLS without checking the server's certificate. Each VERIFY mode
            // also turns the check on; for example, "VERIFY_CA" gives true here.
            flag(MYSQL_OPT_SSL_VERIFY_SERVER_CERT, mode != "REQUIRED");
        } else if (mode != "DISABLED" && mode != "PREFERRED") {
            throw QueryError("Unknown ssl-mode '" + value +
                             "': use DISABLED, PREFERRED, REQUIRED, VERIFY_CA or VERIFY_IDENTITY");
        }
    } else if (name == "ssl-verify-server-cert") {
        // Any value other than "0" or "false" turns the check on, so "no" counts as on.
        flag(MYSQL_OPT_SSL_VERIFY_SERVER_CERT, value != "0" && value != "false");
    } else if (name == "connect-timeout") {
        seconds(MYSQL_OPT_CONNECT_TIMEOUT);
    } else if (name == "read-timeout") {
        seconds(MYSQL_OPT_READ_TIMEOUT);
    } else if (name == "write-timeout") {
        seconds(MYSQL_OPT_WRITE_TIMEOUT);
    } else if (name == "compress") {
        // Compression is a switch with no argument, hence nullptr. It follows the same on/off rule
        // as ssl-verify-server-cert.
        if (value != "0" && value != "false")
            mysql_options(mysql, MYSQL_OPT_COMPRESS, nullptr);
    } else {
        throw QueryError("Unknown option '" + name + "' in the database address");
    }
}
