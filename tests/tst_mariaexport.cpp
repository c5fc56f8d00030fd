// Exports from a real MariaDB server: Node.js loads the file and every value
// is compared with what the server holds, and a server that goes away in the
// middle of an export leaves the previous file as it was.
#include "loopbackservers.h"
#include "mariatestserver.h"
#include "testsupport.h"

#include "control/connectionlease.h"
#include "control/exporttask.h"
#include "control/gridloader.h"
#include "export/celltext.h"
#include "export/exportformat.h"
#include "export/exportjob.h"
#include "testdataset.h"
#include "query/queryerror.h"

#include <QStandardPaths>
#include <QtTest>

#include <map>
#include <sys/stat.h>

namespace {

// One column of every kind the server's types map to; a row of NULLs last.
const char *const kEverything =
    "SET sql_mode = '';\n"
    "DROP TABLE IF EXISTS everything;\n"
    "CREATE TABLE everything (id INT PRIMARY KEY, ti TINYINT, ubi BIGINT UNSIGNED, bi BIGINT,\n"
    "    fl FLOAT, db DOUBLE, de DECIMAL(20,6), bt BIT(12), yr YEAR, d DATE, t TIME,\n"
    "    dt DATETIME(3), zd DATE, ch CHAR(4), vc VARCHAR(80), tx TEXT, en ENUM('x','y'),\n"
    "    st SET('p','q'), js JSON, vb VARBINARY(8), bl BLOB);\n"
    "INSERT INTO everything VALUES\n"
    " (1, -128, 18446744073709551615, -9223372036854775808, 0.5, 2.5, 12.500000, b'101',\n"
    "  2024, '2024-03-05', '13:04:05', '2024-03-05 00:00:00', '0000-00-00', 'ab',\n"
    "  'quote \" backslash \\\\ LF\\n CR\\r U+2028 \u2028 </script> emoji 😀',\n"
    "  'Zoë', 'y', 'q,p', '{\"a\": [1, \"x\"]}', 0x00FF0A225C41, 0x0102),\n"
    " (2, 0, 0, 1, -0.125, 1234.5678, -3.141590, b'0', 1999, '1999-12-31', '-00:00:01',\n"
    "  '1999-12-31 23:59:59.900', '2000-01-01', '', '', '', 'x', '', '[]', '', ''),\n"
    " (3, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL,\n"
    "  NULL, NULL, NULL, NULL, NULL, NULL)";

// Values the binary protocol carries differently from the text protocol:
// zero and partial dates, fractions of a second, values longer than a fetch
// buffer, the ends of the number ranges.
const char *const kAwkward =
    "SET sql_mode = '';\n"
    "DROP TABLE IF EXISTS awkward;\n"
    "CREATE TABLE awkward (id INT, ti TINYINT UNSIGNED, si SMALLINT, mi MEDIUMINT,\n"
    "    ubi BIGINT UNSIGNED, db DOUBLE, de DECIMAL(65,30), d DATE, dt DATETIME,\n"
    "    dt6 DATETIME(6), ts TIMESTAMP(2) NULL, vc VARCHAR(3), tx LONGTEXT, bl LONGBLOB,\n"
    "    en ENUM('x','y'), bo BOOLEAN, tn TINYINT, bi BIGINT);\n"
    "INSERT INTO awkward VALUES\n"
    " (1, 255, -32768, -8388608, 18446744073709551615, 1.7976931348623157e308,\n"
    "  -99999999999999999999999999999999999.999999999999999999999999999999,\n"
    "  '0000-00-00', '0000-00-00 00:00:00', '0000-00-00 00:00:00.000000', '0000-00-00 00:00:00',\n"
    "  'abc', REPEAT('long text ', 20000), REPEAT(0x00FF, 70000), 'y', TRUE, -128,\n"
    "  -9223372036854775808),\n"
    " (2, 0, 32767, 8388607, 0, 5e-324, 0.000000000000000000000000000001, '2024-00-15',\n"
    "  '2024-03-00 10:11:12', '9999-12-31 23:59:59.999999', '2038-01-19 03:14:07.99', '',\n"
    "  '', '', 'x', FALSE, 127, 9223372036854775807),\n"
    " (3, NULL, NULL, NULL, NULL, -0.0, 0, '1000-01-01', '1000-01-01 00:00:00',\n"
    "  '2024-03-05 13:04:05.000001', '1970-01-01 00:00:01', 'Zoë', 'emoji 😀',\n"
    "  0x5C22, NULL, NULL, -1, -1),\n"
    " (4, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL,\n"
    "  NULL, NULL, NULL, NULL)";

// The server's own rendering of each cell's expected text, column by column
// in the table's order; bytes as hex.
const char *const kExpected =
    "SELECT CAST(id AS CHAR), COALESCE(CAST(ti AS CHAR), ''), COALESCE(CAST(ubi AS CHAR), ''),\n"
    "    COALESCE(CAST(bi AS CHAR), ''), COALESCE(CAST(fl AS CHAR), ''),\n"
    "    COALESCE(CAST(db AS CHAR), ''),\n"
    "    COALESCE(TRIM(TRAILING '.' FROM TRIM(TRAILING '0' FROM CAST(de AS CHAR))), ''),\n"
    "    COALESCE(CAST(bt + 0 AS CHAR), ''), COALESCE(CAST(yr AS CHAR), ''),\n"
    "    COALESCE(DATE_FORMAT(d, '%c/%e/%y'), ''),\n"
    "    COALESCE(IF(t < '00:00:00' OR t >= '24:00:00', CAST(t AS CHAR),\n"
    "                TIME_FORMAT(t, '%l:%i:%s %p')), ''),\n"
    "    COALESCE(CONCAT(DATE_FORMAT(dt, '%c/%e/%y'), IF(TIME(dt) >= '00:00:01',\n"
    "                    DATE_FORMAT(dt, ' %l:%i:%s %p'), '')), ''),\n"
    "    COALESCE(IF(MONTH(zd) = 0, CAST(zd AS CHAR), DATE_FORMAT(zd, '%c/%e/%y')), ''),\n"
    "    COALESCE(ch, ''), COALESCE(vc, ''), COALESCE(tx, ''), COALESCE(CAST(en AS CHAR), ''),\n"
    "    COALESCE(CAST(st AS CHAR), ''), COALESCE(js, ''), COALESCE(HEX(vb), ''),\n"
    "    COALESCE(HEX(bl), '')\n"
    "FROM everything ORDER BY id";

constexpr int kFirstBytesColumn = 19;

// Floating-point values whose text the server rounds (FLOAT without declared
// decimals) or prints with the decimals a column declares.
const char *const kFloats =
    "DROP TABLE IF EXISTS floats;\n"
    "CREATE TABLE floats (id INT PRIMARY KEY, f FLOAT, t TIME, g POINT, ip INET6, u UUID);\n"
    "INSERT INTO floats (id, f, t) VALUES (1, 1234567, '01:02:03'), (2, 16777216, '01:02:03'),\n"
    " (3, 1e-45, '01:02:03'), (4, 1.17549435e-38, '01:02:03'), (5, 0.1, '-01:02:03');\n"
    "UPDATE floats SET g = POINT(1, 2), ip = '::1', u = '123e4567-e89b-12d3-a456-426614174000'\n"
    " WHERE id = 1;\n"
    "DROP TABLE IF EXISTS floats_copy;\n"
    "CREATE TABLE floats_copy (id INT, f FLOAT);\n"
    "DROP PROCEDURE IF EXISTS float_sets;\n"
    "CREATE PROCEDURE float_sets() BEGIN\n"
    "  SELECT 'not this one' AS v;\n"
    "  SELECT id, f AS v FROM floats ORDER BY id;\n"
    "END;\n"
    "DROP TABLE IF EXISTS dd;\n"
    "CREATE TABLE dd (id INT PRIMARY KEY, d DOUBLE(10,2), f FLOAT(10,3), t TIME);\n"
    "INSERT INTO dd VALUES (1, 1, 0.001, '01:02:03'), (2, 2.5, 1.5, '25:00:00')";

// With ISO values: the server's rendering of each column of `everything`, by
// name. A time outside a day and a zero date stay as the server sends them;
// a fraction of a second is written without trailing zeros.
const std::map<QString, const char *> kIsoExpected = {
    {"id", "CAST(id AS CHAR)"},
    {"ti", "COALESCE(CAST(ti AS CHAR), '')"},
    {"ubi", "COALESCE(CAST(ubi AS CHAR), '')"},
    {"bi", "COALESCE(CAST(bi AS CHAR), '')"},
    {"fl", "COALESCE(CAST(fl AS CHAR), '')"},
    {"db", "COALESCE(CAST(db AS CHAR), '')"},
    {"de", "COALESCE(TRIM(TRAILING '.' FROM TRIM(TRAILING '0' FROM CAST(de AS CHAR))), '')"},
    {"bt", "COALESCE(CAST(bt + 0 AS CHAR), '')"},
    {"yr", "COALESCE(CAST(yr AS CHAR), '')"},
    {"d", "COALESCE(DATE_FORMAT(d, '%Y-%m-%d'), '')"},
    {"t", "COALESCE(IF(t < '00:00:00' OR t >= '24:00:00', CAST(t AS CHAR), "
          "TRIM(TRAILING '.' FROM TRIM(TRAILING '0' FROM TIME_FORMAT(t, '%H:%i:%s.%f')))), '')"},
    {"dt", "COALESCE(TRIM(TRAILING '.' FROM TRIM(TRAILING '0' FROM "
           "DATE_FORMAT(dt, '%Y-%m-%dT%H:%i:%s.%f'))), '')"},
    {"zd", "COALESCE(IF(MONTH(zd) = 0, CAST(zd AS CHAR), DATE_FORMAT(zd, '%Y-%m-%d')), '')"},
    {"ch", "COALESCE(ch, '')"},
    {"vc", "COALESCE(vc, '')"},
    {"tx", "COALESCE(tx, '')"},
    {"en", "COALESCE(CAST(en AS CHAR), '')"},
    {"st", "COALESCE(CAST(st AS CHAR), '')"},
    {"js", "COALESCE(js, '')"},
    {"vb", "COALESCE(HEX(vb), '')"},
    {"bl", "COALESCE(HEX(bl), '')"},
};

} // namespace

