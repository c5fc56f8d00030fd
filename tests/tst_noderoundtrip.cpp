// Exported files of the demo database, loaded by Node.js: every value the
// JavaScript engine reads back is compared with what SQLite holds, in the
// plain file and with the .js file's options (field names, prefixes that
// let several files share one page, ISO values).
#include "export/exportformat.h"
#include "query/connection.h"
#include "testdataset.h"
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

QString textOf(const QJsonValue &cell)
{
    QString text;
    for (const QJsonValue &unit : cell.toArray())
        text += QChar(char16_t(unit.toInt()));
    return text;
}

// Every cell of `loaded` (as loadJsWithNode gives it) against what SQLite
// holds in `table`, and the field names when the file declares them. With
// `iso`, dates, times, timestamps and floating-point numbers are compared too:
// ISO 8601 as SQLite stores them ('T' between date and time) and numbers that
// read back with '.' as the stored double to 15 digits.
void compareWithDatabase(const QString &table, const QJsonObject &loaded, bool iso)
{
    // A failing QCOMPARE or QVERIFY here returns only from this helper, not from the calling test,
    // so a caller that goes on afterwards must check QTest::currentTestFailed itself, as
    // prefixedFilesShareOnePage does.
    sqlite3 *db = nullptr;
    QCOMPARE(sqlite3_open_v2(demoDatabasePath().c_str(), &db, SQLITE_OPEN_READONLY, nullptr),
             SQLITE_OK);
    sqlite3_stmt *statement = nullptr;
    // SELECT * gives the columns in the same order as the exports, which are made from the same
    // SELECT * FROM table statement, so field index N here matches cols[N] in the loaded file.
    QCOMPARE(sqlite3_prepare_v2(db, qPrintable("SELECT * FROM " + table), -1, &statement, nullptr),
             SQLITE_OK);
    const int fields = sqlite3_column_count(statement);
    QCOMPARE(loaded["fields"].toInt(), fields);
    // Names are compared only when the loaded object holds some; a file exported without field
    // names gives null here, which prefixedFilesShareOnePage checks for the plain file.
    if (!loaded["names"].isNull() && !loaded["names"].isUndefined()) {
        QStringList names;
        for (int field = 0; field < fields; ++field)
            names << QString::fromUtf8(sqlite3_column_name(statement, field));
        QCOMPARE(loaded["names"].toVariant().toStringList(), names);
    }
    // The loaded values are held column by column: cols[field] is one column's array, and
    // cols[field][row] is one cell.
    const QJsonArray cols = loaded["cols"].toArray();
    int row = 0, compared = 0;
    // `row` counts SQLite's rows and indexes every column array; a row the file lacks reads as an
    // undefined cell, which codeUnits turns into an empty list.
    while (sqlite3_step(statement) == SQLITE_ROW) {
        for (int field = 0; field < fields; ++field) {
            QList<int> actual = codeUnits(cols[field].toArray()[row]);
            QList<int> expected;
            // The case is chosen by each cell's stored type, not by the column's declared type, so
            // one column can take different branches from row to row.
            switch (sqlite3_column_type(statement, field)) {
            // NULL expects an empty list, so it matches only a cell that Node.js read as an empty
            // string.
            case SQLITE_NULL:
                break;
            case SQLITE_BLOB:
                expected = codeUnitsOfBytes(
                    QByteArray(static_cast<const char *>(sqlite3_column_blob(statement, field)),
                               sqlite3_column_bytes(statement, field)));
                break;
            // Floating-point numbers are compared by value, not by text. The stored double is
            // written to 15 significant digits and read back, so a stored 0.30000000000000004 is
            // expected as 0.3, and the file's "2.5E20" must parse to the same double as 2.5e+20.
            case SQLITE_FLOAT: {
                if (!iso)
                    continue; // decimals, reals and money: see spotValues
                const QString text = textOf(cols[field].toArray()[row]);
                bool ok = false;
                const double read = text.toDouble(&ok); // '.' only, as JavaScript reads
                QVERIFY2(ok && read ==
                                   QString::number(sqlite3_column_double(statement, field), 'g', 15)
                                       .toDouble(),
                         qPrintable(QString("%1 row %2 field %3: %4")
                                        .arg(table)
                                        .arg(row)
                                        .arg(field)
                                        .arg(text)));
                // The `continue` below also skips the shared comparison after the switch. Cells
                // skipped without `iso` never raise `compared`.
                ++compared;
                continue;
            }
            case SQLITE_INTEGER:
                // sqlite3_column_decltype gives null for an expression column; QByteArray of null
                // is empty, so such integers fall through to decimal digits.
                if (QByteArray(sqlite3_column_decltype(statement, field)).contains("BOOL"))
                    expected =
                        codeUnitsOf(sqlite3_column_int64(statement, field) ? "True" : "False");
                else
                    expected = codeUnitsOf(QString::number(sqlite3_column_int64(statement, field)));
                break;
            case SQLITE_TEXT: {
                // "DATE" or "TIME" anywhere in the declared type selects the temporal branch, so
                // DATETIME and TIMESTAMP columns are caught as well as DATE and TIME.
                QByteArray declared(sqlite3_column_decltype(statement, field));
                QString stored = QString::fromUtf8(
                    reinterpret_cast<const char *>(sqlite3_column_text(statement, field)),
                    sqlite3_column_bytes(statement, field));
                if (declared.contains("DATE") || declared.contains("TIME")) {
                    if (!iso)
                        continue; // regional layout: see spotValues
                    // Only a value longer than 10 characters with a space after the date is
                    // changed: "2024-01-02 10:26:30" becomes "2024-01-02T10:26:30", while
                    // "2024-02-29" and "06:17:00" stay as they are.
                    if (stored.size() > 10 && stored[10] == ' ')
                        stored[10] = 'T';
                }
                expected = codeUnitsOf(stored);
            }
            }
            // All branches that `break` meet here. Blob, integer, text and NULL cells are compared
            // code unit by code unit.
            QVERIFY2(actual == expected,
                     qPrintable(QString("%1 row %2 field %3").arg(table).arg(row).arg(field)));
            ++compared;
        }
        ++row;
    }
    sqlite3_finalize(statement);
    sqlite3_close(db);
    QCOMPARE(loaded["recs"].toInt(), row);
    // There must be more compared cells than rows. For example, 10 rows need at least 11 compared
    // cells, so a table whose cells were nearly all skipped fails.
    QVERIFY(compared > row);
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
    void prefixedFilesShareOnePage();
    void isoValuesWhateverTheLocale_data();
    void isoValuesWhateverTheLocale();
    void isoSpotValues_data();
    void isoSpotValues();
};

