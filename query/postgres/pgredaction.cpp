// Taking the password out of a PostgreSQL address; see pgredaction.h.
#include "query/postgres/pgredaction.h"

#include "base/asciitext.h"
#include "query/postgres/pgaddress.h"
#include "query/queryerror.h"

#include <libpq-fe.h>

#include <algorithm>
#include <memory>
#include <string_view>

namespace {

struct ConninfoFree
{
    void operator()(PQconninfoOption *options) const { PQconninfoFree(options); }
};
using ConninfoPtr = std::unique_ptr<PQconninfoOption, ConninfoFree>;

// The scheme is in lower case already (see pgredaction.h).
bool isUri(std::string_view database)
{
    return database.starts_with("postgresql://") || database.starts_with("postgres://");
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

} // namespace

std::optional<std::string> redactedPgAddress(const std::string &address)
{
    if (isUri(address)) {
        if (std::string meant = withoutMisreadPassword(address); meant != address)
            return redactedPgAddress(meant);
    }
    ConninfoPtr original = parse(address);
    if (!original) {
        if (isUri(address)) {
            std::string cut = withoutUserInfoPassword(address);
            if (cut != address && parse(cut))
                return redactedPgAddress(cut);
        }
        return std::nullopt;
    }
    // Keep the address as the user wrote it when a plain cut gives exactly what
    // libpq read, less the secrets; otherwise rebuild it from libpq's reading.
    std::string candidate = isUri(address) ? strippedUri(address) : strippedKeywords(address);
    ConninfoPtr stripped = parse(candidate);
    if (stripped && optionsHoldNoPassword(stripped.get()) &&
        sameButSecrets(original.get(), stripped.get()))
        return candidate;
    return keywordForm(original.get());
}

bool pgAddressHoldsNoPassword(const std::string &address)
{
    ConninfoPtr options = parse(address);
    return options && optionsHoldNoPassword(options.get());
}