Q_DECLARE_METATYPE(ResultReading)

class TestMariaExport : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void nodeReadsWhatTheServerHolds();
    void isoValuesPrefixAndNames_data();
    void isoValuesPrefixAndNames();
    void onePassWritesTheSameFile_data();
    void onePassWritesTheSameFile();
    void floatsWriteTheSameFile_data();
    void floatsWriteTheSameFile();
    void abandonedOnePassLeavesConnectionReady();
    void serverStoppedDuringExport_data();
    void serverStoppedDuringExport();
    void silentServerDuringExport_data();
    void silentServerDuringExport();
    void exportOfKeptRowsAsksSilentServerNothing();
    void statementOverMaxPacket();
    void clientEnvironment_data();
    void clientEnvironment();
    void optionFileOthersMayWrite_data();
    void optionFileOthersMayWrite();

private:
    // `rows` rows of 60 bytes or so in table `name`: more than the sockets
    // between the server and the program hold.
    bool makeBigTable(const char *name, int rows);

    QTemporaryDir m_home;
    mariatest::Server m_server;
};

void TestMariaExport::initTestCase()
{
    mariatest::isolateFromUserSettings(m_home.path());
    m_server = mariatest::fixtureServer();
    QVERIFY2(m_server.isValid(),
             "no conninfo from tests/mariadbserver.sh: is the mariadb fixture running?");
    QVERIFY(mariatest::runSql(m_server, kEverything));
    QVERIFY(mariatest::runSql(m_server, kAwkward));
    QVERIFY(mariatest::runSql(m_server, kFloats));
}

