// The database string: which engine it names, and redaction that leaves
// nothing libpq, or the MariaDB engine, would read as a password.
#include "query/databasestring.h"
#include "query/odbc/odbcstring.h"

#include <QtTest>

#include <libpq-fe.h>

// Tests the database-string functions against tables of literal strings. Redaction is also checked
// by running what it keeps back through libpq's own parser.
class TestDatabaseString : public QObject
{
    Q_OBJECT

private slots:
    void serverOrFile_data();
    void serverOrFile();
    void kind_data();
    void kind();
    void redact_data();
    void redact();
    void scrub_data();
    void scrub();
    void existingFileIsAFile_data();
    void existingFileIsAFile();
    void odbcPassword_data();
    void odbcPassword();
    void user_data();
    void user();
    void odbcLogin_data();
    void odbcLogin();
};

// Each row states only whether the string names a server; kind_data covers which engine it names.
void TestDatabaseString::serverOrFile_data()
{
    QTest::addColumn<QString>("database");
    QTest::addColumn<bool>("server");
    // An empty string counts as no server.
    QTest::newRow("demo") << "" << false;
    QTest::newRow("relative file") << "shop.db" << false;
    QTest::newRow("absolute file") << "/data/shop.sqlite" << false;
    QTest::newRow("file URI") << "file:shop.db?mode=ro" << false;
    // Expected to be a file even though it contains an '='. Compare the bare a=b.db in
    // existingFileIsAFile, which reads as keywords when no such file exists.
    QTest::newRow("file name with equals sign") << "/data/a=b.db" << false;
    QTest::newRow("postgresql URI") << "postgresql://u@h/d" << true;
    QTest::newRow("postgres URI") << "postgres://h" << true;
    QTest::newRow("keywords") << "host=h dbname=d" << true;
    QTest::newRow("service") << "service=sales" << true;
    QTest::newRow("mariadb address") << "mariadb://u@h:3306/d" << true;
    QTest::newRow("mysql address") << "mysql://h" << true;
    // Regression: a scheme in another case was taken for an SQLite file name.
    QTest::newRow("upper-case postgresql URI") << "POSTGRESQL://u@h/d" << true;
    QTest::newRow("mixed-case mariadb address") << "MariaDB://u@h/d" << true;
    // A colon without a known scheme does not make a server address.
    QTest::newRow("relative file with a colon") << "backup:2024.db" << false;
    QTest::newRow("file URI with authority") << "file:///data/shop.db" << false;
    // The scheme is matched whole: mysqlx is not taken for mysql.
    QTest::newRow("unknown scheme") << "mysqlx://u@h/d" << false;
    // The odbc prefix marks a server in any letter case.
    QTest::newRow("odbc DSN") << "odbc:DSN=sales" << true;
    QTest::newRow("odbc driver") << "ODBC:Driver={PostgreSQL Unicode};Server=h" << true;
}

void TestDatabaseString::kind_data()
{
    QTest::addColumn<QString>("database");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("engineReads");
    const int file = int(DatabaseKind::SqliteFile), pg = int(DatabaseKind::Postgres),
              maria = int(DatabaseKind::MariaDb), unknown = int(DatabaseKind::Unknown);
    QTest::newRow("relative file with a colon") << "backup:2024.db" << file << "backup:2024.db";
    QTest::newRow("file URI") << "file:shop.db?mode=ro" << file << "file:shop.db?mode=ro";
    QTest::newRow("file URI in capitals") << "FILE:///tmp/a.db" << file << "file:///tmp/a.db";
    QTest::newRow("upper-case postgresql") << "POSTGRESQL://u@h/d" << pg << "postgresql://u@h/d";
    QTest::newRow("mixed-case postgres") << "Postgres://h/D" << pg << "postgres://h/D";
    QTest::newRow("keywords") << "Host=h" << pg << "Host=h";
    QTest::newRow("mixed-case mariadb") << "MariaDB://u@h/D" << maria << "mariadb://u@h/D";
    QTest::newRow("upper-case mysql") << "MYSQL://h" << maria << "mysql://h";
    // Unknown schemes are kept exactly as written, jdbc included.
    QTest::newRow("mysqlx") << "mysqlx://u@h/d" << unknown << "mysqlx://u@h/d";
    QTest::newRow("made-up scheme") << "foo://u@h/d" << unknown << "foo://u@h/d";
    QTest::newRow("jdbc") << "jdbc:postgresql://h/d" << unknown << "jdbc:postgresql://h/d";
    const int odbc = int(DatabaseKind::Odbc);
    QTest::newRow("odbc") << "odbc:DSN=sales;UID=ann" << odbc << "odbc:DSN=sales;UID=ann";
    QTest::newRow("odbc in capitals") << "ODBC:DSN=sales" << odbc << "ODBC:DSN=sales";
    QTest::newRow("odbc in mixed case") << "OdBc:dsn=Sales" << odbc << "OdBc:dsn=Sales";
    // An empty ODBC string is still ODBC.
    QTest::newRow("odbc, empty") << "odbc:" << odbc << "odbc:";
    // Not lower-cased as a scheme: the driver reads it all as written.
    QTest::newRow("odbc with a scheme-like key") << "ODBC:Ab://x=1" << odbc << "ODBC:Ab://x=1";
    // The prefix must start the string; here it does not, so the name falls back to a file.
    QTest::newRow("odbc, not a prefix") << "myodbc:DSN=x" << file << "myodbc:DSN=x";
}

