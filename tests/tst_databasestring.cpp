// The database string: which engine it names, and redaction that leaves
// nothing libpq would read as a password.
#include "query/databasestring.h"

#include <QtTest>

#include <libpq-fe.h>

class TestDatabaseString : public QObject
{
    Q_OBJECT

private slots:
    void serverOrFile_data();
    void serverOrFile();
    void redact_data();
    void redact();
};

void TestDatabaseString::serverOrFile_data()
{
    QTest::addColumn<QString>("database");
    QTest::addColumn<bool>("server");
    QTest::newRow("demo") << "" << false;
    QTest::newRow("relative file") << "shop.db" << false;
    QTest::newRow("absolute file") << "/data/shop.sqlite" << false;
    QTest::newRow("file URI") << "file:shop.db?mode=ro" << false;
    QTest::newRow("file name with equals sign") << "/data/a=b.db" << false;
    QTest::newRow("postgresql URI") << "postgresql://u@h/d" << true;
    QTest::newRow("postgres URI") << "postgres://h" << true;
    QTest::newRow("keywords") << "host=h dbname=d" << true;
    QTest::newRow("service") << "service=sales" << true;
}

void TestDatabaseString::serverOrFile()
{
    QFETCH(QString, database);
    QFETCH(bool, server);
    QCOMPARE(isServerDatabase(database.toStdString()), server);
}

void TestDatabaseString::redact_data()
{
    QTest::addColumn<QString>("database");
    QTest::addColumn<QString>("expected");

    QTest::newRow("keyword form") << "host=h password=secret dbname=d" << "host=h dbname=d";
    QTest::newRow("quoted password with blank and quote")
        << "host=h password='a b\\'c' dbname=d" << "host=h dbname=d";
    QTest::newRow("blanks around equals") << "host=h password = x user=u" << "host=h user=u";
    QTest::newRow("password first") << "password=x host=h" << "host=h";
    QTest::newRow("no password") << "service=prod" << "service=prod";
    QTest::newRow("ssl key password") << "host=h sslpassword=k" << "host=h";
    QTest::newRow("URI user info") << "postgresql://u:secret@h:5432/d" << "postgresql://u@h:5432/d";
    QTest::newRow("URI parameter") << "postgres://h/d?sslmode=require&password=x&user=u"
                                   << "postgres://h/d?sslmode=require&user=u";
    QTest::newRow("URI with only a password parameter") << "postgresql://h/d?password=x"
                                                        << "postgresql://h/d";
    QTest::newRow("URI without user") << "postgresql://h/d" << "postgresql://h/d";
    QTest::newRow("SQLite file untouched") << "/tmp/password=x.db" << "/tmp/password=x.db";

    // Strings that a hand-made reader got wrong: each left a password behind.
    QTest::newRow("URI password with question mark")
        << "postgresql://ann:pa?ss@db/s" << "postgresql://ann@db/s";
    QTest::newRow("URI percent-encoded parameter name")
        << "postgresql://h/db?pass%77ord=secret" << "postgresql://h/db";
    QTest::newRow("escaped blank before the password")
        << "application_name=a\\ b password=secret" << "application_name='a b'";
    QTest::newRow("empty host value") << "host== password=secret" << "host='='";
    QTest::newRow("escaped blank inside the password") << "host=db password=se\\ cret"
                                                       << "host=db";
    QTest::newRow("unparsable keyword text")
        << "host=db password='open" << QString(kUnreadableDatabase);
    QTest::newRow("unparsable URI") << "postgresql://u:s3cr%zzet@h/d"
                                    << QString(kUnreadableDatabase);
}

void TestDatabaseString::redact()
{
    QFETCH(QString, database);
    QFETCH(QString, expected);
    const std::string redacted = redactedDatabase(database.toStdString());
    QCOMPARE(QString::fromStdString(redacted), expected);
    if (isServerDatabase(redacted) && redacted != kUnreadableDatabase) {
        // The oracle: libpq itself finds no password in what is kept.
        char *error = nullptr;
        PQconninfoOption *options = PQconninfoParse(redacted.c_str(), &error);
        QVERIFY2(options, "the redacted string must stay readable to libpq");
        for (PQconninfoOption *o = options; o->keyword; ++o)
            if (QByteArray(o->keyword).endsWith("password"))
                QVERIFY2(!o->val || !*o->val, o->keyword);
        PQconninfoFree(options);
    }
}

QTEST_GUILESS_MAIN(TestDatabaseString)
#include "tst_databasestring.moc"
