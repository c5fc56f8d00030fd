// What the ODBC engine does beside reading values: the login it asks for when
// the driver says one failed, and text outside ASCII in statements, names and
// long values.
#include "fakeprompt.h"
#include "odbctestdrivers.h"
#include "testsupport.h"

#include "testdataset.h"
#include "query/queryerror.h"

#include <QTemporaryDir>
#include <QtTest>

class TestOdbcConnection : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void login_data();
    void login();
    void driversReason_data();
    void driversReason();
    void textBeyondAscii_data();
    void textBeyondAscii();

private:
    // The PostgreSQL fixture through psqlODBC without a password.
    std::string pgWithoutPassword() const;
    std::string database(const QString &engine) const;

    QTemporaryDir m_dir;
    pgtest::Server m_pg;
    mariatest::Server m_maria;
    QString m_sqliteFile;
};

void TestOdbcConnection::initTestCase()
{
    pgtest::isolateFromUserSettings();
    m_pg = pgtest::fixtureServer();
    m_maria = mariatest::fixtureServer();
    QVERIFY2(m_pg.isValid() && m_maria.isValid(), "the test servers did not start");
    QVERIFY(m_dir.isValid());
    QVERIFY(odbctest::useDrivers(m_dir.filePath(QStringLiteral("odbc"))));
    // Data sources that hold their password, and get another part wrong.
    QFile userIni(m_dir.filePath(QStringLiteral("odbc/user.odbc.ini")));
    QVERIFY(userIni.open(QIODevice::WriteOnly | QIODevice::Truncate));
    userIni.write(QStringLiteral("[zarno_maria_elsewhere]\nDriver=MariaDB Unicode\nServer=%1\n"
                                 "Port=%2\nDatabase=zarno_elsewhere\nUser=%3\nPassword=%4\n\n")
                      .arg(m_maria.host, m_maria.port, m_maria.user, m_maria.password)
                      .toUtf8());
    userIni.write(QStringLiteral("[zarno_pg_nobody]\nDriver=PostgreSQL Unicode\nServername=%1\n"
                                 "Port=%2\nDatabase=%3\nUsername=zarno_nobody\nPassword=%4\n\n")
                      .arg(m_pg.host, m_pg.port, m_pg.dbname, m_pg.password)
                      .toUtf8());
    // And one whose password was left blank.
    userIni.write(QStringLiteral("[zarno_pg_blank]\nDriver=PostgreSQL Unicode\nServername=%1\n"
                                 "Port=%2\nDatabase=%3\nUsername=%4\nPassword=\n")
                      .arg(m_pg.host, m_pg.port, m_pg.dbname, m_pg.user)
                      .toUtf8());
    userIni.close();
    m_sqliteFile = m_dir.filePath(QStringLiteral("plain.db"));
    QVERIFY(testsupport::makeSqliteFile(m_sqliteFile, "CREATE TABLE t (x int)"));
}

std::string TestOdbcConnection::pgWithoutPassword() const
{
    return QStringLiteral("odbc:Driver={PostgreSQL Unicode};Server=%1;Port=%2;Database=%3;UID=%4")
        .arg(m_pg.host, m_pg.port, m_pg.dbname, m_pg.user)
        .toStdString();
}

std::string TestOdbcConnection::database(const QString &engine) const
{
    if (engine == u"postgresql")
        return odbctest::postgres(m_pg);
    if (engine == u"mariadb")
        return odbctest::mariadb(m_maria);
    return odbctest::sqlite(m_sqliteFile);
}

void TestOdbcConnection::login_data()
{
    QTest::addColumn<bool>("havePrompt");
    QTest::addColumn<bool>("answers");
    QTest::addColumn<bool>("rightPassword");
    QTest::addColumn<QString>("message");
    QTest::newRow("no one to ask") << false << false << false << "password";
    QTest::newRow("right password") << true << true << true << "";
    QTest::newRow("wrong password") << true << true << false << "password authentication failed";
    QTest::newRow("cancelled") << true << false << false << "password";
}