void TestDatabaseString::kind()
{
    QFETCH(QString, database);
    QFETCH(int, kind);
    QFETCH(QString, engineReads);
    // Kind and engine text are both computed from the same std::string form of the row.
    QCOMPARE(int(databaseKind(database.toStdString())), kind);
    QCOMPARE(QString::fromStdString(engineDatabase(database.toStdString())), engineReads);
}

void TestDatabaseString::serverOrFile()
{
    QFETCH(QString, database);
    QFETCH(bool, server);
    // Only the server-or-file answer is checked; the engine kind has its own test.
    QCOMPARE(isServerDatabase(database.toStdString()), server);
}

// expected is the exact redacted text, or kUnreadableDatabase when the string cannot be read with
// certainty.
void TestDatabaseString::redact_data()
{
    QTest::addColumn<QString>("database");
    QTest::addColumn<QString>("expected");

    // The pair goes together with the blank that separated it.
    QTest::newRow("keyword form") << "host=h password=secret dbname=d"
                                  << "host=h dbname=d";
    // A quoted value is removed whole, including its escaped quote and blank.
    QTest::newRow("quoted password with blank and quote") << "host=h password='a b\\'c' dbname=d"
                                                          << "host=h dbname=d";
    QTest::newRow("blanks around equals") << "host=h password = x user=u"
                                          << "host=h user=u";
    QTest::newRow("password first") << "password=x host=h"
                                    << "host=h";
    QTest::newRow("no password") << "service=prod"
                                 << "service=prod";
    QTest::newRow("ssl key password") << "host=h sslpassword=k"
                                      << "host=h";
    QTest::newRow("URI user info") << "postgresql://u:secret@h:5432/d"
                                   << "postgresql://u@h:5432/d";
    QTest::newRow("URI parameter") << "postgres://h/d?sslmode=require&password=x&user=u"
                                   << "postgres://h/d?sslmode=require&user=u";
    QTest::newRow("URI with only a password parameter") << "postgresql://h/d?password=x"
                                                        << "postgresql://h/d";
    QTest::newRow("URI without user") << "postgresql://h/d"
                                      << "postgresql://h/d";
    QTest::newRow("SQLite file untouched") << "/tmp/password=x.db"
                                           << "/tmp/password=x.db";

    // Strings that a hand-made reader got wrong: each left a password behind.
    QTest::newRow("URI password with question mark") << "postgresql://ann:pa?ss@db/s"
                                                     << "postgresql://ann@db/s";
    QTest::newRow("URI percent-encoded parameter name") << "postgresql://h/db?pass%77ord=secret"
                                                        << "postgresql://h/db";
    // Keyword output is rewritten rather than cut: the escaped blank comes back as a quoted value
    // 'a b'.
    QTest::newRow("escaped blank before the password") << "application_name=a\\ b password=secret"
                                                       << "application_name='a b'";
    // The value '=' of host comes back quoted.
    QTest::newRow("empty host value") << "host== password=secret"
                                      << "host='='";
    QTest::newRow("escaped blank inside the password") << "host=db password=se\\ cret"
                                                       << "host=db";
    // An unterminated quote makes the whole string unreadable.
    QTest::newRow("unparsable keyword text")
        << "host=db password='open" << QString(kUnreadableDatabase);
    // libpq cannot read this one; the password goes by its place in the text.
    QTest::newRow("unparsable URI") << "postgresql://u:s3cr%zzet@h/d"
                                    << "postgresql://u@h/d";
    // Without user info there is no place in the text to cut, so the result is the unreadable
    // marker.
    QTest::newRow("unparsable URI without user info")
        << "postgresql://h/d?sslmode=%zz&password=x" << QString(kUnreadableDatabase);
    // Regression: libpq reads "pa" as a port here, so its password check saw none.
    QTest::newRow("URI password with a slash") << "postgresql://u:pa/ss@h/d"
                                               << "postgresql://u@h/d";
    // An '@' after the port, in the path, is not user info and is kept.
    QTest::newRow("port and an at sign in the database name") << "postgresql://h:5432/a@b"
                                                              << "postgresql://h:5432/a@b";

    QTest::newRow("mariadb user info") << "mariadb://ann:secret@db:3306/shop"
                                       << "mariadb://ann@db:3306/shop";
    // A percent-encoded password is dropped together with its colon.
    QTest::newRow("mysql password with @, / and ?") << "mysql://ann:p%40ss%2Fw%3Frd@db/shop"
                                                    << "mysql://ann@db/shop";
    // Unencoded, the user part ends at the '/': whatever it is read as, the
    // text meant as a password is never shown.
    QTest::newRow("mysql password with unencoded @, / and ?")
        << "mysql://ann:p@ss/w?rd@db/shop" << QString(kUnreadableDatabase);
    QTest::newRow("password read up to the last @ would be host and options")
        << "mysql://ann:p@ss/w?rd=1@db/shop" << QString(kUnreadableDatabase);
    QTest::newRow("port read up to the last @ would be a password")
        << "mariadb://db:3307/w?socket=/s@db" << QString(kUnreadableDatabase);
    QTest::newRow("at sign in the socket option, no password")
        << "mariadb://ann@localhost/sales?socket=/srv/db/a@b.sock"
        << "mariadb://ann@localhost/sales?socket=/srv/db/a@b.sock";
    QTest::newRow("at sign in the socket option, password")
        << "mariadb://ann:pw@localhost/sales?socket=/srv/db/a@b.sock"
        << QString(kUnreadableDatabase);
    // With an empty user name, the ":secret@" part goes entirely, '@' included.
    QTest::newRow("mariadb password alone") << "mariadb://:secret@db/shop"
                                            << "mariadb://db/shop";
    // Password options go whether named plainly, as ssl_passphrase, or with percent-encoding;
    // other options stay.
    QTest::newRow("mariadb password options")
        << "mariadb://db/shop?ssl-mode=REQUIRED&password=x&ssl_passphrase=y&pass%77ord=z"
        << "mariadb://db/shop?ssl-mode=REQUIRED";
    // A percent-encoded socket path in the host place is kept as written.
    QTest::newRow("mariadb socket path kept")
        << "mariadb://ann:secret@%2Frun%2Fmysqld%2Fmysqld.sock/shop"
        << "mariadb://ann@%2Frun%2Fmysqld%2Fmysqld.sock/shop";
    QTest::newRow("mariadb without password") << "mariadb://ann@db"
                                              << "mariadb://ann@db";
    QTest::newRow("unparsable mariadb address")
        << "mariadb://u:s3cr%zzet@h/d" << QString(kUnreadableDatabase);

    // Regression: each of these was taken for an SQLite file name and kept
    // its password, on screen and in settings.ini.
    QTest::newRow("upper-case postgresql URI") << "POSTGRESQL://u:pw@h/db"
                                               << "postgresql://u@h/db";
    // Known schemes come back lower-cased.
    QTest::newRow("mixed-case mariadb address") << "MariaDB://u:pw@h/db"
                                                << "mariadb://u@h/db";
    // Unknown schemes still lose the password part of their user info.
    QTest::newRow("mysqlx address") << "mysqlx://u:pw@h:33060/db"
                                    << "mysqlx://u@h:33060/db";
    QTest::newRow("made-up scheme") << "foo://u:pw@h/db"
                                    << "foo://u@h/db";
    // A failover list: libpq tries each host in turn.
    QTest::newRow("URI host list with a password")
        << "postgresql://ann:secret@h1:5432,h2:5433/d?target_session_attrs=read-only"
        << "postgresql://ann@h1:5432,h2:5433/d?target_session_attrs=read-only";
    QTest::newRow("URI host list, at sign in the database name")
        << "postgresql://h1:5432,h2:5433/a@b?target_session_attrs=any"
        << "postgresql://h1:5432,h2:5433/a@b?target_session_attrs=any";
    QTest::newRow("URI host list without ports, password parameter")
        << "postgresql://h1,h2/d?password=secret&target_session_attrs=primary"
        << "postgresql://h1,h2/d?target_session_attrs=primary";
    QTest::newRow("keyword host list")
        << "host=h1,h2 port=5432,5433 password=secret target_session_attrs=any"
        << "host=h1,h2 port=5432,5433 target_session_attrs=any";
    QTest::newRow("jdbc parameters") << "jdbc:postgresql://h/db?user=u&password=pw&ssl=true"
                                     << "jdbc:postgresql://h/db?user=u&ssl=true";
    QTest::newRow("unknown scheme, password with a slash") << "foo://u:p/w@h/db"
                                                           << "foo://u@h/db";
    QTest::newRow("unknown scheme, port and an at sign in the path") << "foo://h:1/a@b"
                                                                     << "foo://h:1/a@b";
    // Parameter names are matched after decoding and in any case, PWD included. An unknown scheme
    // keeps its case, and the fragment stays.
    QTest::newRow("unknown scheme, encoded and upper-case parameter")
        << "FOO://h/db?Pass%77ord=pw&PWD=pw&x=1#top"
        << "FOO://h/db?x=1#top";
    // Text after '#' that holds a password goes from the '#' part on, leaving "#a".
    QTest::newRow("unknown scheme, password after a number sign") << "foo://h/db?x=1#a?password=pw"
                                                                  << "foo://h/db?x=1#a";
    // File URIs lose password parameters too.
    QTest::newRow("file URI password parameter") << "file:shop.db?mode=ro&password=pw"
                                                 << "file:shop.db?mode=ro";
    QTest::newRow("relative file with a colon") << "backup:2024.db"
                                                << "backup:2024.db";
    // Found by the fuzzer: the engine reads a user name, a URI reader a password.
    QTest::newRow("mariadb user name that reads as a password parameter")
        << "MariaDB://b?Password=pw@h/db"
        << "mariadb://b";

    // Regression: each of these was shown with its password, and stored with
    // it once a run succeeded. Whatever the engine, what some reader would
    // take for a password leaves a string that cannot be read with certainty.
    QTest::newRow("sqlserver address with a password attribute")
        << "sqlserver://h;user=u;password=secretpw" << QString(kUnreadableDatabase);
    // Semicolon attributes after a URI cannot be cut with certainty, so the result is unreadable.
    QTest::newRow("jdbc sqlserver address")
        << "jdbc:sqlserver://h:1433;databaseName=db;user=u;password=secretpw"
        << QString(kUnreadableDatabase);
    // A password inside a braced value is reported as unreadable rather than cut.
    QTest::newRow("odbc password inside psqlODBC's pqopt")
        << "odbc:Driver={PostgreSQL Unicode};Server=127.0.0.1;pqopt={password=secretpw}"
        << QString(kUnreadableDatabase);
    QTest::newRow("odbc brace left open before the password")
        << "odbc:Driver={PostgreSQL Unicode;Server=127.0.0.1;PWD=secretpw"
        << QString(kUnreadableDatabase);
    // Not a URI the code knows, but a password-like shape makes even a would-be file name
    // unreadable.
    QTest::newRow("oracle thin address, read as a file name")
        << "jdbc:oracle:thin:u/secretpw@h:1521:db" << QString(kUnreadableDatabase);
    QTest::newRow("user/password@host, read as a file name")
        << "u/secretpw@h" << QString(kUnreadableDatabase);
    QTest::newRow("newline before an address, read as a file name")
        << "\npostgresql://u:secretpw@h/db" << QString(kUnreadableDatabase);
    // Braced text without password-like content is kept as written.
    QTest::newRow("odbc pqopt without a password")
        << "odbc:Driver={PostgreSQL Unicode};pqopt={sslmode=require}"
        << "odbc:Driver={PostgreSQL Unicode};pqopt={sslmode=require}";
    // An '@' inside a plain path is not user info.
    QTest::newRow("file name with an at sign in a folder") << "/srv/db/a@b.sqlite"
                                                           << "/srv/db/a@b.sqlite";

    // ODBC connection strings: the password attribute goes, the rest stays
    // as written; the prefix comes back in lower case.
    QTest::newRow("odbc PWD") << "odbc:DSN=sales;UID=ann;PWD=secret"
                              << "odbc:DSN=sales;UID=ann";
    // Password keys are matched in any case, and their attribute goes wherever it sits.
    QTest::newRow("odbc Password") << "odbc:DSN=sales;Password=secret;UID=ann"
                                   << "odbc:DSN=sales;UID=ann";
    // The prefix comes back lower-case; the attribute keys keep theirs.
    QTest::newRow("odbc pwd in lower case") << "ODBC:dsn=sales;pwd=secret"
                                            << "odbc:dsn=sales";
    QTest::newRow("odbc PassWord in mixed case") << "odbc:DSN=sales;PassWord=secret"
                                                 << "odbc:DSN=sales";
    // A leading password goes together with the ';' after it.
    QTest::newRow("odbc password first") << "odbc:PWD=secret;DSN=sales;UID=ann"
                                         << "odbc:DSN=sales;UID=ann";
    QTest::newRow("odbc password in the middle") << "odbc:DSN=sales;PWD=secret;UID=ann"
                                                 << "odbc:DSN=sales;UID=ann";
    // A trailing ';' of the original string stays.
    QTest::newRow("odbc password last, trailing semicolon") << "odbc:DSN=sales;PWD=secret;"
                                                           << "odbc:DSN=sales;";
    // Only the prefix is left when the password was the sole attribute.
    QTest::newRow("odbc password alone") << "odbc:PWD=secret"
                                         << "odbc:";
    QTest::newRow("odbc empty password") << "odbc:DSN=sales;PWD=;UID=ann"
                                         << "odbc:DSN=sales;UID=ann";
    // Braces hold ';', and '}}' stands for one brace, so the value runs to the final '}'. The ';'
    // before PWD goes too.
    QTest::newRow("odbc braces with semicolon and doubled brace")
        << "odbc:Driver={PostgreSQL Unicode};Server=127.0.0.1;Port=5432;Database=shop;UID=ann;"
           "PWD={p;w}}d}"
        << "odbc:Driver={PostgreSQL Unicode};Server=127.0.0.1;Port=5432;Database=shop;UID=ann";
    // The braced value swallows text that looks like a UID and a closing brace, all removed as one
    // attribute.
    QTest::newRow("odbc braced password in the middle")
        << "odbc:DSN=x;PWD={se;cret=1;UID=eve}}};UID=ann"
        << "odbc:DSN=x;UID=ann";
    // The blanks before the key go with the attribute; the blank after the ';' stays in front of
    // UID.
    QTest::newRow("odbc blanks around the key") << "odbc:DSN=sales;  pWd  =secret ; UID=ann"
                                                << "odbc:DSN=sales; UID=ann";
    // Every password attribute goes, not just the first.
    QTest::newRow("odbc two passwords") << "odbc:PWD=secret;DSN=x;Password={pw}"
                                        << "odbc:DSN=x";
    QTest::newRow("odbc no password") << "odbc:DSN=sales;UID=ann"
                                      << "odbc:DSN=sales;UID=ann";
    // The driver manager reads no password here, but a driver that reads
    // braces otherwise (psqlODBC's pqopt={password=...}) would.
    QTest::newRow("odbc password-like text in a braced value")
        << "odbc:Driver={a;PWD=b};DSN=x" << QString(kUnreadableDatabase);
    // Keys are matched whole: SSLPWD is not a password key.
    QTest::newRow("odbc password-like key that is none") << "odbc:SSLPWD=k;DSN=x"
                                                         << "odbc:SSLPWD=k;DSN=x";
    // Text between a closing brace and the next ';' goes with the password:
    // a driver that reads on past the brace takes it for part of it.
    QTest::newRow("odbc text after the closing brace") << "odbc:DSN=x;PWD={se}cret;UID=a"
                                                       << "odbc:DSN=x;UID=a";
    // The driver manager starts the next attribute right after a brace.
    QTest::newRow("odbc password right after a brace") << "odbc:Server={h}PWD=secret;UID=a"
                                                       << "odbc:UID=a";
    // An unclosed brace runs to the end, so UID=a goes with the password.
    QTest::newRow("odbc unclosed brace") << "odbc:DSN=x;PWD={secret;UID=a"
                                         << "odbc:DSN=x";
}

