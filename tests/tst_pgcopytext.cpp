// Rows of PostgreSQL's COPY text format split into their fields.
#include "query/postgres/pgcopytext.h"

#include <QtTest>

namespace {

// Fields joined with '|' for comparing, NULL shown as <null>.
QByteArray joined(const std::vector<std::string_view> &values)
{
    QByteArray out;
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (i)
            out += '|';
        if (!values[i].data())
            out += "<null>";
        else
            out += QByteArray(values[i].data(), qsizetype(values[i].size()));
    }
    return out;
}

} // namespace

class TestPgCopyText : public QObject
{
    Q_OBJECT

private slots:
    void split_data();
    void split();
};

void TestPgCopyText::split_data()
{
    QTest::addColumn<QByteArray>("row");
    QTest::addColumn<int>("fields");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QByteArray>("expected");
    QTest::newRow("plain fields") << QByteArray("1\tab\t2.5\n") << 3 << true
                                  << QByteArray("1|ab|2.5");
    QTest::newRow("no newline at the end") << QByteArray("1\tab") << 2 << true
                                           << QByteArray("1|ab");
    QTest::newRow("NULL and empty text differ") << QByteArray("\\N\t\t\\N\n") << 3 << true
                                                << QByteArray("<null>||<null>");
    QTest::newRow("escaped tab, newline, CR, backslash")
        << QByteArray("a\\tb\\nc\\rd\\\\e\n") << 1 << true << QByteArray("a\tb\nc\rd\\e");
    QTest::newRow("backslash N inside text is not NULL")
        << QByteArray("x\\\\N\t\\\\N\n") << 2 << true << QByteArray("x\\N|\\N");
    QTest::newRow("control characters")
        << QByteArray("\\b\\f\\v\n") << 1 << true << QByteArray("\b\f\v");
    QTest::newRow("octal and hex escapes")
        << QByteArray("\\101\\x42\\7z\\xZ\n") << 1 << true << QByteArray("AB\az" "xZ");
    QTest::newRow("unknown escape stands for itself")
        << QByteArray("\\q\\.\n") << 1 << true << QByteArray("q.");
    QTest::newRow("bytea hex keeps its backslash")
        << QByteArray("\\\\x00ff\n") << 1 << true << QByteArray("\\x00ff");
    QTest::newRow("UTF-8 untouched") << QByteArray("Zo\xc3\xab \xe2\x9c\x93\n") << 1 << true
                                     << QByteArray("Zo\xc3\xab \xe2\x9c\x93");
    QTest::newRow("too few fields") << QByteArray("1\t2\n") << 3 << false << QByteArray("1|2");
    QTest::newRow("too many fields") << QByteArray("1\t2\t3\n") << 2 << false
                                     << QByteArray("1|2|3");
    QTest::newRow("row of no columns") << QByteArray("\n") << 0 << true << QByteArray();
}

void TestPgCopyText::split()
{
    QFETCH(QByteArray, row);
    QFETCH(int, fields);
    QFETCH(bool, ok);
    QFETCH(QByteArray, expected);
    std::vector<std::string_view> values;
    QCOMPARE(splitPgCopyRow(row.data(), std::size_t(row.size()), fields, values), ok);
    if (fields > 0)
        QCOMPARE(joined(values), expected);
}

QTEST_APPLESS_MAIN(TestPgCopyText)
#include "tst_pgcopytext.moc"
