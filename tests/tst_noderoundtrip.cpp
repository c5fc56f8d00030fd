// Exported files of the demo database, loaded by Node.js: every value the
// JavaScript engine reads back is compared with what SQLite holds.
#include "query/connection.h"
#include "query/querydataset.h"
#include "testsupport.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>

#include <sqlite3.h>

namespace {

// A cell as Node.js read it: its UTF-16 code units.
QList<int> codeUnits(const QJsonValue &cell)
{
    QList<int> units;
    for (const QJsonValue &unit : cell.toArray())
        units.append(unit.toInt());
    return units;
}

QList<int> codeUnitsOf(const QString &text)
{
    QList<int> units;
    for (QChar c : text)
        units.append(c.unicode());
    return units;
}

QList<int> codeUnitsOfBytes(const QByteArray &bytes)
{
    QList<int> units;
    for (char c : bytes)
        units.append(static_cast<unsigned char>(c));
    return units;
}

} // namespace

class TestNodeRoundTrip : public QObject
{
    Q_OBJECT

private slots:
    void demoTable_data();
    void demoTable();
    void spotValues_data();
    void spotValues();
};

void TestNodeRoundTrip::demoTable_data()
{
    QTest::addColumn<QString>("table");
    for (const char *table : {"customers", "products", "orders", "order_items"})
        QTest::newRow(table) << table;
}

// Text cells equal the database's text, binary cells' code units equal the
// bytes, integers their decimal digits, NULLs the empty string.
void TestNodeRoundTrip::demoTable()
{
    QFETCH(QString, table);
    QTemporaryDir dir;
    QString js = dir.filePath(table + ".js");
    QueryDataset dataset;
    dataset.setStatement("SELECT * FROM " + table.toStdString());
    dataset.open();
    testsupport::exportToFile(dataset, js);

    bool ok = false;
    QJsonObject loaded = QJsonDocument::fromJson(testsupport::loadJsWithNode(js, &ok)).object();
    QVERIFY2(ok, "node could not load the file");

    sqlite3 *db = nullptr;
    QCOMPARE(sqlite3_open_v2(demoDatabasePath().c_str(), &db, SQLITE_OPEN_READONLY, nullptr),
             SQLITE_OK);
    sqlite3_stmt *statement = nullptr;
    QCOMPARE(sqlite3_prepare_v2(db, qPrintable("SELECT * FROM " + table), -1, &statement, nullptr),
             SQLITE_OK);
    const int fields = sqlite3_column_count(statement);
    QCOMPARE(loaded["fields"].toInt(), fields);
    const QJsonArray cols = loaded["cols"].toArray();
    int row = 0, compared = 0;
    while (sqlite3_step(statement) == SQLITE_ROW) {
        for (int field = 0; field < fields; ++field) {
            QList<int> actual = codeUnits(cols[field].toArray()[row]);
            QList<int> expected;
            switch (sqlite3_column_type(statement, field)) {
            case SQLITE_NULL:
                break;
            case SQLITE_BLOB:
                expected = codeUnitsOfBytes(
                    QByteArray(static_cast<const char *>(sqlite3_column_blob(statement, field)),
                               sqlite3_column_bytes(statement, field)));
                break;
            case SQLITE_FLOAT:
                continue; // decimals, reals and money: see spotValues
            case SQLITE_INTEGER:
                if (QByteArray(sqlite3_column_decltype(statement, field)).contains("BOOL"))
                    expected =
                        codeUnitsOf(sqlite3_column_int64(statement, field) ? "True" : "False");
                else
                    expected = codeUnitsOf(QString::number(sqlite3_column_int64(statement, field)));
                break;
            case SQLITE_TEXT: {
                QByteArray declared(sqlite3_column_decltype(statement, field));
                if (declared.contains("DATE") || declared.contains("TIME"))
                    continue; // regional layout: see spotValues
                expected = codeUnitsOf(QString::fromUtf8(
                    reinterpret_cast<const char *>(sqlite3_column_text(statement, field)),
                    sqlite3_column_bytes(statement, field)));
            }
            }
            QVERIFY2(actual == expected,
                     qPrintable(QString("%1 row %2 field %3").arg(table).arg(row).arg(field)));
            ++compared;
        }
        ++row;
    }
    sqlite3_finalize(statement);
    sqlite3_close(db);
    QCOMPARE(loaded["recs"].toInt(), row);
    QVERIFY(compared > row);
}

void TestNodeRoundTrip::spotValues_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<QString>("expected"); // as JavaScript reads it

    QTest::newRow("decimal credit") << "SELECT credit FROM customers WHERE id = 4"
                                    << "99999999.99";
    QTest::newRow("negative decimal") << "SELECT credit FROM customers WHERE id = 5"
                                      << "-250.75";
    QTest::newRow("decimal whole") << "SELECT credit FROM customers WHERE id = 8"
                                   << "100";
    QTest::newRow("decimal price") << "SELECT price FROM products WHERE sku = 1005"
                                   << "1234567.891";
    QTest::newRow("real large") << "SELECT weight_kg FROM products WHERE sku = 1005"
                                << "2.5E20";
    QTest::newRow("real tiny") << "SELECT weight_kg FROM products WHERE sku = 1004"
                               << "1E-5";
    QTest::newRow("money") << "SELECT list_price FROM products WHERE sku = 1004"
                           << "0.000123";
    QTest::newRow("date") << "SELECT since FROM customers WHERE id = 8"
                          << "2/29/24";
    QTest::newRow("timestamp") << "SELECT placed_at FROM orders WHERE id = 1"
                               << "1/2/24 10:26:30 AM";
    QTest::newRow("timestamp at midnight") << "SELECT placed_at FROM orders WHERE id = 10"
                                           << "1/11/24";
    QTest::newRow("time") << "SELECT ship_time FROM orders WHERE id = 1"
                          << "6:17:00 AM";
    QTest::newRow("memo with CR LF") << "SELECT notes FROM customers WHERE id = 1"
                                     << "Pays on the 1st.\r\nAsk for Jeanne.";
}

void TestNodeRoundTrip::spotValues()
{
    QFETCH(QString, query);
    QFETCH(QString, expected);
    QTemporaryDir dir;
    QString js = dir.filePath("spot.js");
    QueryDataset dataset;
    dataset.setStatement(query.toStdString());
    dataset.open();
    testsupport::exportToFile(dataset, js);
    bool ok = false;
    QJsonObject loaded = QJsonDocument::fromJson(testsupport::loadJsWithNode(js, &ok)).object();
    QVERIFY(ok);
    QList<int> actual = codeUnits(loaded["cols"].toArray()[0].toArray()[0]);
    QCOMPARE(actual, codeUnitsOf(expected));
}

QTEST_GUILESS_MAIN(TestNodeRoundTrip)
#include "tst_noderoundtrip.moc"
