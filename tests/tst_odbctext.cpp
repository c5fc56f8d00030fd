// Text between UTF-8 and the UTF-16 of ODBC's wide functions: what is valid
// goes through unchanged both ways, and what is not becomes U+FFFD rather
// than bytes a driver or a browser would read otherwise.
#include "query/odbc/odbctext.h"

#include <QtTest>

class TestOdbcText : public QObject
{
    Q_OBJECT

private slots:
    void fromUtf8_data();
    void fromUtf8();
    void toUtf8_data();
    void toUtf8();
};

// Each row pairs raw bytes with the text expected back, and an invalid byte that cannot start or
// continue a sequence becomes its own U+FFFD.
void TestOdbcText::fromUtf8_data()
{
    QTest::addColumn<QByteArray>("utf8");
    QTest::addColumn<QString>("expected");
    QTest::newRow("ASCII") << QByteArray("SELECT 1") << QStringLiteral("SELECT 1");
    QTest::newRow("two, three and four bytes")
        << QByteArray("Zo\xc3\xab \xe2\x82\xac \xf0\x9f\x98\x80") << QStringLiteral("Zoë € 😀");
    // The explicit length keeps the NUL and the 'b' after it, so the conversion must not stop at
    // an embedded NUL.
    QTest::newRow("NUL kept") << QByteArray("a\0b", 3) << QString::fromUtf16(u"a\0b", 3);
    QTest::newRow("lone continuation byte") << QByteArray("a\x80z") << QStringLiteral("a\uFFFDz");
    QTest::newRow("overlong slash") << QByteArray("\xc0\xaf") << QStringLiteral("\uFFFD\uFFFD");
    // ED may only be followed by 80 to 9F, so A0 breaks the sequence and all three bytes are
    // replaced one by one.
    QTest::newRow("encoded surrogate") << QByteArray("\xed\xa0\x80") << QStringLiteral("\uFFFD\uFFFD\uFFFD");
    // F4 may only be followed by 80 to 8F, so 90 breaks it and four replacements come out.
    QTest::newRow("beyond U+10FFFF") << QByteArray("\xf4\x90\x80\x80")
                                     << QStringLiteral("\uFFFD\uFFFD\uFFFD\uFFFD");
    // The two bytes of the unfinished sequence each give one U+FFFD here.
    QTest::newRow("cut at the end") << QByteArray("ok\xe2\x82") << QStringLiteral("ok\uFFFD\uFFFD");
}

void TestOdbcText::fromUtf8()
{
    QFETCH(QByteArray, utf8);
    QFETCH(QString, expected);
    // The size is passed explicitly, so the NUL row survives the string_view.
    const std::u16string wide = utf16FromUtf8(std::string_view(utf8.constData(), std::size_t(utf8.size())));
    QCOMPARE(QString::fromUtf16(wide.data(), qsizetype(wide.size())), expected);
}

void TestOdbcText::toUtf8_data()
{
    QTest::addColumn<QString>("wide");
    QTest::addColumn<QByteArray>("expected");
    QTest::newRow("every width") << QStringLiteral("Zoë € 😀")
                                 << QByteArray("Zo\xc3\xab \xe2\x82\xac \xf0\x9f\x98\x80");
    QTest::newRow("lone high surrogate")
        << QString::fromUtf16(u"a\xd83d" "b", 3) << QByteArray("a\xef\xbf\xbd" "b");
    QTest::newRow("lone low surrogate at the end")
        << QString::fromUtf16(u"a\xde00", 2) << QByteArray("a\xef\xbf\xbd");
    QTest::newRow("surrogates in the wrong order")
        << QString::fromUtf16(u"\xde00\xd83d", 2) << QByteArray("\xef\xbf\xbd\xef\xbf\xbd");
}

void TestOdbcText::toUtf8()
{
    QFETCH(QString, wide);
    QFETCH(QByteArray, expected);
    // Appended: what the buffer held before stays in front.
    std::string out = "x";
    appendUtf8(out, reinterpret_cast<const char16_t *>(wide.utf16()), std::size_t(wide.size()));
    QCOMPARE(QByteArray::fromStdString(out), "x" + expected);
}

QTEST_GUILESS_MAIN(TestOdbcText)
#include "tst_odbctext.moc"
