// Redaction of database strings. Oracle: whatever redaction keeps, the
// parser of the engine that would read it (libpq's own for PostgreSQL, the
// MariaDB address reader the engine connects with) finds no password in it;
// no address of any scheme, in any case, keeps a "scheme://user:password@"
// user part or a password parameter as a URI reader would take them; a
// MariaDB address that a reader ending the user part at its last '@' reads
// with another password is not shown at all; and file names that are no
// address pass unchanged.
//
// An odbc: string keeps no attribute the connection string reader takes for
// a password, stays as it is when redacted again, and shows no password
// value: neither one of its own that can stand nowhere else in it, nor a
// marker password written into it (at its start, its end, after any of its
// first few ';'), which stands nowhere else by construction. A message that
// is a password alone is scrubbed to "(hidden)".
//
// Whatever the engine: a marker password written into the input in a form
// some reader takes for one ("password=", "pwd=" inside an attribute's
// braces, "user/password@", "user:password@" after a newline) is never
// shown or stored, and no string of any engine, cut for a message or not,
// keeps such a form. A file name without one passes unchanged.
#include "query/addresstext.h"
#include "query/databasestring.h"
#include "query/mariadb/mariaaddress.h"
#include "query/odbc/odbcstring.h"
#include "query/queryerror.h"

#include <libpq-fe.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace {

// Where an address's part after "scheme://" starts (any scheme, any case,
// "jdbc:postgresql://" too), or 0 for a string that is no such address.
std::size_t afterScheme(std::string_view text)
{
    std::size_t i = 0;
    while (i < text.size() && std::isalpha(static_cast<unsigned char>(text[i]))) {
        while (i < text.size() && (std::isalnum(static_cast<unsigned char>(text[i])) ||
                                   text[i] == '+' || text[i] == '-' || text[i] == '.'))
            ++i;
        if (text.substr(i, 3) == "://")
            return i + 3;
        if (i >= text.size() || text[i] != ':')
            return 0;
        ++i;
    }
    return 0;
}

bool startsAsFileUri(std::string_view text)
{
    return text.size() >= 5 && (text[0] | 0x20) == 'f' && (text[1] | 0x20) == 'i' &&
           (text[2] | 0x20) == 'l' && (text[3] | 0x20) == 'e' && text[4] == ':';
}

// A URI reader's user-part password: the authority ends at the first '/', '?'
// or '#', and its user part at its last '@'.
bool userPartHoldsPassword(std::string_view text)
{
    const std::size_t start = afterScheme(text);
    if (start == 0)
        return false;
    const std::string_view authority = text.substr(start, text.find_first_of("/?#", start) - start);
    const std::size_t at = authority.rfind('@');
    if (at == std::string_view::npos)
        return false;
    const std::size_t colon = authority.substr(0, at).find(':');
    return colon != std::string_view::npos && colon + 1 < at;
}

// A parameter "password=..." with a value, its name in any case and
// percent-encoding.
bool parametersHoldPassword(std::string_view text)
{
    std::size_t query = text.find('?');
    while (query != std::string_view::npos) {
        const std::size_t end = std::min(text.find_first_of("&#", query + 1), text.size());
        const std::string_view param = text.substr(query + 1, end - query - 1);
        const std::size_t equals = param.find('=');
        std::string name;
        for (std::size_t i = 0; i < std::min(equals, param.size()); ++i) {
            char c = param[i];
            if (c == '%' && i + 2 < param.size() &&
                std::isxdigit(static_cast<unsigned char>(param[i + 1])) &&
                std::isxdigit(static_cast<unsigned char>(param[i + 2]))) {
                c = char(std::stoi(std::string(param.substr(i + 1, 2)), nullptr, 16));
                i += 2;
            }
            name += char(std::tolower(static_cast<unsigned char>(c)));
        }
        if (name == "password" && equals != std::string_view::npos && equals + 1 < param.size())
            return true;
        query = end < text.size() && text[end] == '&' ? end : std::string_view::npos;
    }
    return false;
}