// Beyond the exact text, each result must also hold no password, be stable under a second
// redaction, and read cleanly in libpq where it applies.
void TestDatabaseString::redact()
{
    QFETCH(QString, database);
    QFETCH(QString, expected);
    const std::string redacted = redactedDatabase(database.toStdString());
    QCOMPARE(QString::fromStdString(redacted), expected);
    QVERIFY2(holdsNoPassword(redacted) || redacted == kUnreadableDatabase,
             "the engine still finds a password");
    // A plain text check for the two words most rows use as passwords; it passes only if neither
    // appears anywhere in what is kept.
    QVERIFY2(redacted.find("pw") == std::string::npos &&
                 redacted.find("secret") == std::string::npos,
             redacted.c_str());
    // ODBC results are checked by the ODBC attribute reader as well.
    if (databaseKind(redacted) == DatabaseKind::Odbc)
        QVERIFY2(!odbcHoldsPassword(odbcConnectionString(redacted)), redacted.c_str());
    // Redacting again changes nothing, so a kept string stays the same each time it is redacted.
    QCOMPARE(redactedDatabase(redacted), redacted);
    // Only readable Postgres results go to libpq; the unreadable marker is not a connection
    // string.
    if (databaseKind(redacted) == DatabaseKind::Postgres && redacted != kUnreadableDatabase) {
        // The oracle: libpq itself finds no password in what is kept.
        char *error = nullptr;
        // PQconninfoParse returns null and sets error when it cannot read the string. Otherwise it
        // returns an option array that ends at a null keyword.
        PQconninfoOption *options = PQconninfoParse(redacted.c_str(), &error);
        QVERIFY2(options, "the redacted string must stay readable to libpq");
        // Matching the keyword's ending covers both password and sslpassword.
        for (PQconninfoOption *o = options; o->keyword; ++o)
            if (QByteArray(o->keyword).endsWith("password"))
                QVERIFY2(!o->val || !*o->val, o->keyword);
        // The option array is released with libpq's own free function.
        PQconninfoFree(options);
    }
}

