// Cell text per kind of value, in pinned locales, and its escaping for a
// JavaScript string literal.
#include "export/celltext.h"
#include "export/jsescape.h"
#include "export/sink.h"

#include <QLocale>
#include <QtTest>

#include <cmath>
#include <limits>

// Registers Cell with Qt's meta-type system, so that addColumn<Cell>() and QFETCH(Cell, ...) can
// carry cells as a column of test data.
Q_DECLARE_METATYPE(Cell)

namespace {

// Builds a non-null cell that holds its value in `real`; the kind is Float unless a row passes
// another one, as the Money rows do, and every other member keeps Cell's defaults.
Cell real(double value, FieldKind kind = FieldKind::Float)
{
    Cell cell;
    cell.isNull = false;
    cell.kind = kind;
    cell.real = value;
    return cell;
}

// Holds the value in `integer`; the Boolean rows use this too, so a boolean is an integer that the
// format writes as True for any non-zero value (-7 gives True) and False for 0.
Cell integer(std::int64_t value, FieldKind kind = FieldKind::Integer)
{
    Cell cell;
    cell.isNull = false;
    cell.kind = kind;
    cell.integer = value;
    return cell;
}

// Kind is always Unsigned, with the value in `unsignedValue`, so 18446744073709551615 is written
// as it is and not as -1.
Cell unsignedCell(std::uint64_t value)
{
    Cell cell;
    cell.isNull = false;
    cell.kind = FieldKind::Unsigned;
    cell.unsignedValue = value;
    return cell;
}

// Text, Memo and Decimal cells keep their value in `bytes`; rows that pass a string_view with an
// explicit length can put a NUL inside it.
Cell bytes(FieldKind kind, std::string_view text)
{
    Cell cell;
    cell.isNull = false;
    cell.kind = kind;
    cell.bytes = text;
    return cell;
}

// Fields go into `when` in the order year, month, day, hour, minute, second, microsecond. Time
// rows pass a zero date and Date rows leave the time at zero, which is the midnight that the
// DateTime rows rely on.
Cell when(FieldKind kind, int year, int month, int day, int hour = 0, int minute = 0,
          int second = 0, int microsecond = 0)
{
    Cell cell;
    cell.isNull = false;
    cell.kind = kind;
    cell.when = {year, month, day, hour, minute, second, microsecond};
    return cell;
}

// "C" selects QLocale::c(), the locale the rows call "no regional settings"; any other name, such
// as de_DE or fr_FR, goes to QLocale's name constructor.
QLocale localeNamed(const QString &name)
{
    return name == "C" ? QLocale::c() : QLocale(name);
}

// Runs a single escaper through an OutputBuffer into a StringSink and returns everything the sink
// collected.
std::string escapedText(std::string_view text, bool binary)
{
    StringSink sink;
    {
        OutputBuffer out(sink, 8); // small, so runs cross buffer boundaries
        // The byte escaper writes every byte outside printable ASCII as \xHH, even when the bytes
        // form valid UTF-8; the text escaper keeps valid UTF-8 as it is.
        if (binary)
            appendJsBytesEscaped(out, text);
        else
            appendJsTextEscaped(out, text);
        // The flush hands the bytes still held in the 8-byte buffer to the sink, and the braces
        // end `out` before sink.text() is read.
        out.flush();
    }
    return sink.text();
}

} // namespace

// Three data-driven tests: a CellFormat's text for each kind of value, the same with date and
// number locales taken apart, and JavaScript string escaping.
class TestCellText : public QObject
{
    Q_OBJECT

private slots:
    void cellText_data();
    void cellText();
    void timeAndNumbersApart_data();
    void timeAndNumbersApart();
    void escaping_data();
    void escaping();
};

