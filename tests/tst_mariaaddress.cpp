// Reading mariadb:// addresses: where the user part ends, and what the
// percent-encoding of each part decodes to.
#include "query/mariadb/mariaaddress.h"
#include "query/queryerror.h"

#include <QtTest>

// Data-driven QtTest class: QtTest calls each *_data slot first to build the rows, then runs the
// matching slot once per row.
class TestMariaAddress : public QObject
{
    Q_OBJECT

private slots:
    void parts_data();
    void parts();
    void malformed_data();
    void malformed();
};

namespace {

// Turns an absent part into "(none)" so the string tables can expect a missing part; a present but
// empty part stays "", which is distinct from absent.
QString orNone(const std::optional<std::string> &part)
{
    return part ? QString::fromStdString(*part) : QStringLiteral("(none)");
}

} // namespace

void TestMariaAddress::parts_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("database");
    QTest::addColumn<QString>("socket");

    QTest::newRow("plain") << "mariadb://ann:pw@db/sales"
                           << "ann"
                           << "pw"
                           << "db"
                           << "sales"
                           << "(none)";
    // Regression: the user part ended at the last '@', so the host became "b.sock".
    QTest::newRow("at sign in the socket option")
        << "mariadb://ann:pw@localhost/sales?socket=/srv/db/a@b.sock"
        << "ann"
        << "pw"
        << "localhost"
        << "sales"
        << "/srv/db/a@b.sock";
    // With no user part, the '@' comes after the '/' that ends the host, so it stays in the
    // database name.
    QTest::newRow("at sign in the database name") << "mysql://db/a@b"
                                                  << "(none)"
                                                  << "(none)"
                                                  << "db"
                                                  << "a@b"
                                                  << "(none)";
    // Decoding happens after the address is split, so the encoded '/' and '?' do not end the user
    // part.
    QTest::newRow("password with @, / and ? percent-encoded")
        << "mysql://ann:p%40ss%2Fw%3Frd@db/shop"
        << "ann"
        << "p@ss/w?rd"
        << "db"
        << "shop"
        << "(none)";
    // The encoded ':' decodes to ':' inside the user name and does not split it from the password.
    QTest::newRow("user name with @ and : percent-encoded") << "mariadb://a%40b%3Ac:x%23y@db"
                                                            << "a@b:c"
                                                            << "x#y"
                                                            << "db"
                                                            << "(none)"
                                                            << "(none)";
    // The expected values require the user part to run to the last '@' before the path, not to the
    // first '@'.
    QTest::newRow("unencoded @ in the password, before the host") << "mariadb://ann:p@ss@db/shop"
                                                                  << "ann"
                                                                  << "p@ss"
                                                                  << "db"
                                                                  << "shop"
                                                                  << "(none)";
}

void TestMariaAddress::parts()
{
    QFETCH(QString, address);
    QFETCH(QString, user);
    QFETCH(QString, password);
    QFETCH(QString, host);
    QFETCH(QString, database);
    QFETCH(QString, socket);
    // Each optional part is compared through orNone, so a row must say "(none)" wherever a part
    // should be absent.
    const MariaAddress parsed = parseMariaAddress(address.toStdString());
    QCOMPARE(orNone(parsed.user), user);
    QCOMPARE(orNone(parsed.password), password);
    QCOMPARE(orNone(parsed.host), host);
    QCOMPARE(orNone(parsed.database), database);
    QCOMPARE(orNone(parsed.socket), socket);
}

void TestMariaAddress::malformed_data()
{
    QTest::addColumn<QString>("address");
    // Read as a URI, the '/' ends the host part: "p" is no port.
    QTest::newRow("unencoded / in the password") << "mysql://ann:p/w@db/shop";
    // Split at the '@' before the first '/', the host is "ss" and the '?' opens the option
    // "rd@db/shop", which has no '=' and no value.
    QTest::newRow("unencoded ? in the password, no value") << "mysql://ann:p@ss/w?rd@db/shop";
    // The '#' cuts the host off from "/shop".
    QTest::newRow("number sign after the host") << "mariadb://db#x/shop";
}

void TestMariaAddress::malformed()
{
    QFETCH(QString, address);
    try {
        parseMariaAddress(address.toStdString());
        // Only a QueryError passes; any other exception escapes the catch and fails the row.
        QFAIL("the address was read");
    } catch (const QueryError &error) {
        // The error message must not repeat the "p/w" text from the first row's password.
        QVERIFY2(!QString::fromUtf8(error.what()).contains(u"p/w"), error.what());
    }
}

// The moc include below is needed because the Q_OBJECT class is declared in this .cpp file.
QTEST_GUILESS_MAIN(TestMariaAddress)
#include "tst_mariaaddress.moc"
