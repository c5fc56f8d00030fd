// Which engine a database string names, and its password taken out.
//
// A server address loses its password the way its engine reads it, never by
// a reading of this unit's own: a PostgreSQL address through libpq's parser
// (query/postgres/pgredaction.h), a MariaDB or MySQL address through the
// engine's (query/mariadb/mariaaddress.h). A password read differently is a
// password that survives into settings.ini.
//
// An address of a scheme no engine here reads ("mysqlx://", "jdbc:...") is
// never opened; it is shown and stored without what a URI's reader would
// take for a password: the password of the user part and any password
// parameter.
#include "query/databasestring.h"

#include "query/mariadb/mariaaddress.h"
#include "query/odbc/odbcstring.h"
#include "query/postgres/pgredaction.h"
#include "query/queryerror.h"
#include "query/valuetext.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <sys/stat.h>
#include <vector>

namespace {

char lowerAscii(char c)
{
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

bool isAsciiLetter(char c)
{
    return lowerAscii(c) >= 'a' && lowerAscii(c) <= 'z';
}

bool isSchemeChar(char c)
{
    return isAsciiLetter(c) || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
}

bool equalsIgnoringCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return lowerAscii(x) == lowerAscii(y);
           });
}

bool isFileUri(std::string_view database)
{
    return equalsIgnoringCase(database.substr(0, 5), "file:");
}

// True for a parameter name that carries a secret in some engine's URIs
// ("password", "sslpassword", "ssl-passphrase", "pwd"), percent-decoded and
// in any case. A name that does not decode counts as one.
bool isSecretParameter(std::string_view name)
{
    std::string decoded;
    for (std::size_t i = 0; i < name.size(); ++i) {
        if (name[i] != '%') {
            decoded += lowerAscii(name[i]);
            continue;
        }
        const int high = i + 2 < name.size() ? hexDigitValue(name[i + 1]) : -1;
        const int low = high >= 0 ? hexDigitValue(name[i + 2]) : -1;
        if (low < 0)
            return true;
        decoded += lowerAscii(char(high << 4 | low));
        i += 2;
    }
    return decoded.find("password") != std::string::npos ||
           decoded.find("passphrase") != std::string::npos || decoded == "pwd" || decoded == "pass";
}

// An address of any scheme, or a file: URI, without the password of its user
// part and without password parameters, cut the way the text looks. The user
// part ends at the last '@' before the path; when a '/' in the password ends
// the host part early ("u:pa/ss@h"), at the last '@' before the parameters.
std::string withoutAddressSecrets(std::string_view address)
{
    const std::string_view scheme = addressScheme(address);
    const std::size_t hostStart = scheme.size();
    const std::size_t pathStart = std::min(address.find_first_of("/?#", hostStart), address.size());
    std::string out(address.substr(0, hostStart));
    std::size_t rest = hostStart;
    if (!scheme.empty()) {
        const std::string_view authority = address.substr(hostStart, pathStart - hostStart);
        const std::size_t colon = authority.find(':');
        std::size_t at = authority.rfind('@');
        if (at == std::string_view::npos && colon != std::string_view::npos) {
            // "u:pa/ss@h": the '@' stands further on; but "h:5432/a@b" is a
            // port and a path with an '@', as is "h1:5432,h2:5433/a@b", a list
            // of hosts to try in turn.
            const std::string_view afterColon = authority.substr(colon + 1);
            const std::string_view firstPort = afterColon.substr(0, afterColon.find(','));
            const bool port = !firstPort.empty() &&
                              firstPort.find_first_not_of("0123456789") == std::string_view::npos;
            const std::size_t query = std::min(address.find('?', pathStart), address.size());
            const std::size_t later = address.substr(0, query).rfind('@');
            if (!port && later != std::string_view::npos && later > pathStart)
                at = later - hostStart;
        }
        if (at != std::string_view::npos && colon != std::string_view::npos && colon < at) {
            out += authority.substr(0, colon);
            rest = hostStart + at;
        }
    }
    const std::size_t query = address.find('?', rest);
    out += address.substr(rest, query == std::string_view::npos ? query : query - rest);
    if (query == std::string_view::npos)
        return out;
    // Each piece between '&', '?' and '#' is a parameter to a reader of
    // some kind; the first keeps the '?' and the others their own separator.
    std::string_view params = address.substr(query);
    bool first = true;
    while (!params.empty()) {
        const std::size_t end = std::min(params.find_first_of("&?#", 1), params.size());
        const std::string_view param = params.substr(1, end - 1);
        const char separator = first ? '?' : params.front();
        params.remove_prefix(end);
        if (isSecretParameter(param.substr(0, param.find('='))))
            continue;
        out += separator;
        out += param;
        first = false;
    }
    return out;
}

