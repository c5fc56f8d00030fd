// Colouring the statement editor: which spans get which colour, across lines,
// and that the colours come from the palette.
#include "app/sqlhighlighter.h"

#include <QPalette>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

namespace {

// Each coloured span of the document as "block:start+length=colour".
QStringList spans(QTextDocument &document)
{
    QStringList result;
    // QSyntaxHighlighter stores its colours as each block layout's extra formats, so listing them
    // gives every coloured span; QColor::name() yields lowercase #rrggbb.
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
        for (const QTextLayout::FormatRange &range : block.layout()->formats())
            result << QStringLiteral("%1:%2+%3=%4")
                          .arg(block.blockNumber())
                          .arg(range.start)
                          .arg(range.length)
                          .arg(range.format.foreground().color().name());
    return result;
}

QPalette palette(const QColor &base, const QColor &text, const QColor &link, const QColor &visited,
                 const QColor &disabled)
{
    QPalette p;
    p.setColor(QPalette::Base, base);
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::Link, link);
    p.setColor(QPalette::LinkVisited, visited);
    p.setColor(QPalette::Disabled, QPalette::Text, disabled);
    return p;
}

} // namespace

class TestSqlHighlighter : public QObject
{
    Q_OBJECT

private slots:
    void colours_data();
    void colours();
};

void TestSqlHighlighter::colours_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("dark");
    QTest::addColumn<QStringList>("expected");
    // Light: base #ffffff, link #0000ff, visited #800080, text #000000,
    // disabled #808080 (too faint on white for comments: darkened).
    // Dark: base #202020, link #80c0ff, visited #ff80ff, text #ffffff,
    // disabled #909090.
    QTest::newRow("keyword, number, string, quoted name, comment")
        << "select 42, 'it''s', \"Na me\" -- done" << false
        << QStringList{"0:0+6=#0000ff", "0:7+2=#400040", "0:11+7=#600060", "0:20+7=#000080",
                       "0:28+7=#767676"};
    // Keywords match whole words only, so these stay plain, and x1 is not taken as a number.
    QTest::newRow("words that only contain a keyword stay plain")
        << "SELECTED fromage x1 from_" << false << QStringList{};
    // The block comment and the string each cross a line end, so the state carries over: block 1
    // starts inside the comment and block 2 inside the string.
    QTest::newRow("block comment and string over several lines")
        << "/* one\ntwo */ FROM 'a\nb'" << false
        << QStringList{"0:0+6=#767676", "1:0+6=#767676", "1:7+4=#0000ff", "1:12+2=#600060",
                       "2:0+2=#600060"};
    // In the light row, numbers (#400040) and strings (#600060) come out as darker shades of the
    // visited colour, and quoted names (#000080) as a darker link colour. On the dark base, the
    // number colour #ffc0ff is lighter than visited, and comments keep #909090 unchanged.
    QTest::newRow("dark palette") << "SELECT 1 -- c" << true
                                  << QStringList{"0:0+6=#80c0ff", "0:7+1=#ffc0ff", "0:9+4=#909090"};
}

void TestSqlHighlighter::colours()
{
    QFETCH(QString, text);
    QFETCH(bool, dark);
    QFETCH(QStringList, expected);
    QTextDocument document;
    document.setPlainText(text);
    const QPalette p =
        dark ? palette(QColor("#202020"), Qt::white, QColor("#80c0ff"), QColor("#ff80ff"),
                       QColor("#909090"))
             : palette(Qt::white, Qt::black, Qt::blue, QColor("#800080"), QColor("#808080"));
    // The spans are read straight after construction, so attaching the highlighter must colour the
    // whole document without any edit.
    SqlHighlighter highlighter(&document, p);
    const QStringList found = spans(document);
    QVERIFY2(found == expected, qPrintable(found.join("  ")));
}

QTEST_MAIN(TestSqlHighlighter)
#include "tst_sqlhighlighter.moc"