void TestMariaExport::nodeReadsWhatTheServerHolds()
{
    QTemporaryDir dir;
    TestDataset dataset;
    dataset.setDatabase(mariatest::database(m_server));
    dataset.setStatement("SELECT * FROM everything ORDER BY id");
    dataset.open();
    testsupport::exportToFile(dataset, dir.filePath(QStringLiteral("everything.js")));
    bool ok = false;
    QJsonObject loaded =
        QJsonDocument::fromJson(
            testsupport::loadJsWithNode(dir.filePath(QStringLiteral("everything.js")), &ok))
            .object();
    QVERIFY2(ok, "node could not load the file");

    TestDataset expected;
    expected.setDatabase(mariatest::database(m_server));
    expected.setStatement(kExpected);
    expected.open();
    QCOMPARE(loaded.value("fields").toInt(), expected.fieldCount());
    QCOMPARE(loaded.value("recs").toInt(), 3);
    QJsonArray columns = loaded.value("cols").toArray();
    int row = 0;
    for (expected.first(); !expected.eof(); expected.next(), ++row) {
        for (int field = 0; field < expected.fieldCount(); ++field) {
            QJsonArray units = columns.at(field).toArray().at(row).toArray();
            std::string_view want = expected.cell(field).bytes;
            QByteArray wantBytes(want.data(), qsizetype(want.size()));
            QString where = QStringLiteral("row %1, field %2").arg(row).arg(field);
            if (field >= kFirstBytesColumn)
                QVERIFY2(testsupport::codeUnitsAsHex(units).toUpper() == wantBytes,
                         qPrintable(where + QStringLiteral(": ") + testsupport::codeUnitsAsHex(units).toUpper()));
            else
                QVERIFY2(testsupport::codeUnitsAsText(units) == QString::fromUtf8(wantBytes),
                         qPrintable(where + QStringLiteral(": ") + testsupport::codeUnitsAsText(units) +
                                    QStringLiteral(" != ") + QString::fromUtf8(wantBytes)));
        }
    }
    QCOMPARE(row, 3);
}

void TestMariaExport::isoValuesPrefixAndNames_data()
{
    QTest::addColumn<ResultReading>("reading");
    QTest::addColumn<QString>("columns");
    QTest::newRow("window, every kind") << ResultReading::Browse << "*";
    QTest::newRow("window, reordered") << ResultReading::Browse << "dt, d, id, db, t";
    QTest::newRow("batch, some kinds")
        << ResultReading::OnePass
        << "id, ti, ubi, bi, fl, db, de, bt, yr, d, t, dt, zd, ch, vc, tx";
    QTest::newRow("batch, every kind") << ResultReading::OnePass << "*";
}

// The .js options on a real server, written in a German program: Node.js
// loads the prefixed file, its field names are the result's, and every value
// is the server's own ISO 8601 and '.' rendering.
void TestMariaExport::isoValuesPrefixAndNames()
{
    QFETCH(ResultReading, reading);
    QFETCH(QString, columns);
    QTemporaryDir dir;
    const QString js = dir.filePath(QStringLiteral("iso.js"));
    TestDataset dataset;
    dataset.setDatabase(mariatest::database(m_server));
    dataset.setReading(reading);
    dataset.setStatement("SELECT " + columns.toStdString() + " FROM everything ORDER BY id");
    dataset.open();
    QStringList names;
    const QJsonObject loaded = testsupport::exportIsoForNode(dataset, js, "maria_", &names);
    QVERIFY2(!loaded.isEmpty(), "node could not load the file");
    QCOMPARE(loaded.value("names").toVariant().toStringList(), names);

    QStringList renderings;
    for (const QString &name : names)
        renderings << QString::fromLatin1(kIsoExpected.at(name));
    TestDataset expected;
    expected.setDatabase(mariatest::database(m_server));
    expected.setStatement("SELECT " + renderings.join(", ").toStdString() +
                          " FROM everything ORDER BY id");
    expected.open();
    QCOMPARE(loaded.value("fields").toInt(), expected.fieldCount());
    QCOMPARE(loaded.value("recs").toInt(), 3);
    const QString difference = testsupport::differenceFromRenderings(
        loaded.value("cols").toArray(), expected, names, {"vb", "bl"}, true, 3);
    QVERIFY2(difference.isEmpty(), qPrintable(difference));
}

