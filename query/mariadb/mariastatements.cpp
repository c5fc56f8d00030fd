// Lexing just enough of MariaDB's syntax to find where statements end.
#include "query/mariadb/mariastatements.h"

#include "query/textscan.h"

namespace {

// Index just past the quoted or commented piece that starts at `pos`, or `pos`
// when nothing of the kind starts there. `comment` tells whether it was one.
std::size_t skipQuoted(std::string_view text, std::size_t pos, bool &comment)
{
    char c = text[pos];
    char nextChar = pos + 1 < text.size() ? text[pos + 1] : '\0';
    comment = true;
    // "--" starts a comment only when a blank or control character follows.
    bool dashes = c == '-' && nextChar == '-' &&
                  (pos + 2 >= text.size() || static_cast<unsigned char>(text[pos + 2]) <= ' ');
    if (dashes || c == '#') {
        std::size_t end = text.find('\n', pos);
        return end == std::string_view::npos ? text.size() : end + 1;
    }
    if (c == '/' && nextChar == '*') { // comments do not nest
        std::size_t end = text.find("*/", pos + 2);
        comment = pos + 2 >= text.size() || text[pos + 2] != '!';
        if (text.compare(pos + 2, 2, "M!") == 0)
            comment = false;
        return end == std::string_view::npos ? text.size() : end + 2;
    }
    comment = false;
    if (c == '\'' || c == '"' || c == '`') {
        // Backslash escapes in strings (the server's default); doubled quotes
        // everywhere.
        bool backslashes = c != '`';
        std::size_t i = pos + 1;
        while (i < text.size()) {
            if (backslashes && text[i] == '\\') {
                i += 2;
            } else if (text[i] == c) {
                if (i + 1 < text.size() && text[i + 1] == c)
                    i += 2;
                else
                    return i + 1;
            } else {
                ++i;
            }
        }
        return text.size();
    }
    return pos;
}

} // namespace

std::vector<std::string_view> splitMariaStatements(std::string_view text)
{
    return splitStatements(text, &skipQuoted);
}

std::string mariaStatementSummary(std::string_view statement)
{
    return statementSummary(statement);
}

bool mariaPreparedFieldsTell(std::string_view statement)
{
    const std::string first = leadingWords(statement, 1);
    for (const char *word : {"CREATE", "ALTER", "DROP", "RENAME", "TRUNCATE", "GRANT", "REVOKE",
                             "DO", "UPDATE", "INSERT", "REPLACE", "DELETE", "SELECT", "WITH"}) {
        if (first != word)
            continue;
        // Anywhere, even in a string: a statement that may return rows is run.
        std::string upper(statement);
        for (char &c : upper)
            c = c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c;
        return upper.find("RETURNING") == std::string::npos;
    }
    return false;
}
