// Which engine a database string names, and its password taken out.
//
// MariaDB and MySQL addresses are read by the engine's own parser
// (query/mariadb/mariaaddress.h), for the same reason.
//
// Redaction goes through libpq's own parser (PQconninfoParse), because any
// hand-written reading of URIs and keyword text differs from libpq's in some
// corner (percent-encoded keys, backslash escapes, "host==") and a password
// read differently is a password that survives into settings.ini.
//
// An address of a scheme no engine here reads ("mysqlx://", "jdbc:...") is
// never opened; it is shown and stored without what a URI's reader would
// take for a password: the password of the user part and any password
// parameter.
#include "query/databasestring.h"

#include "query/mariadb/mariaaddress.h"
#include "query/postgres/pgaddress.h"
#include "query/queryerror.h"
#include "query/valuetext.h"

#include <libpq-fe.h>

#include <algorithm>
#include <memory>
#include <regex>
#include <sys/stat.h>

namespace {

struct ConninfoFree
{
    void operator()(PQconninfoOption *options) const { PQconninfoFree(options); }
};
using ConninfoPtr = std::unique_ptr<PQconninfoOption, ConninfoFree>;

// Only after engineDatabase(), which writes the scheme in lower case.
bool isUri(std::string_view database)
{
    return database.starts_with("postgresql://") || database.starts_with("postgres://");
}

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
            // port and a path with an '@'.
            const std::string_view afterColon = authority.substr(colon + 1);
            const bool port = !afterColon.empty() &&
                              afterColon.find_first_not_of("0123456789") == std::string_view::npos;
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

bool isSecret(std::string_view keyword)
{
    return keyword == "password" || keyword == "sslpassword";
}

ConninfoPtr parse(const std::string &database)
{
    // Without the parameters that are Zarno's own, which libpq does not know.
    std::string libpqDatabase;
    try {
        libpqDatabase = takePgOwnParameters(database).libpqDatabase;
    } catch (const QueryError &) {
        return nullptr;
    }
    char *error = nullptr;
    ConninfoPtr options(PQconninfoParse(libpqDatabase.c_str(), &error));
    // The message may quote part of the string (a password among it): drop it.
    PQfreemem(error);
    return options;
}

// A value in keyword form: bare when it can be, else single-quoted with
// backslash escapes.
std::string quotedValue(std::string_view value)
{
    bool bare = !value.empty();
    for (char c : value)
        if (c == '\'' || c == '\\' || c == '=' || static_cast<unsigned char>(c) <= ' ')
            bare = false;
    if (bare)
        return std::string(value);
    std::string out = "'";
    for (char c : value) {
        if (c == '\'' || c == '\\')
            out += '\\';
        out += c;
    }
    return out + "'";
}

std::string keywordForm(const PQconninfoOption *options)
{
    std::string out;
    for (const PQconninfoOption *option = options; option->keyword; ++option) {
        if (!option->val || isSecret(option->keyword))
            continue;
        if (!out.empty())
            out += ' ';
        out += option->keyword;
        out += '=';
        out += quotedValue(option->val);
    }
    return out;
}

// The URI without its user-info password and without password parameters,
// cut the way the text looks; only trusted after libpq has checked it.
std::string strippedUri(std::string_view uri)
{
    std::size_t schemeEnd = uri.find("://") + 3;
    // libpq takes user info up to the last '@' before the path, so a '?' in a
    // password does not start the parameters.
    std::size_t pathStart = std::min(uri.find('/', schemeEnd), uri.size());
    std::size_t lastAt = uri.substr(0, pathStart).rfind('@');
    std::size_t hostStart =
        lastAt == std::string_view::npos || lastAt < schemeEnd ? schemeEnd : lastAt;
    std::size_t authorityEnd = std::min(uri.find_first_of("/?", hostStart), uri.size());
    std::string_view authority = uri.substr(schemeEnd, authorityEnd - schemeEnd);
    std::string out(uri.substr(0, schemeEnd));
    if (std::size_t at = authority.rfind('@'); at != std::string_view::npos) {
        std::string_view userInfo = authority.substr(0, at);
        out += userInfo.substr(0, userInfo.find(':'));
        out += authority.substr(at);
    } else {
        out += authority;
    }
    std::string_view rest = uri.substr(authorityEnd);
    std::size_t query = rest.find('?');
    out += rest.substr(0, query);
    if (query == std::string_view::npos)
        return out;
    char separator = '?';
    std::string_view params = rest.substr(query + 1);
    while (!params.empty()) {
        std::size_t amp = params.find('&');
        std::string_view param = params.substr(0, amp);
        params = amp == std::string_view::npos ? std::string_view() : params.substr(amp + 1);
        std::string_view key = param.substr(0, param.find('='));
        // A key with a percent sign may decode to "password": drop it too.
        if (isSecret(key) || key.find('%') != std::string_view::npos)
            continue;
        out += separator;
        out += param;
        separator = '&';
    }
    return out;
}

// A URI whose password hides where libpq does not look for one: a '/' in
// "user:pa/ss@host" ends libpq's authority early, so it reads "pa" as a port
// and the rest as the database name, and the password never counts as one.
// Whatever libpq makes of it, the text the user meant as a password must not
// be stored or shown: the part from the first ':' to that '@' goes.
std::string withoutMisreadPassword(std::string_view uri)
{
    const std::size_t schemeEnd = uri.find("://") + 3;
    const std::size_t slash = uri.find('/', schemeEnd);
    if (slash == std::string_view::npos)
        return std::string(uri);
    const std::string_view authority = uri.substr(schemeEnd, slash - schemeEnd);
    const std::size_t colon = authority.find(':');
    if (colon == std::string_view::npos || authority.find('@') != std::string_view::npos)
        return std::string(uri);
    // "host:5432/db@x" is a port and a database name with an '@': leave it.
    const std::string_view afterColon = authority.substr(colon + 1);
    const std::string_view port = afterColon.substr(0, afterColon.find(','));
    if (!port.empty() && port.find_first_not_of("0123456789") == std::string_view::npos)
        return std::string(uri);
    const std::size_t queryStart = std::min(uri.find('?', slash), uri.size());
    const std::size_t at = uri.substr(0, queryStart).rfind('@');
    if (at == std::string_view::npos || at < slash)
        return std::string(uri);
    return std::string(uri.substr(0, schemeEnd + colon)) + std::string(uri.substr(at));
}

// The URI with its user-info password cut out as the text looks; for a URI
// that libpq cannot read at all (a bad percent sign in the password).
std::string withoutUserInfoPassword(std::string_view uri)
{
    const std::size_t schemeEnd = uri.find("://") + 3;
    const std::size_t end = std::min(uri.find_first_of("/?", schemeEnd), uri.size());
    const std::size_t at = uri.substr(0, end).rfind('@');
    if (at == std::string_view::npos || at < schemeEnd)
        return std::string(uri);
    const std::size_t colon = uri.find(':', schemeEnd);
    if (colon > at)
        return std::string(uri);
    return std::string(uri.substr(0, colon)) + std::string(uri.substr(at));
}

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// Keyword text without its password pairs, cut the way the text looks ("key =
// value", values bare or single-quoted with backslash escapes); only trusted
// after libpq has checked it.
std::string strippedKeywords(std::string_view text)
{
    std::string out;
    std::size_t i = 0;
    while (i < text.size()) {
        std::size_t pairStart = i;
        while (i < text.size() && isBlank(text[i]))
            ++i;
        std::size_t keyStart = i;
        while (i < text.size() && text[i] != '=' && !isBlank(text[i]))
            ++i;
        std::string_view key = text.substr(keyStart, i - keyStart);
        while (i < text.size() && (isBlank(text[i]) || text[i] == '='))
            ++i;
        if (i < text.size() && text[i] == '\'') {
            for (++i; i < text.size() && text[i] != '\''; ++i)
                if (text[i] == '\\')
                    ++i;
            i = std::min(i + 1, text.size());
        } else {
            while (i < text.size() && !isBlank(text[i]))
                ++i;
        }
        if (!isSecret(key))
            out += text.substr(pairStart, i - pairStart);
    }
    std::size_t begin = out.find_first_not_of(" \t\n\r\f\v");
    std::size_t end = out.find_last_not_of(" \t\n\r\f\v");
    return begin == std::string::npos ? std::string() : out.substr(begin, end - begin + 1);
}

// True when both option lists agree on every keyword but the secret ones.
bool sameButSecrets(const PQconninfoOption *a, const PQconninfoOption *b)
{
    for (; a->keyword && b->keyword; ++a, ++b) {
        if (std::string_view(a->keyword) != b->keyword)
            return false;
        if (isSecret(a->keyword))
            continue;
        if ((a->val == nullptr) != (b->val == nullptr))
            return false;
        if (a->val && std::string_view(a->val) != b->val)
            return false;
    }
    return !a->keyword && !b->keyword;
}

bool optionsHoldNoPassword(const PQconninfoOption *options)
{
    for (const PQconninfoOption *option = options; option->keyword; ++option)
        if (isSecret(option->keyword) && option->val && *option->val)
            return false;
    return true;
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
    static const std::regex keyword(R"(^\s*[A-Za-z_]+\s*=)");
    if (std::regex_search(database.begin(), database.end(), keyword))
        return DatabaseKind::Postgres;
    return DatabaseKind::SqliteFile;
}

bool isServerDatabase(std::string_view database)
{
    const DatabaseKind kind = databaseKind(database);
    return kind == DatabaseKind::Postgres || kind == DatabaseKind::MariaDb;
}

std::string engineDatabase(std::string_view database)
{
    std::string out(database);
    if (databaseKind(database) != DatabaseKind::Unknown) {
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
    case DatabaseKind::MariaDb:
        try {
            return !parseMariaAddress(engineDatabase(database)).password;
        } catch (const QueryError &) {
            return false;
        }
    case DatabaseKind::Postgres:
        break;
    }
    ConninfoPtr options = parse(engineDatabase(database));
    return options && optionsHoldNoPassword(options.get());
}

namespace {

std::string redactedPostgres(const std::string &text)
{
    if (isUri(text)) {
        if (std::string meant = withoutMisreadPassword(text); meant != text)
            return redactedPostgres(meant);
    }
    ConninfoPtr original = parse(text);
    if (!original) {
        if (isUri(text)) {
            std::string cut = withoutUserInfoPassword(text);
            if (cut != text && parse(cut))
                return redactedPostgres(cut);
        }
        return kUnreadableDatabase;
    }
    // Keep the text as the user wrote it when a plain cut gives exactly what
    // libpq read, less the secrets; otherwise rebuild it from libpq's reading.
    std::string candidate = isUri(text) ? strippedUri(text) : strippedKeywords(text);
    ConninfoPtr stripped = parse(candidate);
    if (stripped && optionsHoldNoPassword(stripped.get()) &&
        sameButSecrets(original.get(), stripped.get()))
        return candidate;
    return keywordForm(original.get());
}

} // namespace

std::string redactedDatabase(std::string_view database)
{
    switch (databaseKind(database)) {
    case DatabaseKind::SqliteFile:
        return isFileUri(database) ? withoutAddressSecrets(database) : std::string(database);
    case DatabaseKind::Unknown:
        return withoutAddressSecrets(database);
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
    const std::string redacted = redactedPostgres(engineDatabase(database));
    if (addressScheme(redacted).empty())
        return redacted;
    const std::string cut = withoutAddressSecrets(redacted);
    return cut == redacted || redactedPostgres(cut) == cut ? cut : kUnreadableDatabase;
}

std::string scrubbedMessage(std::string_view message, std::string_view database)
{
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
