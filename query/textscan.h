// Small readers and writers of engine text shared by the server engines:
// blanks, fixed runs of digits, and a statement's short name for messages.
#pragma once

#include "base/cell.h"

#include <charconv>
#include <string>
#include <string_view>
#include <vector>

// The blanks SQL texts use between words.
bool isSqlBlank(char c);

// `text` without leading and trailing blanks.
std::string_view trimmedText(std::string_view text);

// Reads exactly `digits` decimal digits from the front of `text` into `out`
// and moves past them; false (text as it was or partly read) otherwise.
bool readDigits(std::string_view &text, std::size_t digits, int &out);

// Moves past `c` at the front of `text`; false when another character stands there.
bool skipChar(std::string_view &text, char c);

// The value of one hexadecimal digit, or -1 when `c` is none.
int hexDigitValue(char c);

// Reads the whole of `text` as one number (std::from_chars' syntax); false
// when anything is left over or it does not fit.
template <typename Number> bool readWholeNumber(std::string_view text, Number &out)
{
    const char *end = text.data() + text.size();
    const auto result = std::from_chars(text.data(), end, out);
    return result.ec == std::errc() && result.ptr == end;
}

// Appends `value` with leading zeros to at least `width` digits ("0044").
void appendZeroPadded(std::string &out, unsigned long long value, int width);

// Appends "YYYY-MM-DD", and " HH:MM:SS" when `withTime`: the ISO text the
// servers give for a value that no date cell holds. `year` stands as given.
void appendIsoDateTime(std::string &out, const DateTimeParts &when, bool withTime);

// The first line of a statement, shortened, for naming it in a message.
std::string statementSummary(std::string_view statement);

// The first `count` words of a statement, in upper case and one blank apart,
// past blanks and comments ("--" and "#" to the end of the line, "/* */");
// fewer when the statement has fewer. A word is a run of letters and '_'.
std::string leadingWords(std::string_view statement, int count);

// A message fit for one line: its first line, and the lines after it (an
// engine's detail, a quoted text with line breaks) joined onto it with single
// blanks while the whole stays short; otherwise the first line alone.
std::string messageOnOneLine(std::string_view message);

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