// The database string says which password to hide. expected is the message with each password
// piece replaced by "(hidden)".
void TestDatabaseString::scrub_data()
{
    QTest::addColumn<QString>("database");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("expected");
    // Regression: libpq's own message quoted part of the password.
    QTest::newRow("password read as a port")
        << "postgresql://u:pa/ss@h/d"
        << "invalid integer value \"pa\" for connection option \"port\""
        << "invalid integer value \"(hidden)\" for connection option \"port\"";
    // A host name from the same string is not hidden, though the string holds a password.
    QTest::newRow("host name stays")
        << "postgresql://ann:x@db.example.org/s"
        << "could not translate host name \"db.example.org\" to address: Name or service not known"
        << "could not translate host name \"db.example.org\" to address: Name or service not known";
    QTest::newRow("SQLite file untouched") << "/tmp/s.db"
                                           << "file \"/tmp/s.db\""
                                           << "file \"/tmp/s.db\"";
    // An echoed PWD attribute is hidden up to its ';'.
    QTest::newRow("odbc attribute echoed")
        << "odbc:DSN=sales;UID=ann;PWD=s3cret"
        << "[unixODBC]bad connection string DSN=sales;UID=ann;PWD=s3cret;X"
        << "[unixODBC]bad connection string DSN=sales;UID=ann;PWD=(hidden);X";
    // Braced values are hidden through their closing brace, doubled braces included.
    QTest::newRow("odbc braced attribute echoed")
        << "odbc:DSN=sales;PWD={p;w}}d}"
        << "login failed (pwd = {p;w}}d}) for ann"
        << "login failed (pwd = (hidden)) for ann";
    QTest::newRow("odbc password with a blank echoed")
        << "odbc:DSN=sales;PWD=a b"
        << "Password=a b rejected"
        << "Password=(hidden) rejected";
    // The value of any password attribute in the message is hidden, even one that differs from the
    // database's password.
    QTest::newRow("odbc attribute of another password echoed")
        << "odbc:DSN=sales;PWD=s3cret"
        << "PASSWORD=other;user=ann"
        << "PASSWORD=(hidden);user=ann";
    // The password is hidden only as a whole word: "hunter22" stays and "hunter2" goes.
    QTest::newRow("odbc password as a word")
        << "odbc:DSN=sales;PWD=hunter2"
        << "user ann, password 'hunter2' rejected; hunter22 is not hunter2"
        << "user ann, password '(hidden)' rejected; hunter22 is not (hidden)";
    // A quoted fragment of the password's written form is hidden too.
    QTest::newRow("odbc quoted piece of the password")
        << "odbc:DSN=sales;PWD={p;w}}d}"
        << "unknown attribute \"w}}d}\""
        << "unknown attribute \"(hidden)\"";
    // With no password in the string, the message is returned unchanged.
    QTest::newRow("odbc, no password: nothing hidden")
        << "odbc:DSN=sales;UID=ann"
        << "[unixODBC][Driver Manager]Data source name not found (DSN=sales)"
        << "[unixODBC][Driver Manager]Data source name not found (DSN=sales)";
}

