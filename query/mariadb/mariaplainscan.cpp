// A reading of SELECT ... FROM one table, strict enough to be sure.
#include "query/mariadb/mariaplainscan.h"

#include <cctype>

namespace {

// Walks m_text once, left to right, with m_at. Each method skips blanks before it looks. A failed
// call may already have moved m_at (past blanks, or past the digits of "1t"), so callers give up
// at the first failure.
class Reader
{
public:
    explicit Reader(std::string_view text) : m_text(text) {}

    void skipBlanks()
    {
        while (m_at < m_text.size() && std::isspace(static_cast<unsigned char>(m_text[m_at])))
            ++m_at;
    }
    // Blanks and any number of trailing semicolons count as the end, so "SELECT * FROM t;;" is
    // still plain.
    bool atEnd()
    {
        skipBlanks();
        while (m_at < m_text.size() && m_text[m_at] == ';') {
            ++m_at;
            skipBlanks();
        }
        return m_at == m_text.size();
    }
    // The text is upper-cased before comparing, so `word` must be given in upper case, and
    // "select" matches "SELECT". The check that no name character follows stops "SELECTED" or
    // "FROMx" from matching.
    bool keyword(std::string_view word)
    {
        skipBlanks();
        if (m_text.size() - m_at < word.size())
            return false;
        for (std::size_t i = 0; i < word.size(); ++i)
            if (std::toupper(static_cast<unsigned char>(m_text[m_at + i])) != word[i])
                return false;
        const std::size_t after = m_at + word.size();
        if (after < m_text.size() && isNameCharacter(m_text[after]))
            return false;
        m_at = after;
        return true;
    }
    bool punctuation(char c)
    {
        skipBlanks();
        if (m_at < m_text.size() && m_text[m_at] == c) {
            ++m_at;
            return true;
        }
        return false;
    }
    // A name, plain or in backquotes (letters, digits, '_', '$', blanks).
    std::optional<std::string_view> name()
    {
        skipBlanks();
        const std::size_t start = m_at;
        // The backquoted text must not be empty and may hold only name characters and spaces. A
        // doubled backquote or any other character gives nothing. The returned view keeps the
        // backquotes.
        if (m_at < m_text.size() && m_text[m_at] == '`') {
            const std::size_t close = m_text.find('`', m_at + 1);
            if (close == std::string_view::npos || close == m_at + 1)
                return std::nullopt;
            for (std::size_t i = m_at + 1; i < close; ++i)
                if (!isNameCharacter(m_text[i]) && m_text[i] != ' ')
                    return std::nullopt;
            m_at = close + 1;
        } else {
            while (m_at < m_text.size() && isNameCharacter(m_text[m_at]))
                ++m_at;
            // A plain name may not start with a digit, so "1t" is refused.
            if (m_at == start || std::isdigit(static_cast<unsigned char>(m_text[start])))
                return std::nullopt;
        }
        return m_text.substr(start, m_at - start);
    }
    // name or name.name
    std::optional<std::string_view> qualifiedName()
    {
        skipBlanks();
        const std::size_t start = m_at;
        if (!name())
            return std::nullopt;
        // The dot must follow the first name with no blank before it. For example, "db .t" returns
        // "db" alone, and the caller then fails on the '.'.
        if (m_at < m_text.size() && m_text[m_at] == '.') {
            ++m_at;
            if (!name())
                return std::nullopt;
        }
        // Returns the name as written, with its dot and backquotes, e.g. "db.`my t`".
        return m_text.substr(start, m_at - start);
    }

private:
    static bool isNameCharacter(char c)
    {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$';
    }

    std::string_view m_text;
    std::size_t m_at = 0;
};

} // namespace

std::optional<std::string> plainMariaScanTable(std::string_view statement)
{
    Reader reader(statement);
    if (!reader.keyword("SELECT"))
        return std::nullopt;
    // In "SELECT a+1 FROM t", the column list reads "a" and then stops at '+'. Neither ',' nor
    // FROM matches there, so expressions, calls and literals all give nothing. AS after a column
    // refuses an alias.
    if (!reader.punctuation('*')) {
        do {
            if (!reader.qualifiedName() || reader.keyword("AS"))
                return std::nullopt;
        } while (reader.punctuation(','));
    }
    if (!reader.keyword("FROM"))
        return std::nullopt;
    // Only blanks and semicolons may follow the table. Any WHERE, JOIN, ORDER BY or alias makes
    // atEnd() false.
    const std::optional<std::string_view> table = reader.qualifiedName();
    if (!table || !reader.atEnd())
        return std::nullopt;
    return std::string(*table);
}
