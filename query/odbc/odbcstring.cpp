// ODBC connection strings, read the way unixODBC's driver manager reads them
// (its __get_attr): blanks and ';' before an attribute are skipped, its key
// runs to '=' or ';', and its value to the next ';' unless it starts with
// '{': then it runs to the matching '}' ("}}" standing for '}'), and the next
// attribute starts right after it, ';' or not.
//
// A password attribute is taken out together with whatever stands between it
// and the ';' around it ("PWD={a}b;" loses "b" too): a driver that reads past
// the closing brace would take that for part of the password.
#include "query/odbc/odbcstring.h"

#include "base/asciitext.h"

#include <algorithm>

namespace {

std::string_view trimmed(std::string_view text)
{
    while (!text.empty() && isBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

// One piece of a connection string: an attribute, or a word without '='.
struct Piece
{
    std::size_t start = 0; // its first character, after the blanks before it
    std::size_t end = 0;   // after its value (after the closing brace)
    std::size_t group = 0; // pieces not parted by ';' share one
    bool attribute = false; // it has an '='
    bool unclosed = false;  // its value opens a brace that the string never closes
    OdbcAttribute parsed;
};

std::vector<Piece> pieces(std::string_view text)
{
    std::vector<Piece> out;
    std::size_t group = 0;
    std::size_t i = 0;
    for (;;) {
        while (i < text.size() && (isBlank(text[i]) || text[i] == ';')) {
            if (text[i] == ';')
                ++group;
            ++i;
        }
        if (i >= text.size())
            return out;
        Piece piece;
        piece.start = i;
        piece.group = group;
        while (i < text.size() && text[i] != ';' && text[i] != '=')
            ++i;
        piece.parsed.key = std::string(trimmed(text.substr(piece.start, i - piece.start)));
        if (i < text.size() && text[i] == '=') {
            piece.attribute = true;
            ++i;
            if (i < text.size() && text[i] == '{') {
                ++i;
                piece.unclosed = true;
                while (i < text.size()) {
                    if (text[i] == '}') {
                        if (i + 1 < text.size() && text[i + 1] == '}') {
                            piece.parsed.value += '}';
                            i += 2;
                            continue;
                        }
                        ++i;
                        piece.unclosed = false;
                        break;
                    }
                    piece.parsed.value += text[i++];
                }
            } else {
                const std::size_t value = i;
                while (i < text.size() && text[i] != ';')
                    ++i;
                piece.parsed.value = std::string(text.substr(value, i - value));
            }
        }
        piece.end = i;
        out.push_back(std::move(piece));
    }
}

bool isUserKey(std::string_view key)
{
    return equalsIgnoringCase(key, "uid") || equalsIgnoringCase(key, "user") ||
           equalsIgnoringCase(key, "username");
}

bool isPasswordPiece(const Piece &piece)
{
    return piece.attribute && isOdbcPasswordKey(piece.parsed.key);
}

// `value` as an attribute's value: between braces when the bare text would
// read otherwise.
std::string quotedValue(const std::string &value)
{
    const bool bare = value.find_first_of(";{}=") == std::string::npos &&
                      (value.empty() || (!isBlank(value.front()) && !isBlank(value.back())));
    if (bare)
        return value;
    std::string out = "{";
    for (const char c : value) {
        out += c;
        if (c == '}')
            out += '}';
    }
    out += '}';
    return out;
}

} // namespace

bool hasOdbcPrefix(std::string_view database)
{
    return equalsIgnoringCase(database.substr(0, 5), "odbc:");
}

std::string_view odbcConnectionString(std::string_view database)
{
    return hasOdbcPrefix(database) ? database.substr(5) : database;
}

std::vector<OdbcAttribute> odbcAttributes(std::string_view connectionString)
{
    std::vector<OdbcAttribute> out;
    for (Piece &piece : pieces(connectionString))
        if (piece.attribute)
            out.push_back(std::move(piece.parsed));
    return out;
}

bool isOdbcPasswordKey(std::string_view key)
{
    return equalsIgnoringCase(key, "pwd") || equalsIgnoringCase(key, "password");
}

std::string odbcWithoutPassword(std::string_view connectionString)
{
    const std::vector<Piece> all = pieces(connectionString);
    if (std::none_of(all.begin(), all.end(), isPasswordPiece))
        return std::string(connectionString);
    // Groups of pieces with no ';' between them: each is kept or lost whole.
    struct Group
    {
        std::size_t start, end;
        bool secret;
    };
    std::vector<Group> groups;
    for (const Piece &piece : all) {
        if (groups.empty() || piece.group != all[&piece - all.data() - 1].group)
            groups.push_back({piece.start, piece.end, false});
        groups.back().end = piece.end;
        groups.back().secret = groups.back().secret || isPasswordPiece(piece);
    }
    // What stands before the first group and after the last stays; between
    // two kept groups, the separator before the later one.
    std::string out(connectionString.substr(0, groups.front().start));
    bool first = true;
    for (std::size_t g = 0; g < groups.size(); ++g) {
        if (groups[g].secret)
            continue;
        if (!first)
            out += connectionString.substr(groups[g - 1].end, groups[g].start - groups[g - 1].end);
        out += connectionString.substr(groups[g].start, groups[g].end - groups[g].start);
        first = false;
    }
    if (!first)
        out += connectionString.substr(groups.back().end);
    return out;
}

bool odbcHoldsPassword(std::string_view connectionString)
{
    const std::vector<Piece> all = pieces(connectionString);
    return std::any_of(all.begin(), all.end(), isPasswordPiece);
}

std::optional<std::string> odbcUser(std::string_view connectionString)
{
    // The first one: the driver manager keeps the first of a key it meets twice.
    for (const OdbcAttribute &attribute : odbcAttributes(connectionString))
        if (isUserKey(attribute.key))
            return attribute.value;
    return std::nullopt;
}

std::string odbcWithLogin(std::string_view connectionString, const std::string &user,
                          const std::string &password)
{
    std::string out;
    bool unclosed = false;
    for (const Piece &piece : pieces(connectionString)) {
        // "PWD;" too: the driver manager reads it as an empty password.
        if (isUserKey(piece.parsed.key) || isOdbcPasswordKey(piece.parsed.key))
            continue;
        if (!out.empty())
            out += ';';
        out += connectionString.substr(piece.start, piece.end - piece.start);
        unclosed = piece.unclosed;
    }
    if (unclosed)
        out += '}'; // its value ran to the end, and still does
    if (!out.empty())
        out += ';';
    out += "UID=" + quotedValue(user) + ";PWD=" + quotedValue(password);
    return out;
}
