// Reading database strings as any URI or connection-string reader would.
#include "query/addresstext.h"

#include "base/asciitext.h"
#include "query/valuetext.h"

#include <algorithm>
#include <cstdint>

namespace {

bool isAsciiLetter(char c)
{
    return lowerAscii(c) >= 'a' && lowerAscii(c) <= 'z';
}

bool isSchemeChar(char c)
{
    return isAsciiLetter(c) || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
}

bool isKeyChar(char c)
{
    return isAsciiLetter(c) || (c >= '0' && c <= '9') || c == '_' || c == '-' ||
           std::uint8_t(c) >= 0x80;
}

bool endsWith(std::string_view text, std::string_view end)
{
    return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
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

// A key as a "KEY=value" pair of some reader would name a password: PWD,
// PASS, or any key ending in PASSWORD or PASSPHRASE, in any case.
bool isPasswordKey(std::string_view key)
{
    std::string lower(key);
    std::transform(lower.begin(), lower.end(), lower.begin(), lowerAscii);
    return lower == "pwd" || lower == "pass" || endsWith(lower, "password") ||
           endsWith(lower, "passphrase");
}

// A "KEY=value" in `text` whose key names a password and whose value is not empty.
bool holdsPasswordPair(std::string_view text)
{
    for (std::size_t equals = text.find('='); equals != std::string_view::npos;
         equals = text.find('=', equals + 1)) {
        std::size_t keyEnd = equals;
        while (keyEnd > 0 && isBlank(text[keyEnd - 1]))
            --keyEnd;
        std::size_t keyStart = keyEnd;
        while (keyStart > 0 && isKeyChar(text[keyStart - 1]))
            --keyStart;
        if (keyStart == keyEnd || !isPasswordKey(text.substr(keyStart, keyEnd - keyStart)))
            continue;
        // A key stands first, or after what parts pairs in some reader: not
        // inside a path ("/tmp/password=x.db").
        if (keyStart > 0 && std::string_view(" \t\r\n\v\f;&?{(,").find(text[keyStart - 1]) ==
                                std::string_view::npos)
            continue;
        std::size_t value = equals + 1;
        while (value < text.size() && isBlank(text[value]))
            ++value;
        const std::string_view rest = text.substr(value);
        if (rest.empty() || rest.front() == ';' || rest.front() == '&' || rest.front() == '#' ||
            rest.front() == '}' || rest.starts_with("{}"))
            continue;
        return true;
    }
    return false;
}

// A "user:password@" or "user/password@" before any '@' of `text`: the
// piece before the '@', after the last "//" and the last separator of
// parameters and attributes, split at its last ':' or '/' with something
// after it.
bool holdsUserPassword(std::string_view text)
{
    for (std::size_t at = text.find('@'); at != std::string_view::npos;
         at = text.find('@', at + 1)) {
        std::string_view piece = text.substr(0, at);
        const std::size_t separator = piece.find_last_of(" \t\r\n\v\f;?&#(){}<>\"'=");
        if (separator != std::string_view::npos)
            piece.remove_prefix(separator + 1);
        const std::size_t slashes = piece.rfind("//");
        if (slashes == std::string_view::npos) {
            // "u/password@host", "jdbc:oracle:thin:u/password@host"; but
            // "/srv/db/a@b.sock" is a path.
            const std::size_t split = piece.find_last_of(":/");
            if (split != std::string_view::npos && split + 1 < piece.size() &&
                piece.substr(0, split).find('/') == std::string_view::npos)
                return true;
            continue;
        }
        // After "//" the authority ends at the first '/': "u:password@h",
        // or "u:pa/ss@h" with a '/' in the password; but "h:5432/a@b" is a
        // port and a path with an '@' in it.
        piece.remove_prefix(slashes + 2);
        const std::size_t colon = piece.find(':');
        if (colon == std::string_view::npos)
            continue;
        std::string_view afterColon = piece.substr(colon + 1);
        if (piece.find('/') == std::string_view::npos) {
            if (!afterColon.empty())
                return true;
            continue;
        }
        afterColon = afterColon.substr(0, afterColon.find_first_of(",/"));
        if (!afterColon.empty() &&
            afterColon.find_first_not_of("0123456789") != std::string_view::npos)
            return true;
    }
    return false;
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

std::string withLowerCaseScheme(std::string_view database)
{
    std::string out(database);
    const std::size_t scheme = addressScheme(database).size();
    std::transform(out.begin(), out.begin() + std::ptrdiff_t(scheme), out.begin(), lowerAscii);
    return out;
}

bool isFileUri(std::string_view database)
{
    return equalsIgnoringCase(database.substr(0, 5), "file:");
}

bool startsWithKeyword(std::string_view database)
{
    // What the regular expression ^\s*[A-Za-z_]+\s*= finds, without
    // compiling one at every start.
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

std::string withoutAddressSecrets(std::string_view address)
{
    // The user part ends at the last '@' before the path; when a '/' in the
    // password ends the host part early ("u:pa/ss@h"), at the last '@'
    // before the parameters.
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

std::optional<std::string>
agreedWithUriReaders(const std::optional<std::string> &redacted,
                     const std::function<std::optional<std::string>(const std::string &)> &reread)
{
    if (!redacted || addressScheme(*redacted).empty())
        return redacted;
    const std::string cut = withoutAddressSecrets(*redacted);
    if (cut == *redacted || reread(cut) == cut)
        return cut;
    return std::nullopt;
}

bool holdsPasswordForm(std::string_view text)
{
    return holdsPasswordPair(text) || holdsUserPassword(text);
}

std::string quotedSecretsHidden(std::string_view message, std::string_view database,
                                std::string_view redacted)
{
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
        const bool secret = !quoted.empty() && database.find(quoted) != std::string_view::npos &&
                            redacted.find(quoted) == std::string_view::npos;
        out += secret ? std::string_view("(hidden)") : quoted;
        out += '"';
        i = close + 1;
    }
    return out;
}

std::string shortenedForMessage(std::string_view shown)
{
    // A few lines' worth: enough to tell which database, short enough that
    // a message about a pasted 100 KB string stays a message.
    constexpr std::size_t kLongest = 300;
    if (shown.size() <= kLongest)
        return std::string(shown);
    std::size_t cut = kLongest;
    while (cut > 0 && (std::uint8_t(shown[cut]) & 0xC0) == 0x80)
        --cut;
    return std::string(shown.substr(0, cut)) + "…";
}
