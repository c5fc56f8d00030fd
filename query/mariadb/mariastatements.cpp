// Lexing just enough of MariaDB's syntax to find where statements end.
#include "query/mariadb/mariastatements.h"

#include "query/statementtext.h"

#include <cstdint>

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

// The words that open, close or lead up to the server's compound statements.
enum class Keyword
{
    Other,
    Begin,
    End,
    If,
    Case,
    Loop,
    While,
    Repeat,
    For,
    Then,
    Else,
    Do,
    Not,
    Atomic,
    Create,
    Alter,
    Or,
    Replace,
    Definer,
    Aggregate,
    CurrentUser,
    CurrentRole,
    Procedure,
    Function,
    Trigger,
    Event,
    Package,
    Each,
    Row,
};

Keyword keywordOf(std::string_view word)
{
    struct Entry
    {
        std::string_view text;
        Keyword keyword;
    };
    static constexpr Entry kWords[] = {
        {"begin", Keyword::Begin},
        {"end", Keyword::End},
        {"if", Keyword::If},
        {"case", Keyword::Case},
        {"loop", Keyword::Loop},
        {"while", Keyword::While},
        {"repeat", Keyword::Repeat},
        {"for", Keyword::For},
        {"then", Keyword::Then},
        {"else", Keyword::Else},
        {"do", Keyword::Do},
        {"not", Keyword::Not},
        {"atomic", Keyword::Atomic},
        {"create", Keyword::Create},
        {"alter", Keyword::Alter},
        {"or", Keyword::Or},
        {"replace", Keyword::Replace},
        {"definer", Keyword::Definer},
        {"aggregate", Keyword::Aggregate},
        {"current_user", Keyword::CurrentUser},
        {"current_role", Keyword::CurrentRole},
        {"procedure", Keyword::Procedure},
        {"function", Keyword::Function},
        {"trigger", Keyword::Trigger},
        {"event", Keyword::Event},
        {"package", Keyword::Package},
        {"each", Keyword::Each},
        {"row", Keyword::Row},
    };
    if (word.size() > 12)
        return Keyword::Other;
    for (const Entry &entry : kWords)
        if (isKeyword(word, entry.text))
            return entry.keyword;
    return Keyword::Other;
}

// The words that END may be followed by to close their block.
bool namesBlock(Keyword keyword)
{
    return keyword == Keyword::If || keyword == Keyword::Case || keyword == Keyword::Loop ||
           keyword == Keyword::While || keyword == Keyword::Repeat || keyword == Keyword::For;
}

// The server's compound statements, which hold semicolons: the body of CREATE
// [OR REPLACE] [DEFINER = ...] PROCEDURE, FUNCTION, TRIGGER, EVENT or PACKAGE
// (and of ALTER EVENT), and an anonymous BEGIN NOT ATOMIC, IF, CASE, LOOP,
// WHILE, REPEAT or FOR block. Inside one, BEGIN ... END, IF ... END IF,
// CASE ... END CASE, LOOP, WHILE, REPEAT and FOR ... END LOOP (and so on)
// nest. IF, REPEAT and the loops open a block only where a statement starts
// (after a semicolon, BEGIN, THEN, ELSE, DO, LOOP, REPEAT, a label or a
// trigger's FOR EACH ROW), so that IF(...) and REPEAT(...) stay functions;
// CASE elsewhere is an expression that END closes. A plain BEGIN (WORK) is
// a transaction's and opens nothing.
class MariaBlocks final : public StatementBlocks
{
public:
    void reset() override { m = State{}; }

    void word(std::string_view word) override
    {
        const Keyword keyword = keywordOf(word);
        const State before = m;
        m.words++;
        m.statementStart = m.afterEnd = m.beginHead = m.leadingBegin = m.label = false;
        m.lastSymbol = '\0';
        m.lastKeyword = keyword;
        if (before.words == 0) {
            firstWord(keyword);
            return;
        }
        if ((before.leadingBegin && keyword == Keyword::Not) ||
            (before.beginHead && (keyword == Keyword::Not || keyword == Keyword::Atomic))) {
            if (before.leadingBegin)
                open(false);
            m.beginHead = m.statementStart = true;
            return;
        }
        if (m.header == Header::Prefix && headerWord(keyword, before.lastSymbol))
            return;
        if (m.parenDepth > 0)
            return; // no block opens or closes inside parentheses
        if (before.afterEnd && namesBlock(keyword))
            return; // END IF and the like: closed already
        const bool compound = m.depth > 0 || m.header == Header::Program;
        switch (keyword) {
        case Keyword::Begin:
            if (compound) {
                open(false);
                m.beginHead = m.statementStart = true;
            }
            break;
        case Keyword::End:
            if (m.depth > 0) {
                --m.depth;
                m.afterEnd = true;
            }
            break;
        case Keyword::If:
        case Keyword::Loop:
        case Keyword::While:
        case Keyword::Repeat:
        case Keyword::For:
            if (compound && before.statementStart) {
                open(false);
                m.statementStart = keyword == Keyword::Loop || keyword == Keyword::Repeat;
            }
            break;
        case Keyword::Case:
            if (compound && before.statementStart)
                open(false);
            else if (m.depth > 0)
                open(true); // CASE ... END inside a statement
            break;
        case Keyword::Then:
        case Keyword::Else:
            m.statementStart = m.depth > 0 && !innermostIsExpression();
            break;
        case Keyword::Do:
            m.statementStart = compound && !before.statementStart;
            break;
        case Keyword::Row:
            m.statementStart =
                m.header == Header::Program && m.depth == 0 && before.lastKeyword == Keyword::Each;
            break;
        default:
            m.label = before.statementStart && m.depth > 0;
            break;
        }
    }