void TestDatabaseString::scrub()
{
    QFETCH(QString, database);
    QFETCH(QString, message);
    QFETCH(QString, expected);
    // The message comes first and the database string second.
    QCOMPARE(QString::fromStdString(scrubbedMessage(message.toStdString(), database.toStdString())),
             expected);
}

// The same name reads as a file when such a file exists, and otherwise by its form.
void TestDatabaseString::existingFileIsAFile_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("exists");
    QTest::addColumn<int>("kind");
    const int file = int(DatabaseKind::SqliteFile), pg = int(DatabaseKind::Postgres),
              unknown = int(DatabaseKind::Unknown);
    // Regression: a file named a=b.db was read as libpq keywords and refused.
    QTest::newRow("equals sign, file there") << "a=b.db" << true << file;
    QTest::newRow("equals sign, no file") << "a=b.db" << false << pg;
    QTest::newRow("scheme-like name, file there") << "notes://x.db" << true << file;
    QTest::newRow("scheme-like name, no file") << "notes://x.db" << false << unknown;
    QTest::newRow("odbc-like name, file there") << "odbc:x" << true << file;
    QTest::newRow("odbc-like name, no file") << "odbc:x" << false << int(DatabaseKind::Odbc);
    // Because the file exists, the name is shown unchanged even though it looks like an ODBC
    // password.
    QTest::newRow("odbc-like name with a password, file there") << "odbc:PWD=x" << true << file;
}

