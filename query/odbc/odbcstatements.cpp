/*
 * Picks how to split a statement text by the server name the driver reports: PostgreSQL, MariaDB
 * and MySQL get their own splitters, any other name the generic splitter with standard quoting
 * rules handed over through SplitRules.
 */
#include "query/odbc/odbcstatements.h"

#include "query/mariadb/mariastatements.h"
#include "query/postgres/pgstatements.h"
#include "query/statementtext.h"

namespace {

// Tries each stretch of `name` as long as `word` against isKeyword, so the word may stand anywhere
// in the server name.
bool mentions(std::string_view name, std::string_view word)
{
    if (name.size() < word.size())
        return false;
    for (std::size_t at = 0; at + word.size() <= name.size(); ++at)
        if (isKeyword(name.substr(at, word.size()), word))
            return true;
    return false;
}

// Standard SQL's strings ('it''s') and quoted names ("a ""b"""), the
// [bracketed] and `backquoted` names of SQL Server, SQLite and others, and
// both kinds of comment.
std::size_t skipStandardQuoted(std::string_view text, std::size_t pos, bool &comment)
{
    // Returns the position just past the string, name or comment starting at `pos`, or `pos`
    // itself when none starts there; one left unclosed runs to the end of the text.
    const char c = text[pos];
    if (c == '-' && pos + 1 < text.size() && text[pos + 1] == '-') {
        comment = true;
        // A line comment ends at the newline, which is left for the caller.
        const std::size_t end = text.find('\n', pos);
        return end == std::string_view::npos ? text.size() : end;
    }
    if (c == '/' && pos + 1 < text.size() && text[pos + 1] == '*') {
        comment = true;
        const std::size_t end = text.find("*/", pos + 2);
        return end == std::string_view::npos ? text.size() : end + 2;
    }
    const char close = c == '[' ? ']' : c;
    if (c != '\'' && c != '"' && c != '`' && c != '[')
        return pos;
    for (std::size_t i = pos + 1; i < text.size(); ++i) {
        if (text[i] != close)
            continue;
        // Only quote characters double: in 'it''s' the pair at 3 is skipped and the quote at 6
        // closes, returning 7; a ']' always closes a bracketed name.
        if (close != ']' && i + 1 < text.size() && text[i + 1] == close) {
            ++i; // doubled: part of the string
            continue;
        }
        return i + 1;
    }
    return text.size();
}

} // namespace

std::vector<std::string_view> splitOdbcStatements(std::string_view text, std::string_view dbmsName)
{
    if (mentions(dbmsName, "postgresql"))
        return splitPgStatements(text);
    if (mentions(dbmsName, "mariadb") || mentions(dbmsName, "mysql"))
        return splitMariaStatements(text);
    SplitRules rules;
    rules.skipQuoted = &skipStandardQuoted;
    return splitStatements(text, rules);
}
