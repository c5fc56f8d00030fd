// The JavaScript data file's layout, byte for byte, over a cursor fixture.
#include "export/celltext.h"
#include "export/jswriter.h"
#include "export/sink.h"
#include "query/cursor.h"

#include <QLocale>
#include <QtTest>

#include <optional>
#include <vector>

namespace {

// A result held in memory: text cells, nullopt for NULL. `extraRecords`
// records beyond those it reports make the count disagree with the rows.
class FixtureCursor : public Cursor
{
public:
    FixtureCursor(std::vector<std::string> names,
                  std::vector<std::vector<std::optional<std::string>>> rows)
        : m_names(std::move(names)), m_rows(std::move(rows))
    {
    }

    int fieldCount() const override { return static_cast<int>(m_names.size()); }
    const std::string &fieldName(int field) const override { return m_names[field]; }
    FieldKind fieldKind(int) const override { return FieldKind::Text; }
    std::int64_t recordCount() override { return static_cast<std::int64_t>(m_rows.size()); }
    void first() override
    {
        m_row = 0;
        ++firstCalls;
    }
    void next() override { ++m_row; }
    bool eof() const override { return m_row >= m_rows.size(); }
    Cell cell(int field) const override
    {
        Cell cell;
        const auto &value = m_rows[m_row][field];
        cell.isNull = !value;
        cell.kind = FieldKind::Text;
        if (value)
            cell.bytes = *value;
        return cell;
    }
    std::unique_ptr<Cursor> clone() override
    {
        return std::make_unique<FixtureCursor>(m_names, m_rows);
    }

    int firstCalls = 0;

private:
    std::vector<std::string> m_names;
    std::vector<std::vector<std::optional<std::string>>> m_rows;
    std::size_t m_row = 0;
};

const char kHeaderStart[] =
    "/* Created by Zarno - JavaScript generator\r\n"
    "   by the Zarno developers, for data that travels without a database\r\n";

} // namespace

class TestJsWriter : public QObject
{
    Q_OBJECT

private slots:
    void layout_data();
    void layout();
    void progressReports();
    void progressWithoutDivisionByZero();
    void options_data();
    void options();
    void refusedPrefixWritesNothing_data();
    void refusedPrefixWritesNothing();
};

void TestJsWriter::layout_data()
{
    QTest::addColumn<int>("fields");
    QTest::addColumn<QList<QStringList>>("rows"); // "\x01" stands for NULL
    QTest::addColumn<QByteArray>("body");         // everything after line 2

    QTest::newRow("2 fields, 0 records")
        << 2 << QList<QStringList>{}
        << QByteArray("   Database information: Fields:  2\r\n"
                      "                               Records: 0 */\r\n"
                      "\r\n"
                      "var fields =2;\r\n"
                      "var recs =0;\r\n"
                      "var record0 = new Array(recs); \r\n"
                      "var record1 = new Array(recs); \r\n"
                      "/* */ \r\n");
    QTest::newRow("1 field, 3 records")
        << 1 << QList<QStringList>{{"a"}, {"b"}, {"c"}}
        << QByteArray("   Database information: Fields:  1\r\n"
                      "                               Records: 3 */\r\n"
                      "\r\n"
                      "var fields =1;\r\n"
                      "var recs =3;\r\n"
                      "var record0 = new Array(recs); \r\n"
                      "/* */ \r\n"
                      "record0[0] = \"a\"; \r\n"
                      "record0[1] = \"b\"; \r\n"
                      "record0[2] = \"c\"; \r\n");
    QTest::newRow("null and escaped text")
        << 3 << QList<QStringList>{{"\x01", "say \"hi\"", "x\ny"}}
        << QByteArray(
               "   Database information: Fields:  3\r\n"
               "                               Records: 1 */\r\n"
               "\r\n"
               "var fields =3;\r\n"
               "var recs =1;\r\n"
               "var record0 = new Array(recs); \r\n"
               "var record1 = new Array(recs); \r\n"
               "var record2 = new Array(recs); \r\n"
               "/* */ \r\n"
               "record0[0] = \"\"; record1[0] = \"say \\\"hi\\\"\"; record2[0] = \"x\\ny\"; \r\n");
}

void TestJsWriter::layout()
{
    QFETCH(int, fields);
    QFETCH(QList<QStringList>, rows);
    QFETCH(QByteArray, body);

    std::vector<std::string> names;
    for (int i = 0; i < fields; ++i)
        names.push_back(std::string("f").append(std::to_string(i)));
    std::vector<std::vector<std::optional<std::string>>> data;
    for (const QStringList &row : rows) {
        auto &cells = data.emplace_back();
        for (const QString &text : row)
            cells.push_back(text == "\x01" ? std::nullopt : std::optional(text.toStdString()));
    }
    FixtureCursor cursor(names, data);
    cursor.next(); // the writer must start from the first record itself

    StringSink sink;
    OutputBuffer out(sink, 16);
    writeJavaScript(out, cursor, fields, static_cast<std::int64_t>(rows.size()),
                    CellFormat(QLocale::c()), {}, {});
    out.flush();
    QCOMPARE(QByteArray::fromStdString(sink.text()), QByteArray(kHeaderStart) + body);
    QCOMPARE(cursor.firstCalls, 1);
}

void TestJsWriter::progressReports()
{
    FixtureCursor cursor({"f"}, {{"a"}, {"b"}, {"c"}});
    StringSink sink;
    OutputBuffer out(sink);
    QList<int> reports;
    writeJavaScript(out, cursor, 1, 3, CellFormat(QLocale::c()), {},
                    [&](int percent) { reports.append(percent); });
    QCOMPARE(reports, (QList<int>{33, 66, 100}));
}