// These four rows are also the data of isoValuesWhateverTheLocale, through
// isoValuesWhateverTheLocale_data.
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
    TestDataset dataset;
    dataset.setStatement("SELECT * FROM " + table.toStdString());
    dataset.open();
    // This is the plain export: no style and no locale are passed, and floats and dates are left
    // to spotValues by the `false` below.
    testsupport::exportToFile(dataset, js);

    bool ok = false;
    QJsonObject loaded = QJsonDocument::fromJson(testsupport::loadJsWithNode(js, &ok)).object();
    QVERIFY2(ok, "node could not load the file");

    compareWithDatabase(table, loaded, false);
}

void TestNodeRoundTrip::spotValues_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<QString>("expected"); // as JavaScript reads it

    // The expected strings are what JavaScript holds after loading. The same cells in
    // isoSpotValues show the ISO form, so the two lists can be read side by side.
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
    // At midnight the regional timestamp reads back as the date alone, "1/11/24", where the ISO
    // option gives "2024-01-11T00:00:00".
    QTest::newRow("timestamp at midnight") << "SELECT placed_at FROM orders WHERE id = 10"
                                           << "1/11/24";
    QTest::newRow("time") << "SELECT ship_time FROM orders WHERE id = 1"
                          << "6:17:00 AM";
    // The memo's CR LF must survive as two code units, 13 then 10, not be cut to LF.
    QTest::newRow("memo with CR LF") << "SELECT notes FROM customers WHERE id = 1"
                                     << "Pays on the 1st.\r\nAsk for Jeanne.";
}