// The password as a reader that ends the user part at the text's last '@'
// takes it ("ann:p@ss/w?rd=1@db" gives "p@ss/w?rd=1"), undecoded; empty when
// it finds none.
std::string_view lastAtPassword(std::string_view text)
{
    const std::size_t start = afterScheme(text);
    const std::size_t at = text.rfind('@');
    if (start == 0 || at == std::string_view::npos || at < start)
        return {};
    const std::size_t colon = text.substr(start, at - start).find(':');
    return colon == std::string_view::npos ? std::string_view()
                                           : text.substr(start + colon + 1, at - start - colon - 1);
}

// The password of the user part as a URI reader takes it, undecoded.
std::string_view uriPassword(std::string_view text)
{
    const std::size_t start = afterScheme(text);
    const std::string_view authority = text.substr(start, text.find_first_of("/?#", start) - start);
    const std::size_t at = authority.rfind('@');
    if (start == 0 || at == std::string_view::npos)
        return {};
    const std::size_t colon = authority.substr(0, at).find(':');
    return colon == std::string_view::npos ? std::string_view()
                                           : authority.substr(colon + 1, at - colon - 1);
}

std::size_t occurrences(std::string_view text, std::string_view piece)
{
    std::size_t count = 0;
    for (std::size_t at = text.find(piece); at != std::string_view::npos;
         at = text.find(piece, at + 1))
        ++count;
    return count;
}

bool holdsPasswordValue(std::string_view connection, std::string_view marker)
{
    for (const OdbcAttribute &attribute : odbcAttributes(connection))
        if (isOdbcPasswordKey(attribute.key) && attribute.value.find(marker) != std::string::npos)
            return true;
    return false;
}

void checkOdbc(const std::string &database, const std::string &redacted)
{
    if (redacted == kUnreadableDatabase) {
        // Only for what some other reader would take for a password.
        if (!holdsPasswordForm("odbc:" + odbcWithoutPassword(odbcConnectionString(database))))
            std::abort();
        return;
    }
    if (redacted.substr(0, 5) != "odbc:")
        std::abort(); // the prefix comes back in lower case
    const std::string_view connection = odbcConnectionString(database);
    const std::string_view kept = odbcConnectionString(redacted);
    if (odbcHoldsPassword(kept) || !holdsNoPassword(redacted))
        std::abort(); // a password attribute survived
    if (redactedDatabase(redacted) != redacted)
        std::abort(); // redacting again changed it
    if (odbcWithoutPassword(connection) != kept)
        std::abort();
    // Its own passwords: one that stands once in the text, and that no
    // reading can make out of other text (no '}' that braces double, no
    // ';' or blank that joins what is kept), must be gone.
    for (const OdbcAttribute &attribute : odbcAttributes(connection)) {
        if (!isOdbcPasswordKey(attribute.key) || attribute.value.empty())
            continue;
        const std::string &value = attribute.value;
        if (value.find_first_of("}; \t\n\v\f\r") == std::string::npos &&
            occurrences(connection, value) == 1 && kept.find(value) != std::string_view::npos)
            std::abort(); // a password was shown
        if (scrubbedMessage(value, database) != "(hidden)")
            std::abort(); // a password echoed alone was shown
    }
    // A marker password: bytes 0x01, one more than the longest run of them
    // in the text, so that it stands nowhere else.
    std::size_t run = 0, longest = 0;
    for (const char c : connection) {
        run = c == '\x01' ? run + 1 : 0;
        longest = std::max(longest, run);
    }
    const std::string marker(longest + 1, '\x01');
    std::vector<std::string> written = {
        "PWD=" + marker + ";" + std::string(connection),
        std::string(connection) + ";pwd=" + marker,
        std::string(connection) + ";Password={" + marker + ";}}x}",
    };
    std::size_t semicolon = connection.find(';');
    for (int i = 0; i < 4 && semicolon != std::string_view::npos; ++i) {
        written.push_back(std::string(connection.substr(0, semicolon + 1)) + " PassWord = " +
                          marker + ";" + std::string(connection.substr(semicolon + 1)));
        semicolon = connection.find(';', semicolon + 1);
    }
    for (const std::string &text : written) {
        if (!holdsPasswordValue(text, marker))
            continue; // swallowed by a brace the input left open
        const std::string shown = redactedDatabase("odbc:" + text);
        if (shown.find(marker) != std::string::npos)
            std::abort(); // the marker password was shown
        if (redactedDatabase(shown) != shown)
            std::abort();
        if (scrubbedMessage("login failed: PWD=" + marker + "; x", "odbc:" + text)
                .find(marker) != std::string::npos)
            std::abort(); // an echoed password attribute was shown
    }
    // A login put in reads back as given.
    const std::string user(connection.substr(0, connection.size() / 2));
    const std::string password(connection.substr(connection.size() / 2));
    const std::string login = odbcWithLogin(connection, user, password);
    if (odbcUser(login) != user)
        std::abort();
    std::size_t passwords = 0;
    for (const OdbcAttribute &attribute : odbcAttributes(login)) {
        if (!isOdbcPasswordKey(attribute.key))
            continue;
        ++passwords;
        if (attribute.value != password)
            std::abort();
    }
    if (passwords != 1 || odbcHoldsPassword(odbcWithoutPassword(login)))
        std::abort();
}

