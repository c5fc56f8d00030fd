// Taking Zarno's own parameters out of a PostgreSQL address, cut the way the
// text looks so that libpq reads the rest exactly as the user wrote it.
#include "query/postgres/pgaddress.h"

#include "base/asciitext.h"
#include "query/queryerror.h"

#include <charconv>

namespace {

constexpr std::string_view kReadTimeout = "read_timeout";

// The whole text must parse as a decimal int of at least 0, so an empty text, "30s", "-1", "+5" or
// a number past int's range all throw.
int seconds(std::string_view text)
{
    int value = -1;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value < 0)
        throw QueryError("read_timeout in the database address must be a whole number of "
                         "seconds, not '" +
                         std::string(text) + "'");
    return value;
}

PgOwnParameters fromUri(std::string_view uri)
{
    PgOwnParameters own;
    // libpq takes user info up to the last '@' before the path, so a '?' in a
    // password does not start the parameters.
    const std::size_t schemeEnd = uri.find("://") + 3;
    const std::size_t pathStart = std::min(uri.find('/', schemeEnd), uri.size());
    const std::size_t lastAt = uri.substr(0, pathStart).rfind('@');
    // With no '@' in the part before the path, the search for '?' starts right after the scheme.
    const std::size_t hostStart =
        lastAt == std::string_view::npos || lastAt < schemeEnd ? schemeEnd : lastAt;
    const std::size_t query = uri.find('?', hostStart);
    if (query == std::string_view::npos) {
        own.libpqDatabase = uri;
        return own;
    }
    own.libpqDatabase = uri.substr(0, query);
    char separator = '?';
    std::string_view params = uri.substr(query + 1);
    while (!params.empty()) {
        const std::size_t amp = params.find('&');
        const std::string_view param = params.substr(0, amp);
        // The last parameter, with no '&' after it, takes the rest of the text and ends the loop.
        params = amp == std::string_view::npos ? std::string_view() : params.substr(amp + 1);
        const std::size_t equals = param.find('=');
        // A bare "read_timeout" with no '=' gets an empty value, which seconds() refuses.
        if (param.substr(0, equals) == kReadTimeout) {
            own.readTimeout =
                seconds(equals == std::string_view::npos ? "" : param.substr(equals + 1));
            continue;
        }
        own.libpqDatabase += separator;
        own.libpqDatabase += param;
        separator = '&';
    }
    return own;
}

// Keyword text: "key = value" pairs, values bare or single-quoted with
// backslash escapes.
PgOwnParameters fromKeywords(std::string_view text)
{
    PgOwnParameters own;
    std::size_t i = 0;
    while (i < text.size()) {
        const std::size_t pairStart = i;
        while (i < text.size() && isBlank(text[i]))
            ++i;
        const std::size_t keyStart = i;
        while (i < text.size() && text[i] != '=' && !isBlank(text[i]))
            ++i;
        const std::string_view key = text.substr(keyStart, i - keyStart);
        // Both "key=value" and "key = value" reach the value here, since blanks and '=' are
        // skipped together.
        while (i < text.size() && (isBlank(text[i]) || text[i] == '='))
            ++i;
        std::string value;
        if (i < text.size() && text[i] == '\'') {
            for (++i; i < text.size() && text[i] != '\''; ++i) {
                // A backslash makes the next character literal, so 'it\'s' reads as it's; a
                // backslash that ends the text is kept as it is.
                if (text[i] == '\\' && i + 1 < text.size())
                    ++i;
                value += text[i];
            }
            // A quote that is never closed takes the value to the end of the text.
            i = std::min(i + 1, text.size());
        } else {
            for (; i < text.size() && !isBlank(text[i]); ++i)
                value += text[i];
        }
        // Each pair is copied whole, from the blanks before it to the end of its value, so kept
        // pairs keep the user's spacing and quoting and a taken read_timeout leaves no blanks of
        // its own.
        if (key == kReadTimeout)
            own.readTimeout = seconds(value);
        else
            own.libpqDatabase += text.substr(pairStart, i - pairStart);
    }
    return own;
}

} // namespace

PgOwnParameters takePgOwnParameters(std::string_view database)
{
    if (database.starts_with("postgresql://") || database.starts_with("postgres://"))
        return fromUri(database);
    return fromKeywords(database);
}