void TestDatabaseString::existingFileIsAFile()
{
    QFETCH(QString, name);
    QFETCH(bool, exists);
    QFETCH(int, kind);
    // Working in a fresh temporary folder as the current directory makes relative names resolve
    // inside it.
    QTemporaryDir dir;
    const QString previous = QDir::currentPath();
    QVERIFY(QDir::setCurrent(dir.path()));
    if (exists) {
        QVERIFY(QDir().mkpath(QFileInfo(name).path()));
        QFile file(name);
        QVERIFY2(file.open(QIODevice::WriteOnly), qPrintable(file.errorString()));
    }
    const int found = int(databaseKind(name.toStdString()));
    const std::string shown = redactedDatabase(name.toStdString());
    // The old directory is restored before the QCOMPARE below, since a failed compare returns and
    // would otherwise leave it changed.
    QDir::setCurrent(previous);
    QCOMPARE(found, kind);
    // Only a name that exists must come back unchanged from redaction.
    if (exists)
        QCOMPARE(QString::fromStdString(shown), name);
}

// noPassword is the expected answer of holdsNoPassword; odbcHoldsPassword must give the opposite
// answer.
void TestDatabaseString::odbcPassword_data()
{
    QTest::addColumn<QString>("database");
    QTest::addColumn<bool>("noPassword");
    QTest::newRow("DSN only") << "odbc:DSN=sales" << true;
    QTest::newRow("user only") << "odbc:DSN=sales;UID=ann" << true;
    QTest::newRow("PWD") << "odbc:DSN=sales;PWD=x" << false;
    // An empty PWD still counts as a password.
    QTest::newRow("empty PWD") << "odbc:DSN=sales;PWD=" << false;
    QTest::newRow("password in lower case") << "odbc:DSN=sales;password={x;y}" << false;
    QTest::newRow("blanks around the key") << "odbc:DSN=sales; Pwd =x" << false;
    // Text inside braces is not an attribute.
    QTest::newRow("PWD inside braces") << "odbc:Driver={x;PWD=y}" << true;
    // A key without '=' is not a password.
    QTest::newRow("PWD without equals") << "odbc:DSN=sales;PWD" << true;
}

