// The ODBC engine's row: "odbc:" and a connection string, read as
// unixODBC's driver manager reads it (odbcstring.h).
#include "query/odbc/odbcengine.h"

#include "base/regularfile.h"
#include "query/addresstext.h"
#include "query/odbc/odbcconnection.h"
#include "query/odbc/odbcdsn.h"
#include "query/odbc/odbcstring.h"

#include <algorithm>
#include <cstdint>

namespace {

// The engine takes "odbc:" off itself.
std::string asWritten(std::string_view database)
{
    return std::string(database);
}

std::string redact(std::string_view database)
{
    return "odbc:" + odbcWithoutPassword(odbcConnectionString(database));
}

bool holdsPassword(std::string_view database)
{
    return odbcHoldsPassword(odbcConnectionString(database));
}

// A database in a file on this machine, as drivers for file databases name
// it (SQLite's Database=, DBQ= of others) in the string or in its DSN, with
// what SQLite keeps beside it. Only a value that names a file counts: a
// server driver's Database= names a database on the server, and a file
// driver has made its file by the time an export asks.
std::vector<std::string> files(std::string_view database)
{
    std::vector<std::string> files;
    for (const OdbcAttribute &attribute : odbcEffectiveAttributes(odbcConnectionString(database))) {
        if (!equalsIgnoringCase(attribute.key, "Database") &&
            !equalsIgnoringCase(attribute.key, "DBQ"))
            continue;
        if (!isRegularFile(attribute.value))
            continue;
        for (const char *suffix : {"", "-journal", "-wal", "-shm"})
            files.push_back(attribute.value + suffix);
    }
    return files;
}

bool isWordChar(char c)
{
    const char lower = lowerAscii(c);
    return (lower >= 'a' && lower <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
           std::uint8_t(c) >= 0x80;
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
            while (end < message.size() && (message[end] != '}' || message.substr(end, 2) == "}}"))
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
            const bool startsWord =
                at == 0 || !isWordChar(message[at - 1]) || !isWordChar(password.front());
            const bool endsWord = after == message.size() || !isWordChar(message[after]) ||
                                  !isWordChar(password.back());
            if (startsWord && endsWord)
                hide(at, after);
        }
    }
    // A quoted piece of the string that redaction takes out.
    const std::string redacted = redact(database);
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

const Engine kOdbcEngine{
    .name = "ODBC",
    .kind = DatabaseKind::Odbc,
    .server = true,
    .connectTimeout = 10,
    .claims = hasOdbcPrefix,
    .engineForm = asWritten,
    .open = openOdbcConnection,
    .redact = redact,
    .scrub = scrubbedOdbcMessage,
    .holdsPassword = holdsPassword,
    .files = files,
};