void TestCellText::cellText_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<Cell>("cell");
    QTest::addColumn<QByteArray>("expected");

    // QByteArray(expected) stops at the first NUL, so the memo row's expected text is rebuilt from
    // the cell in cellText().
    auto row = [](const char *name, const char *locale, Cell cell, const char *expected) {
        QTest::newRow(name) << QString::fromLatin1(locale) << cell << QByteArray(expected);
    };
    const double inf = std::numeric_limits<double>::infinity();

    // A default Cell is null. The "null date" row keeps it null and sets only the kind, and it
    // still writes nothing.
    row("null", "en_US", Cell{}, "");
    row(
        "null date", "en_US",
        [] {
            Cell c;
            c.kind = FieldKind::Date;
            return c;
        }(),
        "");

    // Floats are written with at most 15 significant digits and no trailing zeros. They stay fixed
    // down to 0.0001; 0.00001 turns into 1E-5, with no plus sign and no padding in the exponent.
    row("float 2.50", "en_US", real(2.5), "2.5");
    row("float whole", "en_US", real(100), "100");
    row("float zero", "en_US", real(0), "0");
    // Negative zero loses its sign and is written as "0".
    row("float negative zero", "en_US", real(-0.0), "0");
    row("float negative", "en_US", real(-0.5), "-0.5");
    row("float 0.0001 fixed", "en_US", real(0.0001), "0.0001");
    row("float 0.00001 scientific", "en_US", real(0.00001), "1E-5");
    row("float 0.0015", "en_US", real(0.0015), "0.0015");
    row("float 15 digits fixed", "en_US", real(123456789012345.0), "123456789012345");
    // Sixteen integer digits switch to scientific notation: 1234567890123456 rounds at 15 digits
    // to 1.23456789012346E15.
    row("float 16 digits scientific", "en_US", real(1234567890123456.0), "1.23456789012346E15");
    row("float 1E15", "en_US", real(1e15), "1E15");
    // The sixteenth digit, 5, rounds the fifteenth, 4, up: 123456789012344|5 becomes
    // 1.23456789012345E15.
    row("float tie rounds half up", "en_US", real(1234567890123445.0), "1.23456789012345E15");
    // When rounding at 15 significant digits carries into a new leading digit, the exponent moves
    // up to 16.
    row("float carry into new digit", "en_US", real(9999999999999999.0), "1E16");
    // 0.1 + 0.2 is 0.30000000000000004 as a double; rounding at 15 significant digits gives back
    // 0.3.
    row("float 0.1 + 0.2", "en_US", real(0.1 + 0.2), "0.3");
    row("float 1/3", "en_US", real(1.0 / 3), "0.333333333333333");
    row("float large", "en_US", real(1e100), "1E100");
    row("float max", "en_US", real(1.7976931348623157e308), "1.79769313486232E308");
    row("float smallest subnormal", "en_US", real(5e-324), "4.94065645841247E-324");
    row("float negative scientific", "en_US", real(-2.5e-7), "-2.5E-7");
    // Both infinities are written as INF with no sign, and NaN is written as NAN.
    row("float infinity", "en_US", real(inf), "INF");
    row("float negative infinity", "en_US", real(-inf), "INF");
    row("float not a number", "en_US", real(std::nan("")), "NAN");
    // de_DE changes only the decimal separator; the exponent stays "E".
    row("float German separator", "de_DE", real(2.5), "2,5");
    row("float German scientific", "de_DE", real(-1.5e-5), "-1,5E-5");
    row("money as float", "en_US", real(1234.5, FieldKind::Money), "1234.5");

    row("integer negative", "en_US", integer(-42), "-42");
    row("integer 64-bit min", "en_US", integer(std::numeric_limits<std::int64_t>::min()),
        "-9223372036854775808");
    row("integer 64-bit max", "de_DE", integer(std::numeric_limits<std::int64_t>::max()),
        "9223372036854775807");
    row("unsigned never signed", "en_US", unsignedCell(18446744073709551615ull),
        "18446744073709551615");

    // Decimals come as text and keep every digit, even more than a double holds. Trailing
    // fractional zeros and a bare point are dropped, "-0.000" loses its sign, and the separator
    // follows the locale.
    row("decimal drops trailing zeros", "en_US", bytes(FieldKind::Decimal, "12.50"), "12.5");
    row("decimal drops bare point", "en_US", bytes(FieldKind::Decimal, "100.00"), "100");
    row("decimal keeps every digit", "en_US",
        bytes(FieldKind::Decimal, "-12345678901234567890.123456789"),
        "-12345678901234567890.123456789");
    row("decimal negative zero", "en_US", bytes(FieldKind::Decimal, "-0.000"), "0");
    row("decimal German", "de_DE", bytes(FieldKind::Decimal, "0.0500"), "0,05");

    row("boolean true", "en_US", integer(1, FieldKind::Boolean), "True");
    row("boolean any non-zero", "en_US", integer(-7, FieldKind::Boolean), "True");
    row("boolean false", "en_US", integer(0, FieldKind::Boolean), "False");

    // Text ends at its first NUL and keeps blanks at both ends; Memo keeps the bytes that follow a
    // NUL.
    row("text cut at NUL", "en_US", bytes(FieldKind::Text, std::string_view("ab\0cd", 5)), "ab");
    row("text keeps blanks", "en_US", bytes(FieldKind::Text, "  x  "), "  x  ");
    row("memo keeps NUL", "en_US", bytes(FieldKind::Memo, std::string_view("ab\0cd", 5)),
        QByteArray("ab\0cd", 5).constData());

    // en_US and C write M/D/YY without padding, while de_DE pads to DD.MM.YY.
    row("date US", "en_US", when(FieldKind::Date, 2024, 2, 29), "2/29/24");
    row("date German", "de_DE", when(FieldKind::Date, 2024, 2, 9), "09.02.24");
    row("date no regional settings", "C", when(FieldKind::Date, 2003, 7, 4), "7/4/03");
    // en_US and C use a 12-hour clock, so midnight is 12:00:00 AM; de_DE pads a 24-hour clock.
    row("time US afternoon", "en_US", when(FieldKind::Time, 0, 0, 0, 13, 5, 9), "1:05:09 PM");
    row("time US midnight", "en_US", when(FieldKind::Time, 0, 0, 0, 0, 0, 0), "12:00:00 AM");
    row("time German", "de_DE", when(FieldKind::Time, 0, 0, 0, 7, 5, 9), "07:05:09");
    row("time no regional settings", "C", when(FieldKind::Time, 0, 0, 0, 23, 59, 58),
        "11:59:58 PM");
    // A DateTime at exactly midnight writes only its date; one second later it writes both date
    // and time.
    row("datetime at midnight shows date only", "en_US", when(FieldKind::DateTime, 2024, 1, 31),
        "1/31/24");
    row("datetime with time", "en_US", when(FieldKind::DateTime, 2024, 1, 31, 0, 0, 1),
        "1/31/24 12:00:01 AM");
    row("datetime German", "de_DE", when(FieldKind::DateTime, 1999, 12, 31, 23, 59, 59),
        "31.12.99 23:59:59");

    // CellFormat::iso(), whatever the program's locale (cellText() sets de_DE).
    row("iso date", "iso", when(FieldKind::Date, 2024, 3, 5), "2024-03-05");
    // ISO years are padded to four digits. Past 9999 they take a '+' and six digits, so 12345
    // becomes +012345.
    row("iso date early year", "iso", when(FieldKind::Date, 33, 1, 9), "0033-01-09");
    row("iso date year 9999", "iso", when(FieldKind::Date, 9999, 12, 31), "9999-12-31");
    row("iso date beyond 9999", "iso", when(FieldKind::Date, 12345, 6, 7), "+012345-06-07");
    row("iso date six-digit year", "iso", when(FieldKind::Date, 294276, 12, 31), "+294276-12-31");
    row("iso time", "iso", when(FieldKind::Time, 0, 0, 0, 14, 7, 9), "14:07:09");
    row("iso time midnight", "iso", when(FieldKind::Time, 0, 0, 0, 0, 0, 0), "00:00:00");
    row("iso timestamp", "iso", when(FieldKind::DateTime, 2024, 3, 5, 14, 7, 9),
        "2024-03-05T14:07:09");
    row("iso timestamp keeps midnight", "iso", when(FieldKind::DateTime, 2024, 1, 31),
        "2024-01-31T00:00:00");
    // Fractions drop trailing zeros: 500000 µs gives .5, 123450 gives .12345, and 1 gives .000001.
    row("iso time tenth", "iso", when(FieldKind::Time, 0, 0, 0, 14, 7, 9, 500000), "14:07:09.5");
    row("iso time microsecond", "iso", when(FieldKind::Time, 0, 0, 0, 0, 0, 0, 1),
        "00:00:00.000001");
    row("iso timestamp fraction", "iso", when(FieldKind::DateTime, 2024, 3, 5, 14, 7, 9, 123450),
        "2024-03-05T14:07:09.12345");
    row("iso midnight fraction", "iso", when(FieldKind::DateTime, 2024, 3, 5, 0, 0, 0, 999999),
        "2024-03-05T00:00:00.999999");
    // The regional layouts stop at whole seconds, as the JavaScript file always has.
    row("regional time drops fraction", "de_DE", when(FieldKind::Time, 0, 0, 0, 7, 5, 9, 500000),
        "07:05:09");
    // Regional layouts ignore microseconds, so half a second past midnight still counts as
    // midnight and writes only the date.
    row("regional midnight with fraction shows date only", "en_US",
        when(FieldKind::DateTime, 2024, 1, 31, 0, 0, 0, 500000), "1/31/24");
    // ISO floats always use '.', with the same 15-digit and exponent rules.
    row("iso float", "iso", real(-1.5e-5), "-1.5E-5");
    row("iso float fixed", "iso", real(1234.5678), "1234.5678");
    row("iso float not a number", "iso", real(std::nan("")), "NAN");
    row("iso money", "iso", real(0.000123, FieldKind::Money), "0.000123");
    row("iso decimal", "iso", bytes(FieldKind::Decimal, "-12345678901234567890.1230"),
        "-12345678901234567890.123");
    row("iso integer", "iso", integer(-42), "-42");
    row("iso boolean", "iso", integer(1, FieldKind::Boolean), "True");
    // ISO text passes through unchanged, comma included.
    row("iso text", "iso", bytes(FieldKind::Text, "2,5"), "2,5");
}

