// Lexing just enough of PostgreSQL's syntax to find where statements end.
#include "query/postgres/pgstatements.h"

#include "query/textscan.h"

#include <algorithm>

namespace {

bool isIdentChar(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '$' || static_cast<unsigned char>(c) >= 0x80;
}

// The length of a dollar-quote delimiter ("$$", "$tag$") starting at `pos`, or 0.
std::size_t dollarTagLength(std::string_view text, std::size_t pos)
{
    if (pos > 0 && isIdentChar(text[pos - 1]))
        return 0; // "a$b" is an identifier, "$1" a parameter
    std::size_t end = pos + 1;
    while (end < text.size() && text[end] != '$') {
        char c = text[end];
        bool digit = c >= '0' && c <= '9';
        if (!isIdentChar(c) || c == '$' || (digit && end == pos + 1))
            return 0;
        ++end;
    }
    return end < text.size() ? end - pos + 1 : 0;
}

// Index just past the quoted or commented piece that starts at `pos`, or `pos`
// when nothing of the kind starts there.
std::size_t skipQuoted(std::string_view text, std::size_t pos)
{
    char c = text[pos];
    char nextChar = pos + 1 < text.size() ? text[pos + 1] : '\0';
    if (c == '-' && nextChar == '-') {
        std::size_t end = text.find('\n', pos);
        return end == std::string_view::npos ? text.size() : end + 1;
    }
    if (c == '/' && nextChar == '*') { // block comments nest
        int depth = 0;
        std::size_t i = pos;
        while (i < text.size()) {
            if (text.compare(i, 2, "/*") == 0) {
                ++depth;
                i += 2;
            } else if (text.compare(i, 2, "*/") == 0) {
                i += 2;
                if (--depth == 0)
                    return i;
            } else {
                ++i;
            }
        }
        return text.size();
    }
    if (c == '\'' || c == '"') {
        bool backslashes = c == '\'' && pos > 0 && (text[pos - 1] == 'E' || text[pos - 1] == 'e') &&
                           (pos < 2 || !isIdentChar(text[pos - 2]));
        std::size_t i = pos + 1;
        while (i < text.size()) {
            if (backslashes && text[i] == '\\') {
                i += 2;
            } else if (text[i] == c) {
                if (i + 1 < text.size() && text[i + 1] == c)
                    i += 2; // doubled quote
                else
                    return i + 1;
            } else {
                ++i;
            }
        }
        return text.size();
    }
    if (c == '$') {
        std::size_t tagLength = dollarTagLength(text, pos);
        if (tagLength == 0)
            return pos;
        std::string_view tag = text.substr(pos, tagLength);
        std::size_t end = text.find(tag, pos + tagLength);
        return end == std::string_view::npos ? text.size() : end + tagLength;
    }
    return pos;
}

} // namespace

std::vector<std::string_view> splitPgStatements(std::string_view text)
{
    return splitStatements(text, [](std::string_view sql, std::size_t at, bool &comment) {
        comment = sql[at] == '-' || sql[at] == '/';
        return skipQuoted(sql, at);
    });
}

std::string pgStatementSummary(std::string_view statement)
{
    return statementSummary(statement);
}