void TestDatabaseString::odbcPassword()
{
    QFETCH(QString, database);
    QFETCH(bool, noPassword);
    QCOMPARE(holdsNoPassword(database.toStdString()), noPassword);
    // holdsNoPassword reads the prefixed string; odbcHoldsPassword reads only the attribute text
    // after the prefix.
    QCOMPARE(odbcHoldsPassword(odbcConnectionString(database.toStdString())), !noPassword);
}

// named is whether odbcUser finds a user key at all, so an empty user (UID=) differs from no user.
void TestDatabaseString::user_data()
{
    QTest::addColumn<QString>("connection");
    QTest::addColumn<bool>("named");
    QTest::addColumn<QString>("user");
    QTest::newRow("none") << "DSN=sales" << false << "";
    QTest::newRow("UID") << "DSN=sales;UID=ann" << true << "ann";
    QTest::newRow("User in any case") << "DSN=sales;uSeR=ann" << true << "ann";
    QTest::newRow("Username") << "USERNAME=ann;DSN=sales" << true << "ann";
    // Braces are removed and '}}' becomes one '}'.
    QTest::newRow("braces") << "DSN=sales;UID={a;n}}n}" << true << "a;n}n";
    QTest::newRow("blanks around the key") << "DSN=sales; uid =ann" << true << "ann";
    QTest::newRow("empty") << "DSN=sales;UID=" << true << "";
    // The driver manager keeps the first of a key it meets twice.
    QTest::newRow("twice") << "UID=ann;UID=bob" << true << "ann";
    // A UID inside a braced value is not seen.
    QTest::newRow("inside braces") << "Driver={x;UID=eve};DSN=s" << false << "";
}