// psqlODBC says a login failed with SQLSTATE 08001 and libpq's words; the
// prompt is asked once, and told when its answer was refused.
void TestOdbcConnection::login()
{
    QFETCH(bool, havePrompt);
    QFETCH(bool, answers);
    QFETCH(bool, rightPassword);
    QFETCH(QString, message);
    FakePrompt prompt;
    if (answers)
        prompt.answer = Login{m_pg.user.toStdString(),
                              rightPassword ? m_pg.password.toStdString() : "not-it;{x}"};
    TestDataset dataset;
    dataset.setDatabase(pgWithoutPassword());
    dataset.setStatement("SELECT current_user");
    dataset.setLoginPrompt(havePrompt ? &prompt : nullptr);
    try {
        dataset.open();
        QVERIFY2(message.isEmpty(), "the login should have failed");
        QCOMPARE(testsupport::cellText(dataset, 0), m_pg.user.toUtf8());
    } catch (const QueryError &error) {
        const QString said = QString::fromUtf8(error.what());
        QVERIFY2(!message.isEmpty() && said.contains(message), error.what());
        QVERIFY2(!said.contains(m_pg.password) && !said.contains(u"not-it"), "password shown");
    }
    QCOMPARE(prompt.asked, havePrompt ? 1 : 0);
    QCOMPARE(prompt.failed, havePrompt && answers && !rightPassword ? 1 : 0);
    if (havePrompt) {
        QCOMPARE(prompt.database, pgWithoutPassword());
        QCOMPARE(prompt.user, m_pg.user.toStdString());
    }
}

void TestOdbcConnection::driversReason_data()
{
    QTest::addColumn<QString>("database");
    QTest::addColumn<bool>("asked");
    QTest::addColumn<QString>("message"); // empty when it connects
    QTest::newRow("MariaDB, a database the user may not use")
        << "odbc:DSN=zarno_maria_elsewhere" << false << "to database 'zarno_elsewhere'";
    QTest::newRow("psqlODBC, a user the server does not know")
        << "odbc:DSN=zarno_pg_nobody" << false
        << "password authentication failed for user \"zarno_nobody\"";
    QTest::newRow("psqlODBC, the DSN's password left blank")
        << "odbc:DSN=zarno_pg_blank" << true << "";
}

// Regression: a DSN holding its password, with another part wrong, asked for
// a password ("no terminal" without one) and hid the driver's reason.
void TestOdbcConnection::driversReason()
{
    QFETCH(QString, database);
    QFETCH(bool, asked);
    QFETCH(QString, message);
    FakePrompt prompt;
    prompt.answer = Login{m_pg.user.toStdString(), m_pg.password.toStdString()};
    TestDataset dataset;
    dataset.setDatabase(database.toStdString());
    dataset.setStatement("SELECT 1");
    dataset.setLoginPrompt(&prompt);
    QString said;
    try {
        dataset.open();
    } catch (const QueryError &error) {
        said = QString::fromUtf8(error.what());
    }
    QVERIFY2(message.isEmpty() ? said.isEmpty() : said.contains(message), qPrintable(said));
    QVERIFY2(!said.contains(m_pg.password) && !said.contains(m_maria.password), "password shown");
    QCOMPARE(prompt.asked, asked ? 1 : 0);
}

void TestOdbcConnection::textBeyondAscii_data()
{
    QTest::addColumn<QString>("engine");
    QTest::newRow("PostgreSQL") << "postgresql";
    QTest::newRow("MariaDB") << "mariadb";
    QTest::newRow("SQLite") << "sqlite";
}
// The statement goes to the driver as UTF-16, and names and values come back
// as UTF-8: a two-byte and a four-byte character, in a value far longer than
// one piece read. (The SQLite driver turns a character beyond U+FFFF in the
// statement itself into garbage, so there the value makes its own.)
void TestOdbcConnection::textBeyondAscii()
{
    QFETCH(QString, engine);
    const bool sqlite = engine == u"sqlite";
    const std::string emoji = sqlite ? "' || char(128512) || '" : "😀";
    const std::string name = engine == u"mariadb" ? "`naïve`" : "\"naïve\"";
    const std::string repeat = sqlite ? "replace(hex(zeroblob(20000)), '00', 'é" + emoji + "')"
                                      : "repeat('é😀', 20000)";
    TestDataset dataset;
    dataset.setDatabase(database(engine));
    dataset.setStatement("SELECT 'Zoë " + emoji + "' AS " + name + ", " + repeat + " AS long_text");
    dataset.open();
    QCOMPARE(dataset.fieldName(0), std::string("naïve"));
    QCOMPARE(testsupport::cellText(dataset, 0), QByteArray("Zoë 😀"));
    QByteArray expected;
    for (int i = 0; i < 20000; ++i)
        expected += "é😀";
    QCOMPARE(testsupport::cellText(dataset, 1), expected);
}

QTEST_GUILESS_MAIN(TestOdbcConnection)
#include "tst_odbcconnection.moc"
