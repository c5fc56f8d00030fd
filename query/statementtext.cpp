/*
 * Splits a statement text into its statements and reads the small pieces of it that messages need.
 * splitStatements walks the text once, letting the engine's skipQuoted step over quoted strings,
 * quoted names and comments, so that only a delimiter outside them can end a statement. When
 * rules.blocks is given and the delimiter is ';', each word, quoted part and other character goes
 * to it, and a ';' inside a body ends nothing. With rules.delimiterLines, a DELIMITER line before
 * a statement has begun changes the delimiter for the statements after it.
 */
#include "query/statementtext.h"

#include "base/asciitext.h"

#include <algorithm>
#include <cctype>

bool isSqlBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

std::string_view trimmedText(std::string_view text)
{
    while (!text.empty() && isSqlBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isSqlBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

std::string statementSummary(std::string_view statement)
{
    constexpr std::size_t kLimit = 60;
    // Only the first line counts; it is trimmed before it is measured.
    const std::string_view line = trimmedText(statement.substr(0, statement.find('\n')));
    std::string summary(line.substr(0, kLimit));
    // "..." marks text left out, either past 60 characters or past the first line: "SELECT 1\nFROM
    // t" gives "SELECT 1...".
    if (line.size() > kLimit || line.size() < statement.size())
        summary += "...";
    return summary;
}

namespace {

bool isWordChar(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '$' || static_cast<unsigned char>(c) >= 0x80;
}

// Whether `text` starts with `prefix`, ASCII letters in any case.
bool startsWithNoCase(std::string_view text, std::string_view prefix)
{
    if (text.size() < prefix.size())
        return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (lowerAscii(text[i]) != lowerAscii(prefix[i]))
            return false;
    return true;
}

// A "DELIMITER xx" line of the mariadb client starting at `pos`: sets
// `delimiter` to xx and returns where the next line starts; `pos` when no such
// line starts there. Only blanks may stand before it on its line.
std::size_t delimiterLine(std::string_view text, std::size_t pos, std::string_view &delimiter)
{
    constexpr std::string_view kCommand = "delimiter";
    if (lowerAscii(text[pos]) != 'd')
        return pos;
    // Scans back to the start of the line; anything but a blank before `pos` means the command
    // does not begin its line.
    for (std::size_t before = pos; before > 0 && text[before - 1] != '\n'; --before)
        if (!isSqlBlank(text[before - 1]))
            return pos;
    std::size_t i = pos + kCommand.size();
    // The word must be followed by a space or a tab, so "delimiters" and a "delimiter" that ends
    // the text are not the command.
    if (!startsWithNoCase(text.substr(pos), kCommand) || i >= text.size() ||
        (text[i] != ' ' && text[i] != '\t'))
        return pos;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
        ++i;
    const std::size_t lineEnd = std::min(text.find('\n', i), text.size());
    std::size_t argStart = i, argEnd = i;
    const char quote = i < lineEnd ? text[i] : '\0';
    // A quoted argument runs to its closing quote, or to the line's end when it is unclosed:
    // "DELIMITER '$$'" gives $$.
    if (quote == '\'' || quote == '"' || quote == '`') {
        argStart = i + 1;
        argEnd = std::min(text.find(quote, argStart), lineEnd);
    } else {
        // An unquoted argument is its first run of non-blanks; the rest of the line is ignored.
        while (argEnd < lineEnd && !isSqlBlank(text[argEnd]))
            ++argEnd;
    }
    if (argEnd == argStart)
        return pos; // no delimiter given: not the command, the server says why
    delimiter = text.substr(argStart, argEnd - argStart);
    // Returns where the next line starts, so the command line itself joins no statement.
    return lineEnd < text.size() ? lineEnd + 1 : text.size();
}

} // namespace

bool isKeyword(std::string_view word, std::string_view keyword)
{
    return word.size() == keyword.size() && startsWithNoCase(word, keyword);
}

std::vector<std::string_view> splitStatements(std::string_view text, const SplitRules &rules)
{
    std::vector<std::string_view> statements;
    StatementBlocks *const blocks = rules.blocks;
    std::string_view delimiter = ";";
    std::size_t start = 0;
    bool meaningful = false; // anything besides blanks and comments so far
    if (blocks)
        blocks->reset();
    std::size_t i = 0;
    // Runs one step past the end, so that a last statement without a delimiter is still kept; the
    // `+ 1` below then ends the loop.
    while (i <= text.size()) {
        // Only the default delimiter has bodies: who chooses another marks
        // the ends of statements himself, as in the mariadb client.
        const bool tracking = blocks && delimiter == ";";
        // The first character is compared before the case-blind match as a cheap filter. A
        // delimiter set by a DELIMITER line is never empty, so front() is valid.
        const bool ends = i == text.size() || (text[i] == delimiter.front() &&
                                               startsWithNoCase(text.substr(i), delimiter) &&
                                               !(tracking && blocks->insideBody()));
        if (ends) {
            // A piece of only blanks and comments, as between ";;", is dropped.
            if (meaningful)
                statements.push_back(trimmedText(text.substr(start, i - start)));
            i += i == text.size() ? 1 : delimiter.size();
            start = i;
            meaningful = false;
            if (blocks)
                blocks->reset();
            continue;
        }
        // Looked for only before the statement has begun; setting `start` past the line leaves it
        // out of the next statement.
        if (!meaningful && rules.delimiterLines) {
            const std::size_t after = delimiterLine(text, i, delimiter);
            if (after != i) {
                start = i = after;
                continue;
            }
        }
        bool comment = false;
        const std::size_t after = rules.skipQuoted(text, i, comment);
        if (after != i) {
            // A comment does not make a statement begin and is not passed to the blocks; a quoted
            // string or name does both.
            if (!comment) {
                meaningful = true;
                if (tracking)
                    blocks->quoted();
            }
            i = after;
            continue;
        }
        const char c = text[i];
        if (isSqlBlank(c)) {
            ++i;
            continue;
        }
        meaningful = true;
        if (!tracking) {
            ++i;
        } else if (isWordChar(c) && c != '$') {
            std::size_t end = i + 1;
            while (end < text.size() && isWordChar(text[end]))
                ++end;
            blocks->word(text.substr(i, end - i));
            i = end;
        } else {
            blocks->symbol(c, i + 1 < text.size() ? text[i + 1] : '\0');
            ++i;
        }
    }
    return statements;
}

std::string leadingWords(std::string_view statement, int count)
{
    std::string words;
    std::size_t i = 0;
    // Stops after `count` words, at the end, or at the first character that is neither a blank, a
    // comment nor a letter: "  -- x\ninsert into t(" with count 3 gives "INSERT INTO T".
    while (i < statement.size() && count > 0) {
        const char c = statement[i];
        const std::string_view two = statement.substr(i, 2);
        if (isSqlBlank(c)) {
            ++i;
        } else if (two == "--" || c == '#') {
            i = std::min(statement.find('\n', i), statement.size());
        } else if (two == "/*") {
            const std::size_t end = statement.find("*/", i + 2);
            i = end == std::string_view::npos ? statement.size() : end + 2;
        } else {
            const std::size_t start = i;
            while (i < statement.size() &&
                   (std::isalpha(static_cast<unsigned char>(statement[i])) || statement[i] == '_'))
                ++i;
            // A digit, a quote or any other symbol ends the reading; the words found so far are
            // returned.
            if (i == start)
                break;
            if (!words.empty())
                words += ' ';
            for (char letter : statement.substr(start, i - start))
                words += char(std::toupper(static_cast<unsigned char>(letter)));
            --count;
        }
    }
    return words;
}
