// Statement texts as the engines' clients read them: blanks, leading words,
// a statement's short name for messages, and splitting a text into its
// statements.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// The blanks SQL texts use between words.
bool isSqlBlank(char c);

// `text` without leading and trailing blanks.
std::string_view trimmedText(std::string_view text);

// The first line of a statement, shortened, for naming it in a message.
std::string statementSummary(std::string_view statement);

// The first `count` words of a statement, in upper case and one blank apart,
// past blanks and comments ("--" and "#" to the end of the line, "/* */");
// fewer when the statement has fewer. A word is a run of letters and '_'.
std::string leadingWords(std::string_view statement, int count);

// Where the quoted string, quoted name or comment that starts at `pos` ends,
// or `pos` itself when none starts there; sets `comment` for a comment.
using SkipQuotedFn = std::size_t (*)(std::string_view text, std::size_t pos, bool &comment);

// What a splitter tells an engine of a statement outside its quoted strings,
// quoted names and comments, so that the engine can tell the semicolons in a
// body (BEGIN ... END) from those that end the statement. Called once per
// word or character; an implementation keeps fixed-size state and allocates
// nothing.
class StatementBlocks
{
public:
    virtual ~StatementBlocks() = default;
    // A new statement begins.
    virtual void reset() = 0;
    // A word: a run of letters, digits, '_', '$' and bytes of 0x80 and above
    // that does not start with '$'.
    virtual void word(std::string_view word) = 0;
    // A quoted string or quoted name (not a comment).
    virtual void quoted() = 0;
    // Any other character but a blank, a semicolon inside a body included;
    // `next` is the character after it, or '\0' at the end.
    virtual void symbol(char c, char next) = 0;
    // Whether a semicolon here is inside the statement, and so ends nothing.
    virtual bool insideBody() const = 0;
};

// How an engine's statement text is split.
struct SplitRules
{
    SkipQuotedFn skipQuoted = nullptr;
    // Told of the words and characters while the delimiter is ';'; none: every
    // semicolon outside quotes and comments ends a statement.
    StatementBlocks *blocks = nullptr;
    // The mariadb client's DELIMITER lines: at the start of a line where no
    // statement has begun, "DELIMITER xx" makes xx (its first word, or what
    // stands between quotes) end statements instead of ';', in any case of
    // letters, until the next such line. The line itself is no statement.
    bool delimiterLines = false;
};

// Splits `text` at the delimiters that end statements, skipping what
// `rules.skipQuoted` says is quoted or a comment. Each statement comes back
// trimmed, as a view into `text`, without its delimiter; pieces of only
// blanks and comments are dropped.
std::vector<std::string_view> splitStatements(std::string_view text, const SplitRules &rules);

// Whether `word` is `keyword` in any case of ASCII letters (`keyword` in lower case).
bool isKeyword(std::string_view word, std::string_view keyword);