constexpr std::string_view kMarker = "Zq9Marker7Pw";

// The input with the marker password in each form some reader of some
// engine takes for a password: none may survive redaction.
void checkPasswordForms(const std::string &text)
{
    const std::string marker(kMarker);
    const std::string forms[] = {
        text + ";password=" + marker,
        "sqlserver://" + text + ";user=u;password=" + marker,
        "odbc:Driver={PostgreSQL Unicode};" + text + ";pqopt={password=" + marker + "}",
        "odbc:Driver={" + text + ";PWD=" + marker,
        "jdbc:oracle:thin:u/" + marker + "@" + text,
        "u/" + marker + "@" + text,
        "\npostgresql://u:" + marker + "@" + text,
        text + " password=" + marker,
    };
    for (const std::string &form : forms) {
        const std::string redacted = redactedDatabase(form);
        if (redacted.find(marker) != std::string::npos ||
            shownDatabase(form).find(marker) != std::string::npos)
            std::abort(); // a password was shown or stored
        if (holdsPasswordForm(redacted))
            std::abort(); // some reader would still find a password
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::string database(reinterpret_cast<const char *>(data), size);
    if (database.find('\0') != std::string::npos)
        return 0; // a C string cannot hold it, neither can a database string
    if (database.find(kMarker) == std::string::npos)
        checkPasswordForms(database);
    const std::string redacted = redactedDatabase(database);
    if (holdsPasswordForm(redacted) || holdsPasswordForm(shownDatabase(database)))
        std::abort(); // some reader would still find a password
    if (databaseKind(database) == DatabaseKind::Odbc) {
        checkOdbc(database, redacted);
        return 0;
    }
    const bool address = afterScheme(database) != 0 || startsAsFileUri(database);
    if (!isServerDatabase(database) && !address) {
        if (redacted != database &&
            (redacted != kUnreadableDatabase || !holdsPasswordForm(database)))
            std::abort(); // a file name must not change, unless it holds a password's form
        return 0;
    }
    if (redacted == kUnreadableDatabase)
        return 0;
    // A MariaDB address read the old way, up to its last '@', may hold a
    // password that the URI reading takes for host, path or options: none of
    // that text may be shown.
    if (isMariaAddress(database) && !lastAtPassword(database).empty() &&
        lastAtPassword(database).data() + lastAtPassword(database).size() !=
            uriPassword(database).data() + uriPassword(database).size())
        std::abort(); // the other reading's password was shown
    const bool keptAddress = afterScheme(redacted) != 0 || startsAsFileUri(redacted);
    if (keptAddress && (userPartHoldsPassword(redacted) || parametersHoldPassword(redacted)))
        std::abort(); // a password survived, as any URI reader would find it
    if (!isServerDatabase(database))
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