void TestJsWriter::progressWithoutDivisionByZero()
{
    // The count said 0 but the cursor found records: no crash, progress 0,
    // and every record still written.
    FixtureCursor cursor({"f"}, {{"a"}, {"b"}});
    StringSink sink;
    OutputBuffer out(sink);
    QList<int> reports;
    writeJavaScript(out, cursor, 1, 0, CellFormat(QLocale::c()), {},
                    [&](int percent) { reports.append(percent); });
    out.flush();
    QCOMPARE(reports, (QList<int>{0, 0}));
    QVERIFY(sink.text().ends_with("record0[1] = \"b\"; \r\n"));
    QCOMPARE(progressPercent(5, 4), 125);
}

void TestJsWriter::options_data()
{
    QTest::addColumn<bool>("fieldNames");
    QTest::addColumn<QString>("prefix");
    QTest::addColumn<QByteArray>("body"); // everything after line 4

    const QByteArray records = "/* */ \r\n"
                               "record0[0] = \"1\"; record1[0] = \"a\"; \r\n"
                               "record0[1] = \"2\"; record1[1] = \"\"; \r\n";
    QTest::newRow("none: the plain file") << false << QString()
                                             << QByteArray("\r\n"
                                                           "var fields =2;\r\n"
                                                           "var recs =2;\r\n"
                                                           "var record0 = new Array(recs); \r\n"
                                                           "var record1 = new Array(recs); \r\n") +
                                                    records;
    QTest::newRow("field names")
        << true << QString()
        << QByteArray("\r\n"
                      "var fields =2;\r\n"
                      "var recs =2;\r\n"
                      "var names =[\"id\", \"say \\\"hi\\\"\\n\\u2028 \xc3\xa9\"];\r\n"
                      "var record0 = new Array(recs); \r\n"
                      "var record1 = new Array(recs); \r\n") +
               records;
    QTest::newRow("prefix") << false << QString("cust_")
                            << QByteArray("\r\n"
                                          "var cust_fields =2;\r\n"
                                          "var cust_recs =2;\r\n"
                                          "var cust_record0 = new Array(cust_recs); \r\n"
                                          "var cust_record1 = new Array(cust_recs); \r\n"
                                          "/* */ \r\n"
                                          "cust_record0[0] = \"1\"; cust_record1[0] = \"a\"; \r\n"
                                          "cust_record0[1] = \"2\"; cust_record1[1] = \"\"; \r\n");
    QTest::newRow("prefix and field names")
        << true << QString("$p1")
        << QByteArray("\r\n"
                      "var $p1fields =2;\r\n"
                      "var $p1recs =2;\r\n"
                      "var $p1names =[\"id\", \"say \\\"hi\\\"\\n\\u2028 \xc3\xa9\"];\r\n"
                      "var $p1record0 = new Array($p1recs); \r\n"
                      "var $p1record1 = new Array($p1recs); \r\n"
                      "/* */ \r\n"
                      "$p1record0[0] = \"1\"; $p1record1[0] = \"a\"; \r\n"
                      "$p1record0[1] = \"2\"; $p1record1[1] = \"\"; \r\n");
}

// Each option changes only what it names; the header's comment stays.
void TestJsWriter::options()
{
    QFETCH(bool, fieldNames);
    QFETCH(QString, prefix);
    QFETCH(QByteArray, body);
    FixtureCursor cursor({"id", "say \"hi\"\n\xe2\x80\xa8 \xc3\xa9"}, {{"1", "a"}, {"2", ""}});
    StringSink sink;
    OutputBuffer out(sink, 16);
    ExportStyle style;
    style.fieldNames = fieldNames;
    style.prefix = prefix.toStdString();
    QVERIFY(writeJavaScript(out, cursor, 2, 2, CellFormat(QLocale::c()), style, {}));
    out.flush();
    QCOMPARE(QByteArray::fromStdString(sink.text()),
             QByteArray(kHeaderStart) +
                 "   Database information: Fields:  2\r\n"
                 "                               Records: 2 */\r\n" +
                 body);
}

void TestJsWriter::refusedPrefixWritesNothing_data()
{
    QTest::addColumn<QString>("prefix");
    QTest::addColumn<QString>("message");
    QTest::newRow("digit first") << "1st"
                                 << "The prefix \"1st\" must start with a letter, '_' or '$' to "
                                    "begin a JavaScript variable name";
    QTest::newRow("blank inside") << "my data"
                                  << "The prefix \"my data\" may hold only letters, digits, '_' "
                                     "and '$'";
    QTest::newRow("dash") << "a-b"
                          << "The prefix \"a-b\" may hold only letters, digits, '_' and '$'";
}

void TestJsWriter::refusedPrefixWritesNothing()
{
    QFETCH(QString, prefix);
    QFETCH(QString, message);
    FixtureCursor cursor({"f"}, {{"a"}});
    StringSink sink;
    OutputBuffer out(sink, 16);
    ExportStyle style;
    style.prefix = prefix.toStdString();
    try {
        writeJavaScript(out, cursor, 1, 1, CellFormat(QLocale::c()), style, {});
        QFAIL("the prefix was taken");
    } catch (const std::invalid_argument &e) {
        QCOMPARE(QString::fromUtf8(e.what()), message);
    }
    out.flush();
    QVERIFY(sink.text().empty());
    QCOMPARE(cursor.firstCalls, 0);
}

QTEST_GUILESS_MAIN(TestJsWriter)
#include "tst_jswriter.moc"
