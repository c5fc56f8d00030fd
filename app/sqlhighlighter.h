// Syntax colouring for the statement editor: keywords, strings, quoted
// names, numbers and comments.
//
// The colours are taken from the palette (link colours, the disabled text
// colour, mixes of the text colour) and brought to at least 4.5:1 against
// the editor's base, so they stay readable in a light and in a dark theme.
#pragma once

#include <QSyntaxHighlighter>
#include <QTextCharFormat>

class SqlHighlighter : public QSyntaxHighlighter
{
    Q_OBJECT

public:
    explicit SqlHighlighter(QTextDocument *document, const QPalette &palette);

    // Recolours for a changed palette (a theme switched while running).
    void setPalette(const QPalette &palette);

protected:
    void highlightBlock(const QString &text) override;

private:
    // The block state says what a line ends inside of, so the next one
    // continues it.
    enum State
    {
        Normal = -1,
        InComment = 1,   // /* ... */
        InString = 2,    // '...'
        InQuotedName = 3 // "..."
    };

    // Colours text[start..] up to the end of a construct that `state` opened;
    // returns where it ended (text.size() when the line ends inside it).
    int continueConstruct(const QString &text, int start, State state);

    QTextCharFormat m_keyword;
    QTextCharFormat m_string;
    QTextCharFormat m_quotedName;
    QTextCharFormat m_number;
    QTextCharFormat m_comment;
};
