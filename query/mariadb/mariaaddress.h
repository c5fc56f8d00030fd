// The address of a MariaDB or MySQL server as the user writes it:
//
//   mariadb://[user[:password]@][host][:port][/database][?option=value&...]
//   mysql://...                   the same
//
// Every part may be percent-encoded. As in any URI, the user part ends at the
// first '/', '?' or '#' after the scheme, so a '/', '?', '#' or '@' in a user
// name or password must be (%2F, %3F, %23, %40), while one in the database
// name or an option's value (a socket path) may stand as it is. A host that decodes to
// a path ("%2Frun%2Fmysqld%2Fmysqld.sock"), or the option socket=PATH, names
// a Unix socket. Parts left out come from the client library's option files
// ([client] of ~/.my.cnf and the system's my.cnf) and then its defaults, as
// for the command-line client.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct MariaAddress
{
    std::optional<std::string> user, password, host, database, socket;
    unsigned int port = 0; // 0: not given
    // Options after '?', decoded, names with '_' written as '-'.
    std::vector<std::pair<std::string, std::string>> options;
};

// True when the string starts with mariadb:// or mysql://, in any case.
bool isMariaAddress(std::string_view text);

// Reads the address. Throws QueryError when it is malformed; the message never
// quotes the address, which may hold a password.
MariaAddress parseMariaAddress(std::string_view text);

// The address without its password (user part and password-like options), as
// written otherwise; nullopt when it cannot be read, or when a reader that
// ends the user part at the last '@' (as older versions did) would take some
// of the text kept for a password ("ann:p@ss/w?rd=1@db").
std::optional<std::string> redactedMariaAddress(std::string_view text);

// True for the option names that carry a secret.
bool isSecretMariaOption(std::string_view name);