void TestCellText::cellText()
{
    QFETCH(QString, locale);
    QFETCH(Cell, cell);
    QFETCH(QByteArray, expected);
    // A memo row carries a NUL; compare whole byte strings.
    if (cell.kind == FieldKind::Memo)
        expected = QByteArray(cell.bytes.data(), static_cast<qsizetype>(cell.bytes.size()));

    // The program's own locale never reaches a format built for another.
    const QLocale before;
    // German is the default locale only while the format is built. A format that read the default
    // locale instead of its argument would show German separators and dates in the en_US rows.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    const CellFormat format = locale == "iso" ? CellFormat::iso() : CellFormat(localeNamed(locale));
    // The default is restored before append(), so the format's output depends only on what it took
    // in when it was built.
    QLocale::setDefault(before);
    std::string text = "kept:"; // append must not clear what is there
    format.append(text, cell);
    // The cell's text must follow "kept:" directly, with nothing cleared and nothing in between.
    QCOMPARE(QByteArray::fromStdString(text), "kept:" + expected);
}

// Dates and times from one locale, the decimal separator from another, as
// LC_TIME and LC_NUMERIC may differ.
void TestCellText::timeAndNumbersApart_data()
{
    QTest::addColumn<QString>("time");
    QTest::addColumn<QString>("numeric");
    QTest::addColumn<QByteArray>("expected"); // 2.5, then a timestamp
    QTest::newRow("German dates, C numbers") << "de_DE"
                                             << "C" << QByteArray("2.5|31.12.99 23:59:59");
    QTest::newRow("C dates, German numbers") << "C"
                                             << "de_DE" << QByteArray("2,5|12/31/99 11:59:59 PM");
    QTest::newRow("US dates, French numbers") << "en_US"
                                              << "fr_FR" << QByteArray("2,5|12/31/99 11:59:59 PM");
    QTest::newRow("French dates, US numbers") << "fr_FR"
                                              << "en_US" << QByteArray("2.5|31/12/1999 23:59:59");
}

