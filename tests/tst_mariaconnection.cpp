// Connecting to a MariaDB server that accepts and never answers, named by
// the address or by the option file: the attempt gives up with a message that
// names the address without its password and the time it waited.
#include "loopbackservers.h"

#include "testdataset.h"
#include "query/queryerror.h"

#include <QtTest>

class TestMariaConnection : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void silentServerTimesOut_data();
    void silentServerTimesOut();

private:
    QTemporaryDir m_home;
};

void TestMariaConnection::initTestCase()
{
    // The tester's own option files stay out; the test writes its own.
    qputenv("HOME", m_home.path().toUtf8());
    for (const char *name : {"MYSQL_HOME", "MYSQL_HOST", "MYSQL_TCP_PORT", "MYSQL_UNIX_PORT",
                             "MYSQL_PWD", "MARIADB_HOME"})
        qunsetenv(name);
}

void TestMariaConnection::silentServerTimesOut_data()
{
    QTest::addColumn<QString>("database"); // PORT stands for the silent server's port
    QTest::addColumn<QByteArray>("optionFile");
    QTest::addColumn<QString>("expected");
    // Regression: a server that accepts and never answers held the program forever.
    QTest::newRow("timeout in the address")
        << "mariadb://ann:secret@127.0.0.1:PORT/db?connect-timeout=2" << QByteArray()
        << "the database server at mariadb://ann@127.0.0.1:PORT/db?connect-timeout=2 did not "
           "answer within 2 seconds (connect-timeout in the address or the option file allows "
           "longer)";
    QTest::newRow("server and timeout from the option file")
        << "mariadb://ann@/db"
        << QByteArray("[client]\nhost=127.0.0.1\nport=PORT\nconnect-timeout=3\n")
        << "the database server at mariadb://ann@/db did not answer within 3 seconds "
           "(connect-timeout in the address or the option file allows longer)";
    QTest::newRow("default of ten seconds")
        << "mariadb://127.0.0.1:PORT/db" << QByteArray()
        << "the database server at mariadb://127.0.0.1:PORT/db did not answer within 10 "
           "seconds (connect-timeout in the address or the option file allows longer)";
}

void TestMariaConnection::silentServerTimesOut()
{
    QFETCH(QString, database);
    QFETCH(QByteArray, optionFile);
    QFETCH(QString, expected);
    loopback::SilentServer server;
    QVERIFY2(server.port() > 0, "cannot listen on loopback");
    const QString port = QString::number(server.port());
    QFile file(m_home.filePath(QStringLiteral(".my.cnf")));
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(optionFile.replace("PORT", port.toUtf8()));
    file.close();

    TestDataset dataset;
    dataset.setDatabase(database.replace("PORT", port).toStdString());
    dataset.setStatement("SELECT 1");
    QString message = QStringLiteral("(no failure)");
    try {
        dataset.open();
    } catch (const QueryError &error) {
        message = QString::fromUtf8(error.what());
    }
    QCOMPARE(message, expected.replace("PORT", port));
}

QTEST_GUILESS_MAIN(TestMariaConnection)
#include "tst_mariaconnection.moc"
