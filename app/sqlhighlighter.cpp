// A small SQL scanner for colouring: it knows the shapes of tokens, not the
// grammar, which is all colouring needs.
#include "app/sqlhighlighter.h"

#include "app/contrast.h"

#include <QPalette>
#include <QSet>

namespace {

const QSet<QString> &keywords()
{
    // Built once, on the first call, and held as a function-local static. Every entry is
    // lowercase, so callers must lowercase a word before looking it up.
    static const QSet<QString> words = [] {
        QSet<QString> set;
        for (const char *word :
             {"add",        "all",       "alter",  "and",       "as",      "asc",     "attach",
              "begin",      "between",   "by",     "case",      "cast",    "check",   "commit",
              "constraint", "create",    "cross",  "database",  "default", "delete",  "desc",
              "detach",     "distinct",  "drop",   "else",      "end",     "except",  "exists",
              "explain",    "false",     "fetch",  "for",       "foreign", "from",    "full",
              "group",      "having",    "if",     "ilike",     "in",      "index",   "inner",
              "insert",     "intersect", "into",   "is",        "join",    "key",     "left",
              "like",       "limit",     "not",    "null",      "offset",  "on",      "or",
              "order",      "outer",     "over",   "partition", "pragma",  "primary", "references",
              "replace",    "returning", "right",  "rollback",  "schema",  "select",  "set",
              "show",       "table",     "temp",   "temporary", "then",    "to",      "transaction",
              "true",       "union",     "unique", "update",    "using",   "vacuum",  "values",
              "view",       "when",      "where",  "window",    "with",    "without"})
            set.insert(QString::fromLatin1(word));
        return set;
    }();
    return words;
}

// A word may start with a letter or '_', but a digit or '$' may only follow. So "a$1" is one word,
// while a lone "$x" gives no word start at '$'.
bool isWordStart(QChar c)
{
    return c.isLetter() || c == u'_';
}

bool isWordPart(QChar c)
{
    return c.isLetterOrNumber() || c == u'_' || c == u'$';
}

} // namespace

SqlHighlighter::SqlHighlighter(QTextDocument *document, const QPalette &palette)
    : QSyntaxHighlighter(document)
{
    setPalette(palette);
}

void SqlHighlighter::setPalette(const QPalette &palette)
{
    const QColor text = palette.color(QPalette::Text);
    // A theme's link and disabled colours are meant for its window, not
    // always for the editor's base: each is darkened or lightened as far as
    // it takes to stay readable there.
    const QColor base = palette.color(QPalette::Base);
    // Every colour goes through withContrast against the editor's base, so a palette's raw link
    // colours never reach a format unadjusted.
    auto readable = [&base](const QColor &colour) { return withContrast(colour, base); };
    m_keyword.setForeground(readable(palette.color(QPalette::Link)));
    m_keyword.setFontWeight(QFont::Bold);
    // Strings and numbers both start from the visited-link colour but are mixed with the text
    // colour in different amounts, which keeps the two apart.
    m_string.setForeground(readable(mixedColour(palette.color(QPalette::LinkVisited), text, 0.25)));
    m_quotedName.setForeground(readable(mixedColour(palette.color(QPalette::Link), text, 0.5)));
    m_number.setForeground(readable(mixedColour(palette.color(QPalette::LinkVisited), text, 0.5)));
    m_comment.setForeground(readable(palette.color(QPalette::Disabled, QPalette::Text)));
    m_comment.setFontItalic(true);
    // The formats changed above take effect only when the blocks are highlighted again, so the
    // whole document is recoloured here.
    rehighlight();
}

int SqlHighlighter::continueConstruct(const QString &text, int start, State state)
{
    int end = -1;
    if (state == InComment) {
        const int close = text.indexOf(QLatin1String("*/"), start);
        end = close < 0 ? -1 : close + 2;
    } else {
        // A doubled quote stands for itself and does not close.
        const QChar quote = state == InString ? u'\'' : u'"';
        for (int i = start; i < text.size(); ++i) {
            if (text[i] != quote)
                continue;
            // In 'it''s', the first of the two quotes is skipped together with its partner, and
            // the scan goes on to the final quote, which closes the string.
            if (i + 1 < text.size() && text[i + 1] == quote) {
                ++i;
                continue;
            }
            end = i + 1;
            break;
        }
    }
    const QTextCharFormat &format = state == InComment  ? m_comment
                                    : state == InString ? m_string
                                                        : m_quotedName;
    // When the construct is unclosed, it is coloured to the end of the line and its state is kept,
    // so highlightBlock on the next line resumes it.
    const int stop = end < 0 ? int(text.size()) : end;
    setFormat(start, stop - start, format);
    setCurrentBlockState(end < 0 ? state : Normal);
    return stop;
}

void SqlHighlighter::highlightBlock(const QString &text)
{
    // Normal is the default; continueConstruct overrides it only when this line ends inside a
    // construct.
    setCurrentBlockState(Normal);
    int i = 0;
    // Normal is -1, the same value Qt gives a block whose state was never set, so only the three
    // construct states, all positive, are continued from the previous line.
    if (previousBlockState() > 0)
        i = continueConstruct(text, 0, State(previousBlockState()));
    while (i < text.size()) {
        const QChar c = text[i];
        // "--" comments out the rest of the line. Returning here means nothing after it is
        // scanned, so quotes inside the comment open nothing.
        if (c == u'-' && i + 1 < text.size() && text[i + 1] == u'-') {
            setFormat(i, int(text.size()) - i, m_comment);
            return;
        }
        if (c == u'/' && i + 1 < text.size() && text[i + 1] == u'*') {
            setFormat(i, 2, m_comment);
            i = continueConstruct(text, i + 2, InComment);
            continue;
        }
        // continueConstruct colours from the character after the quote, so the opening quote is
        // formatted separately, once the construct's end is known.
        if (c == u'\'' || c == u'"') {
            const int opened = i;
            i = continueConstruct(text, i + 1, c == u'\'' ? InString : InQuotedName);
            setFormat(opened, 1, c == u'\'' ? m_string : m_quotedName);
            continue;
        }
        // A digit counts as the start of a number only when it is not inside a word, so the "1" in
        // "t1" stays plain. The number then runs over letters, digits and dots, so "1.5e3" and
        // "0x1F" are coloured whole.
        if (c.isDigit() && (i == 0 || !isWordPart(text[i - 1]))) {
            int end = i;
            while (end < text.size() && (text[end].isLetterOrNumber() || text[end] == u'.'))
                ++end;
            setFormat(i, end - i, m_number);
            i = end;
            continue;
        }
        if (isWordStart(c)) {
            int end = i;
            while (end < text.size() && isWordPart(text[end]))
                ++end;
            // The word is lowercased for the lookup, so "SELECT", "Select" and "select" are all
            // keywords.
            if (keywords().contains(text.mid(i, end - i).toLower()))
                setFormat(i, end - i, m_keyword);
            i = end;
            continue;
        }
        // Any other character (spaces, operators, a stray '$') is passed over uncoloured.
        ++i;
    }
}
