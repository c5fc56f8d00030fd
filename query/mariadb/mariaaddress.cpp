// Reading mariadb:// and mysql:// addresses, and cutting the password out.
//
// Connecting and redacting both go through parseMariaAddress(), so whatever
// the engine would send as a password is exactly what redaction removes.
#include "query/mariadb/mariaaddress.h"

#include "query/valuetext.h"

#include "query/queryerror.h"

#include <algorithm>
#include <charconv>

namespace {

// The reason is all the message gives: the address itself, which may hold a password, is never put
// in it.
[[noreturn]] void malformed(const char *why)
{
    throw QueryError(std::string("The database address is not valid: ") + why);
}

std::string decoded(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        // The check i + 2 < size makes sure both digits are there: in "a%41" the '%' at 1 reads 4
        // and 1 and gives 'A', while "a%4" throws.
        int high = i + 2 < text.size() ? hexDigitValue(text[i + 1]) : -1;
        int low = high >= 0 ? hexDigitValue(text[i + 2]) : -1;
        if (low < 0)
            malformed("a '%' must be followed by two hexadecimal digits");
        out += char(high << 4 | low);
        i += 2;
    }
    return out;
}

std::string optionName(std::string_view text)
{
    // Decoding first, then lowering letters and writing '_' as '-', makes "SSL_Passphrase" and
    // "ssl-passphrase" the same name, so the secret check matches either.
    std::string name = decoded(text);
    for (char &c : name) {
        if (c == '_')
            c = '-';
        else if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    }
    return name;
}

// The scheme is read whatever its case ("MariaDB://").
std::size_t schemeLength(std::string_view text)
{
    for (std::string_view scheme : {"mariadb://", "mysql://"}) {
        if (text.size() >= scheme.size() &&
            std::equal(scheme.begin(), scheme.end(), text.begin(), [](char a, char b) {
                // Only the text's letters are lowered; the scheme literals are lowercase already.
                return a == (b >= 'A' && b <= 'Z' ? char(b - 'A' + 'a') : b);
            }))
            return scheme.size();
    }
    return 0;
}

std::string_view schemeRest(std::string_view text)
{
    if (const std::size_t length = schemeLength(text))
        return text.substr(length);
    malformed("it must start with mariadb:// or mysql://");
}

// The pieces of the text, undecoded: user info (with its '@' gone), authority,
// database, query.
struct Pieces
{
    std::optional<std::string_view> userInfo;
    std::string_view authority, database, query;
    bool hasDatabase = false, hasQuery = false;
};

Pieces split(std::string_view rest)
{
    Pieces pieces;
    // As in any URI, the authority (and the user part within it) ends at the
    // first '/', '?' or '#', so a '@' in a socket path or an option stays
    // there; one in a user name or password must be written %40.
    std::size_t end = std::min(rest.find_first_of("/?#"), rest.size());
    // The last '@' before the authority's end splits off the user part, so in "a@b@host/db" the
    // user part is "a@b".
    if (std::size_t at = rest.substr(0, end).rfind('@'); at != std::string_view::npos) {
        pieces.userInfo = rest.substr(0, at);
        rest.remove_prefix(at + 1);
        // `end` was counted from the old start, so it moves back by what was removed.
        end -= at + 1;
    }
    pieces.authority = rest.substr(0, end);
    rest.remove_prefix(end);
    if (rest.starts_with('#'))
        malformed("a '#' before the database name must be percent-encoded (%23)");
    if (rest.starts_with('/')) {
        pieces.hasDatabase = true;
        rest.remove_prefix(1);
        // The database runs to the first '?', so a '#' or '@' after the '/' stays in its name.
        std::size_t query = std::min(rest.find('?'), rest.size());
        pieces.database = rest.substr(0, query);
        rest.remove_prefix(query);
    }
    if (rest.starts_with('?')) {
        pieces.hasQuery = true;
        pieces.query = rest.substr(1);
    }
    return pieces;
}

// True when a reader that ends the user part at the text's last '@', as
// this reader once did, would find a password in `rest` other than the one
// the user part holds: "ann:p@ss/w?rd=1@db" meant "p@ss/w?rd=1". Whatever
// the address now means, none of that text may be shown.
bool lastAtReadingHidesPassword(std::string_view rest, const Pieces &pieces)
{
    const std::size_t lastAt = rest.rfind('@');
    const std::size_t userInfoEnd = pieces.userInfo ? pieces.userInfo->size() : 0;
    // When the last '@' is the one ending the user part, both readings find the same password.
    if (lastAt == std::string_view::npos || (pieces.userInfo && lastAt == userInfoEnd))
        return false;
    // Traced on "ann:p@ss/w?rd=1@db": the user part is "ann:p", the last '@' is at 15, the first
    // colon at 3, and 4 < 15 leaves text between them, so this is true.
    const std::size_t colon = rest.substr(0, lastAt).find(':');
    return colon != std::string_view::npos && colon + 1 < lastAt;
}