void TestMariaExport::onePassWritesTheSameFile_data()
{
    QTest::addColumn<QString>("before"); // statements run first
    QTest::addColumn<QString>("query");
    QTest::newRow("every kind") << "" << "SELECT * FROM everything";
    QTest::newRow("awkward values") << "" << "SELECT * FROM awkward";
    QTest::newRow("some columns, computed")
        << "" << "SELECT bl, id * 2 AS twice, tx, dt6 FROM awkward";
    QTest::newRow("after other statements")
        << "CREATE TEMPORARY TABLE t AS SELECT * FROM awkward;" << "SELECT * FROM t";
}

// Every reading gives the same file, byte for byte: the window's and the
// batch exporter's, both in the binary protocol, and the text protocol's,
// which an EXECUTE of a statement prepared in SQL takes.
void TestMariaExport::onePassWritesTheSameFile()
{
    QFETCH(QString, before);
    QFETCH(QString, query);
    QTemporaryDir dir;
    struct Reading
    {
        ResultReading reading;
        QString statement;
    };
    const QString text = "PREPARE same FROM '" + query + "'; EXECUTE same";
    const Reading readings[] = {{ResultReading::Browse, query},
                                {ResultReading::OnePass, query},
                                {ResultReading::OnePass, text}};
    QByteArray files[3];
    for (int i = 0; i < 3; ++i) {
        TestDataset dataset;
        dataset.setDatabase(mariatest::database(m_server));
        dataset.setReading(readings[i].reading);
        dataset.setStatement(("SET time_zone = '+00:00'; " + before + readings[i].statement)
                                 .toStdString());
        dataset.open();
        if (i == 1)
            QVERIFY_THROWS_EXCEPTION(QueryError, dataset.cloneCursor()); // it streamed so
        files[i] = testsupport::exportToFile(dataset,
                                             dir.filePath(QStringLiteral("out%1.js").arg(i)));
    }
    QVERIFY(files[0].contains("var recs ="));
    QVERIFY2(files[0] == files[1], "the file read in one pass differs");
    QVERIFY2(files[0] == files[2], "the file read in the text protocol differs");
}

void TestMariaExport::floatsWriteTheSameFile_data()
{
    QTest::addColumn<QString>("statement");
    QTest::addColumn<QByteArray>("expected"); // the file's cells of the column `v`

    // Regression: FLOAT came through the text protocol's six digits.
    QTest::newRow("FLOAT, shortest single-precision digits")
        << "SELECT id, f AS v FROM floats ORDER BY id"
        << QByteArray(R"("1234567";)") + R"("16777216";)" + R"("1E-45";)" + R"("1.1754944E-38";)" +
               R"("0.1";)";
    QTest::newRow("FLOAT beside a TIME") << "SELECT id, t, f AS v FROM floats ORDER BY id"
                                         << QByteArray(R"("1234567";)") + R"("16777216";)" +
                                                R"("1E-45";)" + R"("1.1754944E-38";)" + R"("0.1";)";
    // Regression: each of these went the text protocol's way, which rounds.
    const QByteArray exact = QByteArray(R"("1234567";)") + R"("16777216";)" + R"("1E-45";)" +
                             R"("1.1754944E-38";)" + R"("0.1";)";
    QTest::newRow("FLOAT twice, same name") << "SELECT id, f, f FROM floats ORDER BY id" << exact;
    QTest::newRow("FLOAT beside a POINT") << "SELECT id, g, f AS v FROM floats ORDER BY id" << exact;
    QTest::newRow("FLOAT beside INET6 and UUID")
        << "SELECT id, ip, u, f AS v FROM floats ORDER BY id" << exact;
    QTest::newRow("FLOAT beside NULL")
        << "SELECT id, NULL AS n, f AS v FROM floats ORDER BY id" << exact;
    QTest::newRow("FOR UPDATE") << "SELECT id, f AS v FROM floats ORDER BY id FOR UPDATE" << exact;
    QTest::newRow("INSERT RETURNING")
        << "DELETE FROM floats_copy;\n"
           "INSERT INTO floats_copy SELECT id, f FROM floats ORDER BY id RETURNING id, f AS v"
        << exact;
    QTest::newRow("DELETE RETURNING")
        << "DELETE FROM floats_copy; INSERT INTO floats_copy SELECT id, f FROM floats;\n"
           "DELETE FROM floats_copy ORDER BY id RETURNING id, f AS v"
        << exact;
    // A statement of several result sets gives its last.
    QTest::newRow("CALL, its last set") << "CALL float_sets()" << exact;
    QTest::newRow("compound statement, its last set")
        << "BEGIN NOT ATOMIC SELECT 'not this one' AS v; "
           "SELECT id, f AS v FROM floats ORDER BY id; END"
        << exact;
    // What the server will not prepare comes in the text protocol, rounded
    // (as docs/databases.md says).
    QTest::newRow("EXECUTE, in the text protocol")
        << "PREPARE float_query FROM 'SELECT id, f AS v FROM floats ORDER BY id';\n"
           "EXECUTE float_query"
        << QByteArray(R"("1234570";)") + R"("16777200";)" + R"("1.4013E-45";)" +
               R"("1.17549E-38";)" + R"("0.1";)";
    QTest::newRow("FLOAT arithmetic is a DOUBLE")
        << "SELECT id, f * 2 AS v FROM floats WHERE id = 5"
        << QByteArray(R"("0.200000002980232";)");
    // Regression: the binary protocol gave every digit of these, the text
    // protocol the declared decimals.
    QTest::newRow("DOUBLE(10,2) divided") << "SELECT id, d/3 AS v FROM dd ORDER BY id"
                                          << QByteArray(R"("0.333333";)") + R"("0.833333";)";
    QTest::newRow("DOUBLE(10,2) divided, beside a TIME")
        << "SELECT id, t, d/3 AS v FROM dd ORDER BY id"
        << QByteArray(R"("0.333333";)") + R"("0.833333";)";
    QTest::newRow("FLOAT(10,3) plus zero")
        << "SELECT id, f+0 AS v FROM dd ORDER BY id" << QByteArray(R"("0.001";)") + R"("1.5";)";
    QTest::newRow("FLOAT(10,3) plus zero, beside a TIME")
        << "SELECT id, t, f+0 AS v FROM dd ORDER BY id" << QByteArray(R"("0.001";)") + R"("1.5";)";
    QTest::newRow("declared decimals as stored")
        << "SELECT id, d, f AS v FROM dd ORDER BY id" << QByteArray(R"("0.001";)") + R"("1.5";)";
}

