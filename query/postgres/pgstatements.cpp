// Lexing just enough of PostgreSQL's syntax to find where statements end.
#include "query/postgres/pgstatements.h"

#include "query/statementtext.h"

#include <algorithm>
#include <iterator>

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

// psql's rule (psqlscan.l) for the bodies of SQL-standard routines: in a
// statement that starts CREATE [OR REPLACE] FUNCTION or PROCEDURE, BEGIN
// opens a body that END closes, and inside one CASE opens one too; every
// other BEGIN is a transaction's. Nor does a semicolon inside parentheses end
// anything (CREATE RULE ... DO (INSERT ...; INSERT ...)).
class PsqlBlocks final : public StatementBlocks
{
public:
    void reset() override
    {
        m_identifiers = 0;
        std::fill(std::begin(m_leading), std::end(m_leading), '\0');
        m_beginDepth = 0;
        m_parenDepth = 0;
    }

    void word(std::string_view word) override
    {
        if (word.front() >= '0' && word.front() <= '9')
            return; // a number, no identifier
        // The first letters of the leading words, when they are words of
        // CREATE OR REPLACE FUNCTION or PROCEDURE.
        if (m_identifiers < std::size(m_leading))
            for (std::string_view head : {"create", "function", "procedure", "or", "replace"})
                if (isKeyword(word, head))
                    m_leading[m_identifiers] = head.front();
        ++m_identifiers;
        const char *lead = m_leading;
        const bool routine =
            lead[0] == 'c' &&
            (lead[1] == 'f' || lead[1] == 'p' ||
             (lead[1] == 'o' && lead[2] == 'r' && (lead[3] == 'f' || lead[3] == 'p')));
        if (!routine || m_parenDepth != 0)
            return;
        if (isKeyword(word, "begin"))
            ++m_beginDepth;
        else if (isKeyword(word, "case") && m_beginDepth >= 1)
            ++m_beginDepth;
        else if (isKeyword(word, "end") && m_beginDepth > 0)
            --m_beginDepth;
    }

    void quoted() override {}

    void symbol(char c, char) override
    {
        if (c == '(')
            ++m_parenDepth;
        else if (c == ')' && m_parenDepth > 0)
            --m_parenDepth;
    }

    bool insideBody() const override { return m_parenDepth > 0 || m_beginDepth > 0; }

private:
    std::size_t m_identifiers = 0; // words of the statement so far, numbers aside
    char m_leading[4] = {};        // 'c', 'f', 'p', 'o', 'r' for those words, else 0
    int m_beginDepth = 0;
    int m_parenDepth = 0;
};

} // namespace

std::vector<std::string_view> splitPgStatements(std::string_view text)
{
    PsqlBlocks blocks;
    SplitRules rules;
    rules.skipQuoted = [](std::string_view sql, std::size_t at, bool &comment) {
        comment = sql[at] == '-' || sql[at] == '/';
        return skipQuoted(sql, at);
    };
    rules.blocks = &blocks;
    return splitStatements(text, rules);
}

std::string pgStatementSummary(std::string_view statement)
{
    return statementSummary(statement);
}