void TestDatabaseString::user()
{
    QFETCH(QString, connection);
    QFETCH(bool, named);
    QFETCH(QString, user);
    const std::optional<std::string> found = ::odbcUser(connection.toStdString());
    QCOMPARE(found.has_value(), named);
    if (found)
        QCOMPARE(QString::fromStdString(*found), user);
}

// Every existing user or password attribute is removed (UID, user, Username, Pwd, PASSWORD). Then
// UID and PWD are appended, braced where needed.
void TestDatabaseString::odbcLogin_data()
{
    QTest::addColumn<QString>("connection");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("expected");
    QTest::newRow("plain") << "DSN=sales" << "ann" << "pw" << "DSN=sales;UID=ann;PWD=pw";
    QTest::newRow("replaces user and password")
        << "DSN=sales;UID=bob;Pwd=old;Server=h;user=x;Username=y;PASSWORD={o;ld}"
        << "ann" << "pw" << "DSN=sales;Server=h;UID=ann;PWD=pw";
    // Values with ';', '{', '}' or '=' are braced, and each '}' is doubled: p;w}d{= gives
    // {p;w}}d{=}.
    QTest::newRow("semicolon, braces, equals")
        << "DSN=sales" << "a;n" << "p;w}d{=" << "DSN=sales;UID={a;n};PWD={p;w}}d{=}";
    // Leading or trailing blanks also need braces.
    QTest::newRow("leading and trailing blanks")
        << "DSN=sales" << " ann" << "pw " << "DSN=sales;UID={ ann};PWD={pw }";
    QTest::newRow("inner blank needs no braces") << "DSN=s" << "ann" << "a b" << "DSN=s;UID=ann;PWD=a b";
    QTest::newRow("empty password") << "DSN=s" << "ann" << "" << "DSN=s;UID=ann;PWD=";
    // "}" becomes {}}} and "{" becomes {{}.
    QTest::newRow("only braces") << "DSN=s" << "}" << "{" << "DSN=s;UID={}}};PWD={{}";
    QTest::newRow("empty connection string") << "" << "ann" << "pw" << "UID=ann;PWD=pw";
    QTest::newRow("trailing semicolon") << "DSN=s;" << "ann" << "pw" << "DSN=s;UID=ann;PWD=pw";
    // Bare PWD and UID keys are removed as well.
    QTest::newRow("password without equals") << "DSN=s;PWD;UID" << "ann" << "pw"
                                              << "DSN=s;UID=ann;PWD=pw";
    // Kept attributes stay as written, blanks and all, before ";UID".
    QTest::newRow("other attributes as written")
        << "Driver={PostgreSQL Unicode};Server=127.0.0.1; Port = 5432 "
        << "ann" << "pw" << "Driver={PostgreSQL Unicode};Server=127.0.0.1;Port = 5432 ;UID=ann;PWD=pw";
    // An unclosed brace is closed before the login attributes are appended.
    QTest::newRow("unclosed brace closed") << "DSN=s;Driver={x;y" << "ann" << "pw"
                                           << "DSN=s;Driver={x;y};UID=ann;PWD=pw";
}

// Round trip: the built string must read back as this user with exactly one password attribute,
// and its redaction must show none of it.
void TestDatabaseString::odbcLogin()
{
    QFETCH(QString, connection);
    QFETCH(QString, user);
    QFETCH(QString, password);
    QFETCH(QString, expected);
    const std::string login =
        odbcWithLogin(connection.toStdString(), user.toStdString(), password.toStdString());
    QCOMPARE(QString::fromStdString(login), expected);
    // Read back, it names the login's user and password and no other.
    QCOMPARE(QString::fromStdString(::odbcUser(login).value_or("(none)")), user);
    int passwords = 0;
    // Counts every attribute with a password key; the login must carry exactly one.
    for (const OdbcAttribute &attribute : odbcAttributes(login)) {
        if (isOdbcPasswordKey(attribute.key)) {
            ++passwords;
            QCOMPARE(QString::fromStdString(attribute.value), password);
        }
    }
    QCOMPARE(passwords, 1);
    QVERIFY(odbcHoldsPassword(login));
    // And its redaction shows none of the password.
    const std::string shown = odbcWithoutPassword(login);
    QVERIFY(!odbcHoldsPassword(shown));
    QCOMPARE(QString::fromStdString(shown).indexOf("PWD"), -1);
}

// No widgets are built, so a GUI-less main is enough.
QTEST_GUILESS_MAIN(TestDatabaseString)
#include "tst_databasestring.moc"