// A floating-point cell is the same in the window and in the batch exporter,
// and has the digits it should: the cells of `v`, in row order.
void TestMariaExport::floatsWriteTheSameFile()
{
    QFETCH(QString, statement);
    QFETCH(QByteArray, expected);
    QTemporaryDir dir;
    QByteArray files[2];
    for (ResultReading reading : {ResultReading::Browse, ResultReading::OnePass}) {
        TestDataset dataset;
        dataset.setDatabase(mariatest::database(m_server));
        dataset.setReading(reading);
        dataset.setStatement(statement.toStdString());
        dataset.open();
        files[int(reading)] = testsupport::exportToFile(
            dataset, dir.filePath(QStringLiteral("out%1.js").arg(int(reading))));
        // Each cell is one assignment, `record2[0] = "1234567";`: gather
        // the last field's values (no value here holds a ';').
        const QByteArray &file = files[int(reading)];
        const QByteArray prefix =
            QByteArray("record") + QByteArray::number(dataset.fieldCount() - 1) + "[";
        QByteArray cells;
        for (qsizetype at = file.indexOf(prefix); at >= 0; at = file.indexOf(prefix, at + 1)) {
            const qsizetype value = file.indexOf("= ", at) + 2;
            cells += file.mid(value, file.indexOf(';', value) + 1 - value);
        }
        QVERIFY2(cells == expected, cells.constData());
    }
    QVERIFY2(files[0] == files[1], "the window and the batch exporter wrote different files");
}

// A one-pass result closed halfway (a failed write, say): the rows still on
// their way are dropped, and the connection takes the next statement.
void TestMariaExport::abandonedOnePassLeavesConnectionReady()
{
    QVERIFY(mariatest::runSql(m_server,
                              "DROP TABLE IF EXISTS many;"
                              "CREATE TABLE many (n INT) AS SELECT seq AS n FROM seq_1_to_200000"));
    TestDataset dataset;
    dataset.setDatabase(mariatest::database(m_server));
    dataset.setReading(ResultReading::OnePass);
    dataset.setStatement("SELECT n FROM many");
    dataset.open();
    // A plain scan of an InnoDB table, counted in the rows' own snapshot.
    QCOMPARE(dataset.recordCount(), 200000);
    QVERIFY_THROWS_EXCEPTION(QueryError, dataset.cloneCursor());
    for (int i = 0; i < 1000; ++i)
        dataset.next();
    QCOMPARE(dataset.cell(0).integer, 1001);
    dataset.close();

    dataset.setStatement("SELECT COUNT(*) FROM many WHERE n > 100");
    dataset.open();
    QCOMPARE(dataset.cell(0).integer, 199900);
}

void TestMariaExport::serverStoppedDuringExport_data()
{
    QTest::addColumn<ResultReading>("reading");
    QTest::newRow("window's reading") << ResultReading::Browse;
    QTest::newRow("batch exporter's one pass") << ResultReading::OnePass;
}