    void quoted() override
    {
        m.statementStart = m.afterEnd = m.beginHead = m.leadingBegin = m.label = false;
        m.lastSymbol = '\0';
        m.lastKeyword = Keyword::Other;
    }

    void symbol(char c, char next) override
    {
        const bool label = m.label && c == ':' && next != '=';
        m.statementStart = label || (c == ';' && m.depth > 0);
        m.afterEnd = m.beginHead = m.leadingBegin = m.label = false;
        m.lastSymbol = c;
        m.lastKeyword = Keyword::Other;
        if (c == '(')
            ++m.parenDepth;
        else if (c == ')' && m.parenDepth > 0)
            --m.parenDepth;
    }

    bool insideBody() const override { return m.depth > 0; }

private:
    enum class Header
    {
        None,
        Prefix,
        Program
    };

    void firstWord(Keyword keyword)
    {
        switch (keyword) {
        case Keyword::Create:
        case Keyword::Alter:
            m.header = Header::Prefix;
            break;
        case Keyword::Begin:
            m.leadingBegin = true; // a transaction, unless NOT ATOMIC follows
            break;
        case Keyword::If:
        case Keyword::Case:
        case Keyword::Loop:
        case Keyword::While:
        case Keyword::Repeat:
        case Keyword::For:
            open(false);
            m.statementStart = keyword == Keyword::Loop || keyword == Keyword::Repeat;
            break;
        default:
            break;
        }
    }

    // Reads a word of CREATE's head, before the kind of object; false when
    // the head is over (and the word is to be read as any other).
    bool headerWord(Keyword keyword, char lastSymbol)
    {
        switch (keyword) {
        case Keyword::Procedure:
        case Keyword::Function:
        case Keyword::Trigger:
        case Keyword::Event:
        case Keyword::Package:
            m.header = Header::Program;
            return true;
        case Keyword::Or:
        case Keyword::Replace:
        case Keyword::Definer:
        case Keyword::Aggregate:
        case Keyword::CurrentUser:
        case Keyword::CurrentRole:
            return true;
        default:
            // DEFINER = user@host: the names after '=' and '@'.
            if (lastSymbol == '=' || lastSymbol == '@')
                return true;
            m.header = Header::None;
            return false;
        }
    }

    void open(bool expression)
    {
        if (m.depth < 64) {
            const std::uint64_t bit = std::uint64_t(1) << m.depth;
            m.expressions = expression ? m.expressions | bit : m.expressions & ~bit;
        }
        ++m.depth;
    }

    bool innermostIsExpression() const
    {
        return m.depth > 0 && m.depth <= 64 && (m.expressions >> (m.depth - 1) & 1);
    }

    struct State
    {
        int words = 0;
        Header header = Header::None;
        int depth = 0;                 // open blocks
        std::uint64_t expressions = 0; // bit d: the block at depth d + 1 is a CASE expression
        int parenDepth = 0;
        bool statementStart = false; // the next word starts a statement inside a block
        bool afterEnd = false;       // the last word was an END that closed a block
        bool beginHead = false;      // after a BEGIN that opened, before NOT ATOMIC ends
        bool leadingBegin = false;   // the statement's first word was BEGIN
        bool label = false;          // the last word may be a label, if ':' follows
        char lastSymbol = '\0';
        Keyword lastKeyword = Keyword::Other;
    };
    State m;
};

} // namespace

std::vector<std::string_view> splitMariaStatements(std::string_view text)
{
    MariaBlocks blocks;
    SplitRules rules;
    rules.skipQuoted = &skipQuoted;
    rules.blocks = &blocks;
    rules.delimiterLines = true;
    return splitStatements(text, rules);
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