void TestNodeRoundTrip::spotValues()
{
    QFETCH(QString, query);
    QFETCH(QString, expected);
    QTemporaryDir dir;
    QString js = dir.filePath("spot.js");
    TestDataset dataset;
    dataset.setStatement(query.toStdString());
    dataset.open();
    testsupport::exportToFile(dataset, js);
    bool ok = false;
    QJsonObject loaded = QJsonDocument::fromJson(testsupport::loadJsWithNode(js, &ok)).object();
    QVERIFY(ok);
    // The statement selects a single column, so only cols[0][0] holds the spot value.
    QList<int> actual = codeUnits(loaded["cols"].toArray()[0].toArray()[0]);
    QCOMPARE(actual, codeUnitsOf(expected));
}

// Three exports loaded into one context, as three script tags in one page:
// two with prefixes and field names, the last one the plain file.
// Each keeps its own records (the second file's record0 does not replace the
// first's) and every value and name is the database's.
void TestNodeRoundTrip::prefixedFilesShareOnePage()
{
    QTemporaryDir dir;
    const QStringList tables = {"customers", "products", "orders"};
    // "$prod" tests a prefix that begins with a dollar sign. The empty prefix makes the third file
    // the plain one, and it is exported without field names through `fieldNames` below.
    const QStringList prefixes = {"cust_", "$prod", ""};
    QStringList files;
    for (qsizetype i = 0; i < tables.size(); ++i) {
        TestDataset dataset;
        dataset.setStatement("SELECT * FROM " + tables[i].toStdString());
        dataset.open();
        ExportStyle style;
        style.prefix = prefixes[i].toStdString();
        style.fieldNames = !prefixes[i].isEmpty();
        files << dir.filePath(tables[i] + ".js");
        testsupport::exportToFile(dataset, files.last(), style,
                                  QLocale(QLocale::English, QLocale::UnitedStates));
    }
    bool ok = false;
    // Loading several files gives an array with one object per file, in the order given, each read
    // after its own prefix.
    const QJsonArray loaded =
        QJsonDocument::fromJson(testsupport::loadJsFilesWithNode(files, prefixes, &ok)).array();
    QVERIFY2(ok, "node could not load the files");
    QCOMPARE(loaded.size(), 3);
    QVERIFY(loaded[0].toObject()["names"].isArray());
    QVERIFY(loaded[2].toObject()["names"].isNull());
    for (qsizetype i = 0; i < tables.size(); ++i) {
        compareWithDatabase(tables[i], loaded[i].toObject(), false);
        // compareWithDatabase's failures return only from that helper, so the loop stops at the
        // first failing table instead of piling up more failures.
        if (QTest::currentTestFailed())
            return;
    }
}

void TestNodeRoundTrip::isoValuesWhateverTheLocale_data()
{
    demoTable_data();
}

// ISO values in a German program (',' as its decimal separator, day.month.year
// dates): every date, time, timestamp and number reads back as SQLite holds it.
void TestNodeRoundTrip::isoValuesWhateverTheLocale()
{
    QFETCH(QString, table);
    const QLocale german(QLocale::German, QLocale::Germany);
    // The default locale is saved before the German one is set, and restored right after
    // exporting, before any check that could leave the test early. Later tests therefore do not
    // run under German defaults.
    const QLocale before;
    QLocale::setDefault(german);
    QTemporaryDir dir;
    const QString js = dir.filePath(table + ".js");
    TestDataset dataset;
    dataset.setStatement("SELECT * FROM " + table.toStdString());
    dataset.open();
    ExportStyle style;
    style.isoValues = true;
    style.fieldNames = true;
    // Both the process-wide default and the export's own locale are German, so neither can bring
    // in '.' or month/day/year.
    const QByteArray file = testsupport::exportToFile(dataset, js, style, german);
    QLocale::setDefault(before);
    QVERIFY(!file.isEmpty());

    bool ok = false;
    const QJsonArray loaded =
        QJsonDocument::fromJson(testsupport::loadJsFilesWithNode({js}, {""}, &ok)).array();
    QVERIFY2(ok, "node could not load the file");
    compareWithDatabase(table, loaded[0].toObject(), true);
}