template <typename Visit> void forEachParameter(std::string_view query, Visit visit)
{
    while (!query.empty()) {
        std::size_t amp = std::min(query.find('&'), query.size());
        std::string_view parameter = query.substr(0, amp);
        // Without a trailing '&' the min stops the removal at the end; empty parameters, from "&&"
        // or a trailing '&', are never visited.
        query.remove_prefix(std::min(amp + 1, query.size()));
        if (!parameter.empty())
            visit(parameter);
    }
}

} // namespace

bool isMariaAddress(std::string_view text)
{
    return schemeLength(text) != 0;
}

bool isSecretMariaOption(std::string_view name)
{
    return name == "password" || name == "ssl-passphrase" || name == "tls-passphrase";
}

MariaAddress parseMariaAddress(std::string_view text)
{
    Pieces pieces = split(schemeRest(text));
    MariaAddress address;
    if (pieces.userInfo) {
        std::string_view info = *pieces.userInfo;
        std::size_t colon = info.find(':');
        // find() gives npos when there is no colon, which is above 0: "ann" is all user, while
        // ":pw" has a password and no user.
        if (colon > 0)
            address.user = decoded(info.substr(0, colon));
        if (colon != std::string_view::npos)
            address.password = decoded(info.substr(colon + 1));
    }

    std::string_view authority = pieces.authority, portText;
    if (authority.starts_with('[')) { // an IPv6 address
        std::size_t close = authority.find(']');
        if (close == std::string_view::npos)
            malformed("an IPv6 address needs its closing ']'");
        // The bracketed IPv6 host is taken as written, not percent-decoded.
        address.host = std::string(authority.substr(1, close - 1));
        std::string_view after = authority.substr(close + 1);
        if (!after.empty() && !after.starts_with(':'))
            malformed("only a port may follow the host");
        portText = after.empty() ? after : after.substr(1);
    } else {
        // The last colon starts the port; with none, substr(0, npos) leaves the whole authority as
        // the host.
        std::size_t colon = authority.rfind(':');
        std::string_view host = authority.substr(0, colon);
        if (!host.empty())
            address.host = decoded(host);
        if (colon != std::string_view::npos)
            portText = authority.substr(colon + 1);
    }
    if (!portText.empty()) {
        auto result =
            std::from_chars(portText.data(), portText.data() + portText.size(), address.port);
        // The whole text must be digits in range: "3306x", "0" and "70000" are all refused.
        if (result.ec != std::errc() || result.ptr != portText.data() + portText.size() ||
            address.port == 0 || address.port > 65535)
            malformed("the port must be a number from 1 to 65535");
    }
    // A host that decodes to a path, "%2Frun%2Fmysqld.sock" giving "/run/mysqld.sock", is a socket
    // on localhost.
    if (address.host && address.host->starts_with('/')) {
        address.socket = std::move(address.host);
        address.host = "localhost";
    }
    if (!pieces.database.empty())
        address.database = decoded(pieces.database);

    forEachParameter(pieces.query, [&](std::string_view parameter) {
        std::size_t equals = parameter.find('=');
        if (equals == std::string_view::npos)
            malformed("each option needs a value (name=value)");
        std::string name = optionName(parameter.substr(0, equals));
        std::string value = decoded(parameter.substr(equals + 1));
        // Options are read after the user part, so password= overrides the password written there,
        // and a later socket= or password= wins over an earlier one.
        if (name == "socket") {
            address.socket = value;
            if (!address.host)
                address.host = "localhost";
        } else if (name == "password") {
            address.password = value;
        } else {
            address.options.emplace_back(std::move(name), std::move(value));
        }
    });
    return address;
}

std::optional<std::string> redactedMariaAddress(std::string_view text)
{
    try {
        // Parsed only to learn whether it can be read: any address the parser rejects gives
        // nullopt, and the output is rebuilt from the undecoded pieces, so its encoding stays as
        // written.
        parseMariaAddress(text);
    } catch (const QueryError &) {
        return std::nullopt;
    }
    std::string_view rest = schemeRest(text);
    Pieces pieces = split(rest);
    if (lastAtReadingHidesPassword(rest, pieces))
        return std::nullopt;
    // The scheme is copied as written, its case kept.
    std::string out(text.substr(0, text.size() - rest.size()));
    if (pieces.userInfo) {
        // The user is kept up to its colon, with '@' only when it is not empty: "ann:pw@h" gives
        // "ann@h", ":pw@h" gives "h".
        std::string_view user = pieces.userInfo->substr(0, pieces.userInfo->find(':'));
        out += user;
        if (!user.empty())
            out += '@';
    }
    out += pieces.authority;
    if (pieces.hasDatabase) {
        out += '/';
        out += pieces.database;
    }
    char separator = '?';
    forEachParameter(pieces.query, [&](std::string_view parameter) {
        // Names are normalized as the parser reads them before the secret check; the first kept
        // option gets '?', so "?password=x&ssl=1" becomes "?ssl=1" and a query of secrets alone
        // leaves no '?'.
        if (isSecretMariaOption(optionName(parameter.substr(0, parameter.find('=')))))
            return;
        out += separator;
        out += parameter;
        separator = '&';
    });
    return out;
}