// The export reads past what the server sent before it stopped: the failure
// carries the client library's message, and the file that was there before
// stays as it was, with no temporary file beside it.
void TestMariaExport::serverStoppedDuringExport()
{
    QFETCH(ResultReading, reading);
    QTemporaryDir state, out;
    QVERIFY(mariatest::controlServer(QStringLiteral("start"), state.path()));
    auto stopServer =
        qScopeGuard([&] { mariatest::controlServer(QStringLiteral("stop"), state.path()); });
    mariatest::Server server = mariatest::readServer(state.path());
    QVERIFY(mariatest::runSql(server, "CREATE TABLE big AS SELECT seq AS n, REPEAT('x', 50) AS pad "
                                      "FROM seq_1_to_300000"));

    QString target = out.filePath(QStringLiteral("big.js"));
    testsupport::writeAll(target, "previous export\n");
    TestDataset dataset;
    dataset.setDatabase(mariatest::database(server));
    dataset.setReading(reading);
    dataset.setStatement("SELECT * FROM big");
    dataset.open();
    ExportJob job(dataset.result(), target.toStdString());
    bool stopped = false;
    job.onProgress = [&](int) {
        if (!stopped)
            stopped = mariatest::controlServer(QStringLiteral("stop"), state.path());
    };
    try {
        job.run(CellFormat(QLocale::c()));
        QFAIL("the export went on without its server");
    } catch (const QueryError &error) {
        qInfo("export failed with: %s", error.what());
        QVERIFY2(QString::fromUtf8(error.what()).contains(u"Lost connection"), error.what());
    }
    QVERIFY(stopped);
    QCOMPARE(testsupport::readAll(target), QByteArray("previous export\n"));
    QCOMPARE(QDir(out.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
             QStringList{QStringLiteral("big.js")});
}

bool TestMariaExport::makeBigTable(const char *name, int rows)
{
    return mariatest::runSql(m_server, std::string("DROP TABLE IF EXISTS ") + name +
                                           ";\nCREATE TABLE " + name +
                                           " AS SELECT seq AS n, REPEAT('x', 50) AS pad "
                                           "FROM seq_1_to_" +
                                           std::to_string(rows));
}

void TestMariaExport::silentServerDuringExport_data()
{
    QTest::addColumn<ResultReading>("reading");
    QTest::newRow("window's reading") << ResultReading::Browse;
    QTest::newRow("batch exporter's one pass") << ResultReading::OnePass;
}

// Regression: a server that stopped answering mid-export held the export for
// as long as it was stopped. With a read timeout the export fails, saying so,
// and the previous file stays; the next statement connects again.
void TestMariaExport::silentServerDuringExport()
{
    QFETCH(ResultReading, reading);
    QVERIFY(makeBigTable("silent", 300000));
    loopback::SilencingProxy proxy(m_server.port.toInt());
    QVERIFY2(proxy.port() > 0, "cannot listen on loopback");
    const QString address = QStringLiteral("mariadb://%1@127.0.0.1:%2/%3?read-timeout=2")
                                .arg(m_server.user, QString::number(proxy.port()), m_server.dbname);
    QString withPassword = address;
    withPassword.replace(u'@', u':' + m_server.password + u'@');

    QTemporaryDir out;
    const QString target = out.filePath(QStringLiteral("silent.js"));
    testsupport::writeAll(target, "previous export\n");
    TestDataset dataset;
    dataset.setDatabase(withPassword.toStdString());
    dataset.setReading(reading);
    dataset.setStatement("SELECT * FROM silent");
    dataset.open();
    proxy.goSilent();
    ExportJob job(dataset.result(), target.toStdString());
    QString message = QStringLiteral("(no failure)");
    try {
        job.run(CellFormat(QLocale::c()));
    } catch (const QueryError &error) {
        message = QString::fromUtf8(error.what());
    }
    QCOMPARE(message, QStringLiteral("the database server at %1 sent nothing for 2 seconds (a "
                                     "longer read timeout waits longer)")
                          .arg(address));
    QCOMPARE(testsupport::readAll(target), QByteArray("previous export\n"));

    dataset.close();
    dataset.setStatement("SELECT 7");
    dataset.open();
    QCOMPARE(dataset.cell(0).integer, 7);
}

// The window's export reads the grid's rows, which were kept as the result
// opened: a server that falls silent afterwards holds nothing up, and the
// dataset connects again after a Stop.
void TestMariaExport::exportOfKeptRowsAsksSilentServerNothing()
{
    QVERIFY(makeBigTable("cancelled", 300000));
    loopback::SilencingProxy proxy(m_server.port.toInt());
    QVERIFY2(proxy.port() > 0, "cannot listen on loopback");
    QTemporaryDir out;
    const QString target = out.filePath(QStringLiteral("cancelled.js"));
    testsupport::writeAll(target, "previous export\n");
    TestDataset dataset;
    dataset.setDatabase(
        QStringLiteral("mariadb://%1:%2@127.0.0.1:%3/%4")
            .arg(m_server.user, m_server.password, QString::number(proxy.port()), m_server.dbname)
            .toStdString());
    dataset.setStatement("SELECT * FROM cancelled");
    dataset.open();
    dataset.commit(); // as the window does once the rows are kept
    proxy.goSilent();

    // The rows were kept as the result opened (the server cannot count them
    // ahead without running the statement twice): the window's export of
    // the grid's rows asks the silent server nothing and writes them all.
    const std::vector<std::string> files = dataset.databaseFiles();
    auto loader = std::make_shared<GridLoader>(dataset.takeResult(), out.path().toStdString(),
                                               std::make_shared<ConnectionLease>(), nullptr);
    loader->start({}, {});
    auto run = std::make_shared<ExportTask>(loader, files,
                                            target.toStdString(), CellFormat(QLocale::c()));
    run->start({}, {});
    run->wait();
    QVERIFY(!run->wasCancelled());
    QVERIFY(!run->failure());
    QVERIFY(testsupport::readAll(target).contains("var recs =300000;"));
    loader->stop();

    // The run's transaction is still open on the silent connection: Stop
    // gives that connection up, and the next run connects again.
    dataset.interrupt();
    dataset.close();
    dataset.setStatement("SELECT 8");
    dataset.open();
    QCOMPARE(dataset.cell(0).integer, 8);
}

// Regression: a statement larger than the server takes failed with "Server
// has gone away". The fixture server keeps its default of 16 MB.
void TestMariaExport::statementOverMaxPacket()
{
    TestDataset dataset;
    dataset.setDatabase(mariatest::database(m_server));
    dataset.setStatement("SELECT '" + std::string(17 * 1024 * 1024, 'x') + "' AS s");
    QString message = QStringLiteral("(no failure)");
    try {
        dataset.open();
    } catch (const QueryError &error) {
        message = QString::fromUtf8(error.what());
    }
    QCOMPARE(message, QStringLiteral("The statement is 17 MB, more than the server's "
                                     "max_allowed_packet of 16 MB (the server's administrator "
                                     "can raise it)"));
    // The connection was not lost for it.
    dataset.setStatement("SELECT 9");
    dataset.open();
    QCOMPARE(dataset.cell(0).integer, 9);
}

// The mariadb client's environment applies as in that client: MYSQL_HOST,
// MYSQL_TCP_PORT and MYSQL_UNIX_PORT where neither the address nor an option
// file says, MYSQL_PWD for the password. Each row runs the mariadb client on
// the same address too, and both must get in, or both not.
void TestMariaExport::clientEnvironment_data()
{
    // {host}, {port}, {socket}, {user} and {db} stand for the server's.
    QTest::addColumn<QStringList>("environment");
    QTest::addColumn<QString>("address");
    QTest::addColumn<QStringList>("client"); // the mariadb client's options for it
    QTest::addColumn<int>("status");         // zarno-export's; -1: whatever the client does
    QTest::newRow("MYSQL_TCP_PORT gives the port")
        << QStringList{"MYSQL_TCP_PORT={port}"} << "mariadb://{user}@{host}/{db}"
        << QStringList{"-h", "{host}"} << 0;
    // Regression: the server on the library's default host was tried.
    QTest::newRow("MYSQL_HOST gives the host")
        << QStringList{"MYSQL_HOST={host}", "MYSQL_TCP_PORT={port}"} << "mariadb://{user}@/{db}"
        << QStringList{} << 0;
    QTest::newRow("MYSQL_HOST where the address has no host")
        << QStringList{"MYSQL_HOST={host}"} << "mariadb://{user}@:{port}/{db}"
        << QStringList{"-P", "{port}"} << 0;
    QTest::newRow("the address's host wins over MYSQL_HOST")
        << QStringList{"MYSQL_HOST=nowhere.invalid"} << "mariadb://{user}@{host}:{port}/{db}"
        << QStringList{"-h", "{host}", "-P", "{port}"} << 0;
    QTest::newRow("the address's port wins over MYSQL_TCP_PORT")
        << QStringList{"MYSQL_TCP_PORT=1"} << "mariadb://{user}@{host}:{port}/{db}"
        << QStringList{"-h", "{host}", "-P", "{port}"} << 0;
    QTest::newRow("MYSQL_HOST with a port nobody listens on")
        << QStringList{"MYSQL_HOST={host}", "MYSQL_TCP_PORT=1"} << "mariadb://{user}@/{db}"
        << QStringList{} << 2;
    QTest::newRow("the address's socket wins over MYSQL_UNIX_PORT")
        << QStringList{"MYSQL_UNIX_PORT=/nonexistent/mysqld.sock"}
        << "mariadb://{user}@localhost/{db}?socket={socket}" << QStringList{"-S", "{socket}"} << 0;
    // The system's option file may name a socket ([client-server] socket= in
    // Debian's /etc/mysql/mariadb.cnf), which wins over the variable in the
    // client as here.
    QTest::newRow("MYSQL_UNIX_PORT as the client reads it")
        << QStringList{"MYSQL_UNIX_PORT={socket}"} << "mariadb://{user}@localhost/{db}"
        << QStringList{"-h", "localhost"} << -1;
}

void TestMariaExport::clientEnvironment()
{
    QFETCH(QStringList, environment);
    QFETCH(QString, address);
    QFETCH(QStringList, client);
    QFETCH(int, status);
    const QString mariadb = QStandardPaths::findExecutable(QStringLiteral("mariadb"));
    if (mariadb.isEmpty())
        QSKIP("the mariadb client is not installed");
    const auto place = [this](QString text) {
        return text.replace("{host}", m_server.host)
            .replace("{port}", m_server.port)
            .replace("{socket}", m_server.socket)
            .replace("{user}", m_server.user)
            .replace("{db}", m_server.dbname);
    };
    environment = place(environment.join(u'\n')).split(u'\n', Qt::SkipEmptyParts);
    environment << QStringLiteral("MYSQL_PWD=") + m_server.password;
    QStringList clientArguments{"-u", m_server.user};
    for (const QString &argument : client)
        clientArguments << place(argument);
    clientArguments << "-N"
                    << "-e"
                    << "SELECT 'in'" << m_server.dbname;

    const testsupport::ExporterRun ours = testsupport::runProgram(
        testsupport::exporterPath(), {"-d", place(address), "-s", "SELECT 'in' AS x", "-o", "-"},
        {.environment = environment});
    const testsupport::ExporterRun theirs =
        testsupport::runProgram(mariadb, clientArguments, {.environment = environment});
    const QByteArray both = "zarno-export: " + ours.err + "mariadb: " + theirs.err;
    QVERIFY2((ours.exitCode == 0) == (theirs.exitCode == 0), both.constData());
    if (status >= 0)
        QVERIFY2(ours.exitCode == status, both.constData());
    if (ours.exitCode == 0)
        QVERIFY2(ours.out.endsWith("record0[0] = \"in\"; \r\n"), ours.out.constData());
    else
        QCOMPARE(ours.err.count('\n'), 1);
}

// An option file that every user may write is left out, as the mariadb
// client leaves it out, with the client's warning; one only its owner (and
// group) may write is read. MYSQL_HOME's my.cnf names the server and the
// login; ~/.my.cnf names a port nobody listens on and a wrong password.
void TestMariaExport::optionFileOthersMayWrite_data()
{
    QTest::addColumn<int>("mode");       // ~/.my.cnf's
    QTest::addColumn<int>("status");     // zarno-export's, and whether the client gets in
    QTest::addColumn<QByteArray>("err"); // HOME stands for the folder of ~/.my.cnf
    QTest::newRow("only its owner writes it: read")
        << 0600 << 2 << QByteArray("zarno-export: Can't connect to server on '127.0.0.1' (115)\n");
    QTest::newRow("its group writes it: read")
        << 0660 << 2 << QByteArray("zarno-export: Can't connect to server on '127.0.0.1' (115)\n");
    // Regression: a world-writable ~/.my.cnf was obeyed.
    QTest::newRow("everyone writes it: left out")
        << 0666 << 0
        << QByteArray("zarno-export: Warning: World-writable config file 'HOME/.my.cnf' is "
                      "ignored\n");
    QTest::newRow("others write it, group does not: left out")
        << 0602 << 0
        << QByteArray("zarno-export: Warning: World-writable config file 'HOME/.my.cnf' is "
                      "ignored\n");
}

void TestMariaExport::optionFileOthersMayWrite()
{
    QFETCH(int, mode);
    QFETCH(int, status);
    QFETCH(QByteArray, err);
    const QString mariadb = QStandardPaths::findExecutable(QStringLiteral("mariadb"));
    if (mariadb.isEmpty())
        QSKIP("the mariadb client is not installed");
    QTemporaryDir home, serverHome;
    const QString userFile = home.filePath(QStringLiteral(".my.cnf"));
    const QString serverFile = serverHome.filePath(QStringLiteral("my.cnf"));
    testsupport::writeAll(serverFile,
                          QStringLiteral("[client]\nhost=%1\nport=%2\nuser=%3\npassword=%4\n")
                              .arg(m_server.host, m_server.port, m_server.user, m_server.password)
                              .toUtf8());
    QVERIFY(QFile::setPermissions(serverFile, QFile::ReadOwner | QFile::WriteOwner));
    testsupport::writeAll(userFile, "[client]\nport=" + QByteArray::number(loopback::closedPort()) +
                                        "\npassword=wrong\n");
    QVERIFY(::chmod(userFile.toUtf8().constData(), mode_t(mode)) == 0);
    const QStringList environment{"HOME=" + home.path(), "MYSQL_HOME=" + serverHome.path()};

    const testsupport::ExporterRun ours = testsupport::runProgram(
        testsupport::exporterPath(),
        {"-d", "mariadb:///" + m_server.dbname, "-s", "SELECT 'in' AS x", "-o", "-"},
        {.environment = environment});
    const testsupport::ExporterRun theirs = testsupport::runProgram(
        mariadb, {"-N", "-e", "SELECT 'in'", m_server.dbname}, {.environment = environment});
    QCOMPARE(ours.err, err.replace("HOME", home.path().toUtf8()));
    QCOMPARE(ours.exitCode, status);
    QVERIFY2((theirs.exitCode == 0) == (status == 0), theirs.err.constData());
    if (status == 0)
        QVERIFY2(ours.out.endsWith("record0[0] = \"in\"; \r\n"), ours.out.constData());
}

QTEST_GUILESS_MAIN(TestMariaExport)
#include "tst_mariaexport.moc"
