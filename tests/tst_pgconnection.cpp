// Connecting to a server that cannot be used: a server that accepts and
// never answers, and addresses libpq cannot read. Each failure comes back as
// a message that names the address without its password, and never hangs.
#include "loopbackservers.h"

#include "testdataset.h"
#include "query/queryerror.h"

#include <QtTest>

namespace {

QString openFails(const QString &database)
{
    TestDataset dataset;
    dataset.setDatabase(database.toStdString());
    dataset.setStatement("SELECT 1");
    try {
        dataset.open();
    } catch (const QueryError &error) {
        return QString::fromUtf8(error.what());
    }
    return QStringLiteral("(no failure)");
}

} // namespace

class TestPgConnection : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void silentServerTimesOut_data();
    void silentServerTimesOut();
    void unreadableAddress_data();
    void unreadableAddress();
};

void TestPgConnection::init()
{
    qunsetenv("PGCONNECT_TIMEOUT");
    qputenv("PGPASSFILE", "/nonexistent");
    qunsetenv("PGSERVICE");
}

void TestPgConnection::cleanup()
{
    qunsetenv("PGCONNECT_TIMEOUT");
}

void TestPgConnection::silentServerTimesOut_data()
{
    // PORT and PORT2 stand for two silent servers' ports, CLOSED for one where
    // nobody listens.
    QTest::addColumn<QString>("database");
    QTest::addColumn<QByteArray>("environment");
    QTest::addColumn<QString>("expected");
    // Regression: a server that accepts and never answers held the program forever.
    QTest::newRow("timeout in the URI")
        << "postgresql://ann:secret@127.0.0.1:PORT/db?connect_timeout=2" << QByteArray()
        << "the database server at postgresql://ann@127.0.0.1:PORT/db?connect_timeout=2 did "
           "not answer within 2 seconds (connect_timeout in the address or PGCONNECT_TIMEOUT "
           "allows longer)";
    QTest::newRow("timeout from PGCONNECT_TIMEOUT")
        << "host=127.0.0.1 port=PORT password=secret" << QByteArray("3")
        << "the database server at host=127.0.0.1 port=PORT did not answer within 3 seconds "
           "(connect_timeout in the address or PGCONNECT_TIMEOUT allows longer)";
    QTest::newRow("default of ten seconds")
        << "host=127.0.0.1 port=PORT dbname=db" << QByteArray()
        << "the database server at host=127.0.0.1 port=PORT dbname=db did not answer within "
           "10 seconds (connect_timeout in the address or PGCONNECT_TIMEOUT allows longer)";
    // Regression guard: libpq refuses a keyword it does not know, so the
    // program's own read_timeout must be taken out before libpq reads the address.
    QTest::newRow("read_timeout among the keywords")
        << "host=127.0.0.1 read_timeout=30 port=PORT connect_timeout=2" << QByteArray()
        << "the database server at host=127.0.0.1 port=PORT connect_timeout=2 did not answer "
           "within 2 seconds (connect_timeout in the address or PGCONNECT_TIMEOUT allows longer)";
    QTest::newRow("read_timeout in the URI")
        << "postgresql://127.0.0.1:PORT/db?read_timeout=30&connect_timeout=2" << QByteArray()
        << "the database server at postgresql://127.0.0.1:PORT/db?connect_timeout=2 did not "
           "answer within 2 seconds (connect_timeout in the address or PGCONNECT_TIMEOUT allows "
           "longer)";
    // Regression: a list of silent hosts waited 2 seconds for each, and the
    // message said the first one's wait alone.
    QTest::newRow("every host of a list silent")
        << "postgresql://127.0.0.1:PORT,127.0.0.1:PORT2/db?connect_timeout=2" << QByteArray()
        << "the database servers at "
           "postgresql://127.0.0.1:PORT,127.0.0.1:PORT2/db?connect_timeout=2 "
           "did not answer within 4 seconds, 2 seconds for each of 2 hosts (connect_timeout in the "
           "address or PGCONNECT_TIMEOUT allows longer): connection to server at \"127.0.0.1\", "
           "port PORT failed: timeout expired; connection to server at \"127.0.0.1\", port PORT2 "
           "failed: timeout expired";
    QTest::newRow("one host of a list refuses, the other is silent")
        << "host=127.0.0.1,127.0.0.1 port=CLOSED,PORT password=secret" << QByteArray("2")
        << "the database servers at host=127.0.0.1,127.0.0.1 port=CLOSED,PORT did not answer "
           "within 2 seconds (connect_timeout in the address or PGCONNECT_TIMEOUT allows longer): "
           "connection to server at \"127.0.0.1\", port CLOSED failed: Connection refused; "
           "connection to server at \"127.0.0.1\", port PORT failed: timeout expired";
}

void TestPgConnection::silentServerTimesOut()
{
    QFETCH(QString, database);
    QFETCH(QByteArray, environment);
    QFETCH(QString, expected);
    loopback::SilentServer server, second;
    QVERIFY2(server.port() > 0 && second.port() > 0, "cannot listen on loopback");
    const QString closed = QString::number(loopback::closedPort());
    for (QString *text : {&database, &expected})
        text->replace("PORT2", QString::number(second.port()))
            .replace("PORT", QString::number(server.port()))
            .replace("CLOSED", closed);
    if (!environment.isEmpty())
        qputenv("PGCONNECT_TIMEOUT", environment);
    QCOMPARE(openFails(database), expected);
}

void TestPgConnection::unreadableAddress_data()
{
    QTest::addColumn<QString>("database");
    QTest::addColumn<QString>("expected");
    // Regression: libpq's messages quoted "s3cr%zzet" and "pa" out of the password.
    QTest::newRow("bad percent sign in the password")
        << "postgresql://u:s3cr%zzet@127.0.0.1/d"
        << "invalid database address: postgresql://u@127.0.0.1/d";
    QTest::newRow("slash in the password")
        << "postgresql://u:pa/ss@127.0.0.1/d"
        << "invalid integer value \"(hidden)\" for connection option \"port\"";
    QTest::newRow("read_timeout that is no number")
        << "host=127.0.0.1 read_timeout=soon"
        << "read_timeout in the database address must be a whole number of seconds, not 'soon'";
    QTest::newRow("unterminated quote")
        << "host=127.0.0.1 password='open"
        << "invalid database address: (unreadable database address)";
}

void TestPgConnection::unreadableAddress()
{
    QFETCH(QString, database);
    QFETCH(QString, expected);
    QCOMPARE(openFails(database), expected);
}

QTEST_GUILESS_MAIN(TestPgConnection)
#include "tst_pgconnection.moc"