void TestCellText::timeAndNumbersApart()
{
    QFETCH(QString, time);
    QFETCH(QString, numeric);
    QFETCH(QByteArray, expected);
    // The first locale gives dates and times and the second gives numbers. The fr_FR rows show
    // day-first dates with a four-digit year and a 24-hour clock.
    const CellFormat format(localeNamed(time), localeNamed(numeric));
    std::string text;
    format.append(text, real(2.5));
    // '|' separates the two values in the expected text.
    text += '|';
    format.append(text, when(FieldKind::DateTime, 1999, 12, 31, 23, 59, 59));
    QCOMPARE(QByteArray::fromStdString(text), expected);
}

void TestCellText::escaping_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<bool>("binary");
    QTest::addColumn<QByteArray>("expected");

    // The input is a QByteArray built with an explicit size, so rows with an embedded NUL keep
    // every byte.
    auto row = [](const char *name, QByteArray input, bool binary, const char *expected) {
        QTest::newRow(name) << input << binary << QByteArray(expected);
    };
    row("plain stays as it is", "Hello, world 123", false, "Hello, world 123");
    // Quote and backslash get a backslash in front; CR, LF and tab become \r, \n and \t; other
    // control bytes, 0x7F among them, become \x with upper-case hex.
    row("quote and backslash", "a\"b\\c", false, "a\\\"b\\\\c");
    row("CR LF", "one\r\ntwo", false, "one\\r\\ntwo");
    row("lone CR", "a\rb", false, "a\\rb");
    row("tab", "a\tb", false, "a\\tb");
    row("other control characters", QByteArray("\x01\x1f\x7f", 3), false, "\\x01\\x1F\\x7F");
    row("NUL", QByteArray("a\0b", 3), false, "a\\x00b");
    row("U+2028", "a\xE2\x80\xA8z", false, "a\\u2028z");
    row("U+2029", "\xE2\x80\xA9", false, "\\u2029");
    row("non-Latin letters kept", "\xE6\x9D\xB1\xE4\xBA\xAC \xCE\x91", false,
        "\xE6\x9D\xB1\xE4\xBA\xAC \xCE\x91");
    row("four-byte character kept", "\xF0\x9F\xAB\x98", false, "\xF0\x9F\xAB\x98");
    row("U+2027 is no line separator", "\xE2\x80\xA7", false, "\xE2\x80\xA7");
    // Every byte of an invalid, truncated, overlong, surrogate or out-of-range UTF-8 sequence is
    // escaped as \xHH on its own.
    row("invalid byte", "a\xFFz", false, "a\\xFFz");
    row("truncated sequence", "\xE2\x80", false, "\\xE2\\x80");
    row("overlong slash", "\xC0\xAF", false, "\\xC0\\xAF");
    row("surrogate", "\xED\xA0\x80", false, "\\xED\\xA0\\x80");
    row("past U+10FFFF", "\xF4\x90\x80\x80", false, "\\xF4\\x90\\x80\\x80");
    // In binary mode, quote, backslash and CR keep their short escapes, while NUL, 0xFF and 0x7F
    // get \xHH.
    row("bytes outside printable ASCII",
        QByteArray("\x00\xFF"
                   "A\"\\\r\x7f",
                   7),
        true, "\\x00\\xFFA\\\"\\\\\\r\\x7F");
    row("bytes that look like UTF-8 stay bytes", "\xC3\xA9", true, "\\xC3\\xA9");
    // 26 letters go through an 8-byte buffer, so a plain run crosses several block boundaries.
    row("long plain run across buffer blocks", "abcdefghijklmnopqrstuvwxyz", false,
        "abcdefghijklmnopqrstuvwxyz");
}

void TestCellText::escaping()
{
    QFETCH(QByteArray, input);
    QFETCH(bool, binary);
    QFETCH(QByteArray, expected);
    // The string_view is built from input.size(), so a NUL inside the input is escaped and does
    // not end it.
    std::string out = escapedText(std::string_view(input.constData(), input.size()), binary);
    QCOMPARE(QByteArray::fromStdString(out), expected);
}

// The tests need no GUI application object.
QTEST_GUILESS_MAIN(TestCellText)
#include "tst_celltext.moc"