// True when `database` is the name of a regular file. Only names that could
// pass for something else are looked up: a plain name never needs it.
bool namesExistingFile(std::string_view database)
{
    if (database.find_first_of("=:") == std::string_view::npos)
        return false;
    struct stat info;
    return ::stat(std::string(database).c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// True when `database` starts as libpq's keyword form does: blanks, a
// keyword of ASCII letters and '_', blanks, '=' (what the regular expression
// ^\s*[A-Za-z_]+\s*= finds, without compiling one at every start).
bool startsWithKeyword(std::string_view database)
{
    const auto isBlank = [](char c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
    };
    std::size_t i = 0;
    while (i < database.size() && isBlank(database[i]))
        ++i;
    const std::size_t keyword = i;
    while (i < database.size() && (isAsciiLetter(database[i]) || database[i] == '_'))
        ++i;
    if (i == keyword)
        return false;
    while (i < database.size() && isBlank(database[i]))
        ++i;
    return i < database.size() && database[i] == '=';
}

bool isWordChar(char c)
{
    return isAsciiLetter(c) || (c >= '0' && c <= '9') || c == '_' || std::uint8_t(c) >= 0x80;
}

// A driver's or the driver manager's message about an odbc: string, fit to
// show: the value of any password attribute it echoes ("PWD=...", braces
// read as in a connection string), each password of the string where it
// stands as a word of its own, and any quoted piece of the string that
// redaction takes out read "(hidden)".
std::string scrubbedOdbcMessage(std::string_view message, std::string_view database)
{
    const std::string_view connection = odbcConnectionString(database);
    std::vector<std::string> passwords;
    for (const OdbcAttribute &attribute : odbcAttributes(connection))
        if (isOdbcPasswordKey(attribute.key) && !attribute.value.empty())
            passwords.push_back(attribute.value);
    std::vector<bool> hidden(message.size(), false);
    const auto hide = [&](std::size_t from, std::size_t to) {
        std::fill(hidden.begin() + std::ptrdiff_t(from), hidden.begin() + std::ptrdiff_t(to), true);
    };
    // An attribute as the message echoes it: "PWD=", "password =", any case.
    for (std::size_t i = 0; i < message.size(); ++i) {
        if (i > 0 && isWordChar(message[i - 1]))
            continue;
        std::size_t key = 0;
        if (equalsIgnoringCase(message.substr(i, 8), "password"))
            key = 8;
        else if (equalsIgnoringCase(message.substr(i, 3), "pwd"))
            key = 3;
        else
            continue;
        std::size_t j = i + key;
        while (j < message.size() && (message[j] == ' ' || message[j] == '\t'))
            ++j;
        if (j >= message.size() || message[j] != '=')
            continue;
        std::size_t value = j + 1;
        while (value < message.size() && (message[value] == ' ' || message[value] == '\t'))
            ++value;
        std::size_t end = value;
        if (end < message.size() && message[end] == '{') {
            ++end;
            while (end < message.size() &&
                   (message[end] != '}' || message.substr(end, 2) == "}}"))
                end += message[end] == '}' ? 2 : 1;
            end = std::min(end + 1, message.size());
        } else {
            end = std::min(message.find_first_of(";\"' \t\r\n)]", value), message.size());
        }
        // A password with blanks in it runs past the first blank.
        for (const std::string &password : passwords)
            if (message.substr(value, password.size()) == password)
                end = std::max(end, value + password.size());
        if (end > value)
            hide(value, end);
    }
    // Each password as a word of its own.
    for (const std::string &password : passwords) {
        for (std::size_t at = message.find(password); at != std::string_view::npos;
             at = message.find(password, at + 1)) {
            const std::size_t after = at + password.size();
            const bool startsWord = at == 0 || !isWordChar(message[at - 1]) ||
                                    !isWordChar(password.front());
            const bool endsWord = after == message.size() || !isWordChar(message[after]) ||
                                  !isWordChar(password.back());
            if (startsWord && endsWord)
                hide(at, after);
        }
    }
    // A quoted piece of the string that redaction takes out.
    const std::string redacted = redactedDatabase(database);
    for (std::size_t open = message.find('"'); open != std::string_view::npos;) {
        const std::size_t close = message.find('"', open + 1);
        if (close == std::string_view::npos)
            break;
        const std::string_view quoted = message.substr(open + 1, close - open - 1);
        if (!quoted.empty() && database.find(quoted) != std::string_view::npos &&
            redacted.find(quoted) == std::string::npos)
            hide(open + 1, close);
        open = message.find('"', close + 1);
    }
    std::string out;
    for (std::size_t i = 0; i < message.size(); ++i) {
        if (!hidden[i])
            out += message[i];
        else if (i == 0 || !hidden[i - 1])
            out += "(hidden)";
    }
    return out;
}

} // namespace

std::string_view addressScheme(std::string_view database)
{
    // "scheme://", or several schemes in a row ("jdbc:postgresql://").
    std::size_t i = 0;
    for (;;) {
        if (i >= database.size() || !isAsciiLetter(database[i]))
            return {};
        while (i < database.size() && isSchemeChar(database[i]))
            ++i;
        if (i >= database.size() || database[i] != ':')
            return {};
        if (database.substr(i, 3) == "://")
            return database.substr(0, i + 3);
        ++i;
    }
}

DatabaseKind databaseKind(std::string_view database)
{
    // A file that is there is a file, whatever its name looks like
    // ("a=b.db" is no libpq keyword, "notes://x" no address).
    if (namesExistingFile(database))
        return DatabaseKind::SqliteFile;
    // Before any scheme: "odbc:a://b=c;PWD=x" is a connection string too.
    if (hasOdbcPrefix(database))
        return DatabaseKind::Odbc;
    if (const std::string_view scheme = addressScheme(database); !scheme.empty()) {
        if (equalsIgnoringCase(scheme, "postgresql://") ||
            equalsIgnoringCase(scheme, "postgres://"))
            return DatabaseKind::Postgres;
        if (equalsIgnoringCase(scheme, "mariadb://") || equalsIgnoringCase(scheme, "mysql://"))
            return DatabaseKind::MariaDb;
        if (equalsIgnoringCase(scheme, "file://"))
            return DatabaseKind::SqliteFile;
        return DatabaseKind::Unknown;
    }
    // libpq's keyword form: "host=... dbname=...", "service=name".
    if (startsWithKeyword(database))
        return DatabaseKind::Postgres;
    return DatabaseKind::SqliteFile;
}

bool isServerDatabase(std::string_view database)
{
    const DatabaseKind kind = databaseKind(database);
    return kind == DatabaseKind::Postgres || kind == DatabaseKind::MariaDb ||
           kind == DatabaseKind::Odbc;
}

std::string engineDatabase(std::string_view database)
{
    std::string out(database);
    if (const DatabaseKind kind = databaseKind(database);
        kind != DatabaseKind::Unknown && kind != DatabaseKind::Odbc) {
        const std::size_t schemeLength = addressScheme(database).size();
        std::transform(out.begin(), out.begin() + std::ptrdiff_t(schemeLength), out.begin(),
                       lowerAscii);
    }
    return out;
}

bool holdsNoPassword(std::string_view database)
{
    switch (databaseKind(database)) {
    case DatabaseKind::SqliteFile:
        if (!isFileUri(database))
            return true;
        [[fallthrough]];
    case DatabaseKind::Unknown:
        return withoutAddressSecrets(database) == database;
    case DatabaseKind::Odbc:
        return !odbcHoldsPassword(odbcConnectionString(database));
    case DatabaseKind::MariaDb:
        try {
            return !parseMariaAddress(engineDatabase(database)).password;
        } catch (const QueryError &) {
            return false;
        }
    case DatabaseKind::Postgres:
        break;
    }
    return pgAddressHoldsNoPassword(engineDatabase(database));
}

std::string redactedDatabase(std::string_view database)
{
    switch (databaseKind(database)) {
    case DatabaseKind::SqliteFile:
        return isFileUri(database) ? withoutAddressSecrets(database) : std::string(database);
    case DatabaseKind::Unknown:
        return withoutAddressSecrets(database);
    case DatabaseKind::Odbc:
        return "odbc:" + odbcWithoutPassword(odbcConnectionString(database));
    case DatabaseKind::MariaDb: {
        // The engine's reader ends the user part where any URI reader does,
        // at the first '/', '?' or '#'; an address that a reader ending it at
        // the last '@' takes otherwise ("ann:p@ss/w?rd=1@db") is not shown.
        const auto redacted = redactedMariaAddress(engineDatabase(database));
        if (!redacted)
            return kUnreadableDatabase;
        // Kept only when the engine still reads it, and finds no password in it.
        const std::string cut = withoutAddressSecrets(*redacted);
        return cut == *redacted || redactedMariaAddress(cut) == cut ? cut : kUnreadableDatabase;
    }
    case DatabaseKind::Postgres:
        break;
    }
    const std::optional<std::string> redacted = redactedPgAddress(engineDatabase(database));
    if (!redacted)
        return kUnreadableDatabase;
    if (addressScheme(*redacted).empty())
        return *redacted;
    const std::string cut = withoutAddressSecrets(*redacted);
    return cut == *redacted || redactedPgAddress(cut) == cut ? cut : kUnreadableDatabase;
}

std::string scrubbedMessage(std::string_view message, std::string_view database)
{
    if (databaseKind(database) == DatabaseKind::Odbc)
        return scrubbedOdbcMessage(message, database);
    if (!isServerDatabase(database))
        return std::string(message);
    const std::string redacted = redactedDatabase(database);
    std::string out;
    std::size_t i = 0;
    while (i < message.size()) {
        const std::size_t open = message.find('"', i);
        const std::size_t close =
            open == std::string_view::npos ? open : message.find('"', open + 1);
        if (close == std::string_view::npos) {
            out += message.substr(i);
            break;
        }
        const std::string_view quoted = message.substr(open + 1, close - open - 1);
        out += message.substr(i, open + 1 - i);
        // A piece of the address that redaction takes out is (part of) a password.
        const bool secret = !quoted.empty() && database.find(quoted) != std::string_view::npos &&
                            redacted.find(quoted) == std::string::npos;
        out += secret ? std::string_view("(hidden)") : quoted;
        out += '"';
        i = close + 1;
    }
    return out;
}