void TestNodeRoundTrip::isoSpotValues_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<QString>("expected"); // as JavaScript reads it

    QTest::newRow("decimal") << "SELECT credit FROM customers WHERE id = 5"
                             << "-250.75";
    QTest::newRow("decimal price") << "SELECT price FROM products WHERE sku = 1005"
                                   << "1234567.891";
    QTest::newRow("real large") << "SELECT weight_kg FROM products WHERE sku = 1005"
                                << "2.5E20";
    QTest::newRow("real small") << "SELECT weight_kg FROM products WHERE sku = 1001"
                                << "0.25";
    QTest::newRow("money") << "SELECT list_price FROM products WHERE sku = 1004"
                           << "0.000123";
    QTest::newRow("date") << "SELECT since FROM customers WHERE id = 8"
                          << "2024-02-29";
    QTest::newRow("timestamp") << "SELECT placed_at FROM orders WHERE id = 1"
                               << "2024-01-02T10:26:30";
    QTest::newRow("timestamp at midnight") << "SELECT placed_at FROM orders WHERE id = 10"
                                           << "2024-01-11T00:00:00";
    QTest::newRow("time") << "SELECT ship_time FROM orders WHERE id = 1"
                          << "06:17:00";
    // A boolean reads "False" with or without the option, which is why this row is excluded from
    // the regional check below.
    QTest::newRow("boolean") << "SELECT active FROM customers WHERE id = 3"
                             << "False";
    // Plain text keeps its comma and euro sign under the ISO option; only typed values are
    // rewritten.
    QTest::newRow("text stays") << "SELECT notes FROM customers WHERE id = 5"
                                << "Owes us 250,75 \u20ac";
}

// The same spots as spotValues, German regional settings, ISO values.
void TestNodeRoundTrip::isoSpotValues()
{
    QFETCH(QString, query);
    QFETCH(QString, expected);
    QTemporaryDir dir;
    QString js = dir.filePath("spot.js");
    TestDataset dataset;
    dataset.setStatement(query.toStdString());
    dataset.open();
    ExportStyle style;
    style.isoValues = true;
    testsupport::exportToFile(dataset, js, style, QLocale(QLocale::German, QLocale::Germany));
    bool ok = false;
    QJsonObject loaded = QJsonDocument::fromJson(testsupport::loadJsWithNode(js, &ok)).object();
    QVERIFY(ok);
    QCOMPARE(textOf(loaded["cols"].toArray()[0].toArray()[0]), expected);

    // Without the option the same cell follows the region.
    ExportStyle regional;
    // The same open dataset is exported again into the same path, replacing the ISO file, now with
    // the default style.
    testsupport::exportToFile(dataset, js, regional, QLocale(QLocale::German, QLocale::Germany));
    loaded = QJsonDocument::fromJson(testsupport::loadJsWithNode(js, &ok)).object();
    QVERIFY(ok);
    const QByteArray tag = QTest::currentDataTag();
    // For every other row the regional reading must differ from the ISO one; for instance the
    // decimal must no longer read back as "-250.75".
    if (tag != "text stays" && tag != "boolean" && tag != "time") // German times are ISO's
        QVERIFY2(textOf(loaded["cols"].toArray()[0].toArray()[0]) != expected,
                 qPrintable(expected));
}

// A QCoreApplication is enough, since the test only runs exports and Node.js and needs no widgets.
QTEST_GUILESS_MAIN(TestNodeRoundTrip)
#include "tst_noderoundtrip.moc"
