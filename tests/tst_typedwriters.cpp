// The JSON, ES module and CSV writers over a cursor fixture: every kind of
// value byte for byte, the files' layout, field names kept apart, and the
// files read back by Node.js (JSON.parse, import()) and Python's csv module.
#include "typedsupport.h"

#include "export/csvwriter.h"
#include "export/jsonwriter.h"
#include "export/sink.h"
#include "query/cursor.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>
#include <limits>
#include <vector>

namespace {

// A cell whose bytes it owns.
struct Value
{
    // The cell as the writers receive it. For text, decimal and binary kinds, its bytes come from
    // the bytes member below.
    Cell cell;
    // Owning the bytes here keeps them alive for as long as the Value, so cell() can hand out a
    // view of them.
    std::string bytes;
};

// Only the kind is set. The default-constructed Cell's isNull is left as it is, while of() is what
// clears it.
Value nullOf(FieldKind kind)
{
    Value v;
    v.cell.kind = kind;
    return v;
}

Value of(FieldKind kind)
{
    Value v;
    v.cell.isNull = false;
    v.cell.kind = kind;
    return v;
}

// Stores n as an Integer cell.
Value integer(std::int64_t n)
{
    Value v = of(FieldKind::Integer);
    v.cell.integer = n;
    return v;
}

// Stores n as an Unsigned cell, so values above the int64 range can be tested.
Value unsignedInteger(std::uint64_t n)
{
    Value v = of(FieldKind::Unsigned);
    v.cell.unsignedValue = n;
    return v;
}

// Stores x as a real number, Float unless another kind is given. Money uses the same field.
Value real(double x, FieldKind kind = FieldKind::Float)
{
    Value v = of(kind);
    v.cell.real = x;
    return v;
}

// Stores the bytes that a Text, Memo, Decimal, Binary or Variant cell views.
Value withBytes(FieldKind kind, std::string bytes)
{
    Value v = of(kind);
    v.bytes = std::move(bytes);
    return v;
}

// A Boolean keeps its value in the integer member: 1 for true, 0 for false.
Value boolean(bool b)
{
    Value v = of(FieldKind::Boolean);
    v.cell.integer = b;
    return v;
}

// Stores the date and time parts that Date, Time and DateTime cells are written from.
Value when(FieldKind kind, DateTimeParts parts)
{
    Value v = of(kind);
    v.cell.when = parts;
    return v;
}

// An in-memory Cursor over fixed rows that feeds the writers exactly the cells each test builds.
class TypedCursor : public Cursor
{
public:
    // Every field is a Variant, but for those `kinds` names.
    TypedCursor(std::vector<std::string> names, std::vector<std::vector<Value>> rows,
                std::vector<FieldKind> kinds = {})
        : m_names(std::move(names)), m_rows(std::move(rows)), m_kinds(std::move(kinds))
    {
        // Any field without a kind given is padded with Variant. A field of kind Variant is
        // written by each cell's own kind.
        m_kinds.resize(m_names.size(), FieldKind::Variant);
    }

    int fieldCount() const override { return static_cast<int>(m_names.size()); }
    const std::string &fieldName(int field) const override { return m_names[field]; }
    FieldKind fieldKind(int field) const override { return m_kinds[std::size_t(field)]; }
    // The count is known in advance, and write() passes it to the writers for their progress.
    std::int64_t recordCount() override { return static_cast<std::int64_t>(m_rows.size()); }
    void first() override { m_row = 0; }
    void next() override { ++m_row; }
    // With no rows, the cursor is at eof right after first().
    bool eof() const override { return m_row >= m_rows.size(); }
    Cell cell(int field) const override
    {
        const Value &value = m_rows[m_row][static_cast<std::size_t>(field)];
        Cell cell = value.cell;
        // Empty bytes as the row store hands them out: a view of no data.
        if (!value.bytes.empty())
            cell.bytes = value.bytes;
        return cell;
    }
    // The clone copies every row and starts at the first record, not at this cursor's position.
    std::unique_ptr<Cursor> clone() override
    {
        return std::make_unique<TypedCursor>(m_names, m_rows, m_kinds);
    }

private:
    std::vector<std::string> m_names;
    std::vector<std::vector<Value>> m_rows;
    std::vector<FieldKind> m_kinds;
    std::size_t m_row = 0;
};

enum class Format
{
    Json,
    Module,
    Csv
};

// Runs one writer over the cursor into a string and returns whatever was written, including a
// stopped, partial file. When complete is given, it receives the writer's result.
QByteArray write(TypedCursor &cursor, Format format, const ProgressReceiver &progress = {},
                 const std::atomic<bool> *stop = nullptr, bool *complete = nullptr)
{
    StringSink sink;
    // A small buffer, so that long values cross its end.
    OutputBuffer out(sink, 64);
    // CSV has a writer of its own. JSON and the module share writeJson, with a flag for the
    // module's form.
    const bool done = format == Format::Csv
                          ? writeCsv(out, cursor, cursor.recordCount(), progress, stop)
                          : writeJson(out, cursor, cursor.recordCount(), format == Format::Module,
                                      progress, stop);
    if (complete)
        *complete = done;
    // Flushing before reading the sink is needed because up to 64 bytes may still wait in the
    // buffer.
    out.flush();
    return QByteArray::fromStdString(sink.text());
}

// A shorthand with every field of kind Variant, so each value is written by its cell's kind.
QByteArray write(std::vector<std::string> names, std::vector<std::vector<Value>> rows,
                 Format format)
{
    TypedCursor cursor(std::move(names), std::move(rows));
    return write(cursor, format);
}

// Every byte value, 0 to 255.
std::string everyByte()
{
    std::string bytes;
    for (int i = 0; i < 256; ++i)
        bytes += static_cast<char>(i);
    return bytes;
}

// Returns the file's path, or an empty string if it could not be written in full.
QString writeFile(const QTemporaryDir &dir, const QString &name, const QByteArray &bytes)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return {};
    return path;
}

// A program's standard output, or an empty array (and a warning) on failure.
QByteArray output(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    // Closing standard input lets a program that reads it see the end at once instead of waiting.
    process.closeWriteChannel();
    // A timeout of 60 s or a non-zero exit counts as failure. The program's standard error then
    // goes to the warning.
    if (!process.waitForFinished(60000) || process.exitCode() != 0) {
        qWarning("%s failed: %s", qPrintable(program), process.readAllStandardError().constData());
        return {};
    }
    return process.readAllStandardOutput();
}

// One value and everything expected of it: the bytes of each file, and what the clients read back.
struct Case
{
    const char *name;
    Value value;
    QByteArray json;    // the value in a JSON record
    QByteArray csv;     // the field in a CSV line
    QString type, text; // as JavaScript reads the JSON: typeof and String()
    QString csvText;    // as Python's csv module reads the field
};

// Every kind of value, and how each file writes it and each client reads it.
std::vector<Case> cases()
{
    std::vector<Case> all;
    // 2^53 = 9007199254740992 is the largest integer below which every integer is exact in a
    // double. Beyond it, JSON writes integers as strings so that no digit is lost.
    const std::int64_t p53 = std::int64_t(1) << 53;
    const auto row = [&all](const char *name, Value value, const QByteArray &json,
                            const QByteArray &csv, const QString &type, const QString &text,
                            const QString &csvText) {
        all.push_back({name, std::move(value), json, csv, type, text, csvText});
    };
    // Numbers: whole within 2^53, strings beyond.
    row("null", nullOf(FieldKind::Integer), "null", "", "null", "", "");
    row("null text", nullOf(FieldKind::Text), "null", "", "null", "", "");
    row("zero", integer(0), "0", "0", "number", "0", "0");
    row("2^53", integer(p53), "9007199254740992", "9007199254740992", "number", "9007199254740992",
        "9007199254740992");
    // 2^53 + 1 has no exact double, so JSON quotes it, while CSV writes the digits as they are.
    row("2^53 + 1", integer(p53 + 1), "\"9007199254740993\"", "9007199254740993", "string",
        "9007199254740993", "9007199254740993");
    row("-2^53", integer(-p53), "-9007199254740992", "-9007199254740992", "number",
        "-9007199254740992", "-9007199254740992");
    row("-2^53 - 1", integer(-p53 - 1), "\"-9007199254740993\"", "-9007199254740993", "string",
        "-9007199254740993", "-9007199254740993");
    row("int64 min", integer(std::numeric_limits<std::int64_t>::min()), "\"-9223372036854775808\"",
        "-9223372036854775808", "string", "-9223372036854775808", "-9223372036854775808");
    row("int64 max", integer(std::numeric_limits<std::int64_t>::max()), "\"9223372036854775807\"",
        "9223372036854775807", "string", "9223372036854775807", "9223372036854775807");
    row("unsigned 2^53", unsignedInteger(std::uint64_t(p53)), "9007199254740992",
        "9007199254740992", "number", "9007199254740992", "9007199254740992");
    // The largest uint64, 18446744073709551615, is likewise a JSON string.
    row("unsigned max", unsignedInteger(std::numeric_limits<std::uint64_t>::max()),
        "\"18446744073709551615\"", "18446744073709551615", "string", "18446744073709551615",
        "18446744073709551615");
    // Floating point: the shortest text that reads back the same.
    row("0.1", real(0.1), "0.1", "0.1", "number", "0.1", "0.1");
    // The sign of negative zero is kept in both files.
    row("-0", real(-0.0), "-0", "-0", "number", "-0", "-0");
    row("min subnormal", real(std::numeric_limits<double>::denorm_min()), "5e-324", "5e-324",
        "number", "5e-324", "5e-324");
    row("min normal", real(std::numeric_limits<double>::min()), "2.2250738585072014e-308",
        "2.2250738585072014e-308", "number", "2.2250738585072014e-308", "2.2250738585072014e-308");
    row("max", real(std::numeric_limits<double>::max()), "1.7976931348623157e+308",
        "1.7976931348623157e+308", "number", "1.7976931348623157e+308", "1.7976931348623157e+308");
    row("lowest", real(std::numeric_limits<double>::lowest()), "-1.7976931348623157e+308",
        "-1.7976931348623157e+308", "number", "-1.7976931348623157e+308",
        "-1.7976931348623157e+308");
    // 1e21 is where JavaScript's number text switches to exponent form, and the writers match it.
    row("1e21", real(1e21), "1e+21", "1e+21", "number", "1e+21", "1e+21");
    row("whole", real(100), "100", "100", "number", "100", "100");
    // The double value of 0.1f is printed with its own shortest digits, not as "0.1".
    row("float of a single", real(double(0.1f)), "0.10000000149011612", "0.10000000149011612",
        "number", "0.10000000149011612", "0.10000000149011612");
    // JSON has no infinities or NaN, so they become null there. CSV writes them as Infinity,
    // -Infinity and NaN, which Python reads as text.
    row("infinity", real(std::numeric_limits<double>::infinity()), "null", "Infinity", "null", "",
        "Infinity");
    row("-infinity", real(-std::numeric_limits<double>::infinity()), "null", "-Infinity", "null",
        "", "-Infinity");
    row("NaN", real(std::numeric_limits<double>::quiet_NaN()), "null", "NaN", "null", "", "NaN");
    row("money", real(-1234.5, FieldKind::Money), "-1234.5", "-1234.5", "number", "-1234.5",
        "-1234.5");
    // Decimals: every digit, as strings.
    row("30 digits", withBytes(FieldKind::Decimal, "123456789012345678901234567890.123456789"),
        "\"123456789012345678901234567890.123456789\"", "123456789012345678901234567890.123456789",
        "string", "123456789012345678901234567890.123456789",
        "123456789012345678901234567890.123456789");
    // Decimal text is normalised: leading zeros and a plus sign are dropped, a bare point gets its
    // 0, trailing zeros of the scale stay, and "-0.00" loses its sign.
    row("scale kept", withBytes(FieldKind::Decimal, "-0012.50"), "\"-12.50\"", "-12.50", "string",
        "-12.50", "-12.50");
    row("bare point", withBytes(FieldKind::Decimal, ".5"), "\"0.5\"", "0.5", "string", "0.5",
        "0.5");
    row("negative zero decimal", withBytes(FieldKind::Decimal, "-0.00"), "\"0.00\"", "0.00",
        "string", "0.00", "0.00");
    row("plus sign", withBytes(FieldKind::Decimal, "+7."), "\"7\"", "7", "string", "7", "7");
    row("true", boolean(true), "true", "true", "boolean", "true", "true");
    row("false", boolean(false), "false", "false", "boolean", "false", "false");
    // Dates and times in ISO 8601.
    row("date", when(FieldKind::Date, {2024, 3, 5}), "\"2024-03-05\"", "2024-03-05", "string",
        "2024-03-05", "2024-03-05");
    // Years are padded to four digits. Years above 9999 get a plus sign and at least six digits,
    // as ISO 8601's expanded years do.
    row("year 44", when(FieldKind::Date, {44, 3, 15}), "\"0044-03-15\"", "0044-03-15", "string",
        "0044-03-15", "0044-03-15");
    row("year 10000", when(FieldKind::Date, {10000, 1, 1}), "\"+010000-01-01\"", "+010000-01-01",
        "string", "+010000-01-01", "+010000-01-01");
    row("year 5874897", when(FieldKind::Date, {5874897, 12, 31}), "\"+5874897-12-31\"",
        "+5874897-12-31", "string", "+5874897-12-31", "+5874897-12-31");
    // The parts run year, month, day, hour, minute, second and microseconds. A Time uses only the
    // last four.
    row("time", when(FieldKind::Time, {0, 0, 0, 14, 7, 9}), "\"14:07:09\"", "14:07:09", "string",
        "14:07:09", "14:07:09");
    row("midnight", when(FieldKind::Time, {}), "\"00:00:00\"", "00:00:00", "string", "00:00:00",
        "00:00:00");
    row("timestamp", when(FieldKind::DateTime, {2024, 3, 5, 14, 7, 9}), "\"2024-03-05T14:07:09\"",
        "2024-03-05T14:07:09", "string", "2024-03-05T14:07:09", "2024-03-05T14:07:09");
    // Trailing zeros of the fraction are dropped: 500000 µs is written ".5", while 120001 µs keeps
    // all six digits.
    row("time with a tenth", when(FieldKind::Time, {0, 0, 0, 14, 7, 9, 500000}),
        "\"14:07:09.5\"", "14:07:09.5", "string", "14:07:09.5", "14:07:09.5");
    row("timestamp with microseconds", when(FieldKind::DateTime, {2024, 3, 5, 0, 0, 0, 120001}),
        "\"2024-03-05T00:00:00.120001\"", "2024-03-05T00:00:00.120001", "string",
        "2024-03-05T00:00:00.120001", "2024-03-05T00:00:00.120001");
    // A DateTime with only date parts still gets "T00:00:00".
    row("timestamp at midnight", when(FieldKind::DateTime, {1999, 12, 31}),
        "\"1999-12-31T00:00:00\"", "1999-12-31T00:00:00", "string", "1999-12-31T00:00:00",
        "1999-12-31T00:00:00");
    // Binary in base64; empty bytes are not NULL.
    row("no bytes", withBytes(FieldKind::Binary, ""), "\"\"", "\"\"", "string", "", "");
    // Binary is base64 with its "=" padding. One byte gives two characters and "==", two bytes
    // give three and "=".
    row("one byte", withBytes(FieldKind::Binary, std::string(1, '\xff')), "\"/w==\"",
        "/w==", "string", "/w==", "/w==");
    row("two bytes", withBytes(FieldKind::Binary, std::string("\0\xff", 2)), "\"AP8=\"",
        "AP8=", "string", "AP8=", "AP8=");
    row("three bytes", withBytes(FieldKind::Binary, "abc"), "\"YWJj\"", "YWJj", "string", "YWJj",
        "YWJj");
    // The expected base64 of all 256 bytes comes from Qt's toBase64 instead of being written out.
    const QByteArray bytes = QByteArray::fromStdString(everyByte()).toBase64();
    row("every byte", withBytes(FieldKind::Binary, everyByte()), '"' + bytes + '"', bytes, "string",
        QString::fromLatin1(bytes), QString::fromLatin1(bytes));
    // Text.
    row("empty text", withBytes(FieldKind::Text, ""), "\"\"", "\"\"", "string", "", "");
    row("plain", withBytes(FieldKind::Text, "hello"), "\"hello\"", "hello", "string", "hello",
        "hello");
    // A quote is backslash-escaped in JSON. In CSV it is doubled and the field quoted.
    row("quotes", withBytes(FieldKind::Text, "say \"hi\""), "\"say \\\"hi\\\"\"",
        "\"say \"\"hi\"\"\"", "string", "say \"hi\"", "say \"hi\"");
    // A comma is plain in JSON, but in CSV it forces the field into quotes.
    row("comma", withBytes(FieldKind::Text, "a,b"), "\"a,b\"", "\"a,b\"", "string", "a,b", "a,b");
    // CSV keeps the raw CR LF and LF inside a quoted field. JSON escapes them as \r and \n.
    row("line ends", withBytes(FieldKind::Text, "a\r\nb\n"), "\"a\\r\\nb\\n\"", "\"a\r\nb\n\"",
        "string", "a\r\nb\n", "a\r\nb\n");
    // JSON escapes the control characters below 0x20 and the backslash, but leaves DEL and "/" as
    // they are. CSV writes all of them raw, without quotes.
    row("controls", withBytes(FieldKind::Text, "\x01\x1f\x7f\t\b\f\\ /"),
        "\"\\u0001\\u001f\x7f\\t\\b\\f\\\\ /\"", "\x01\x1f\x7f\t\b\f\\ /", "string",
        "\x01\x1f\x7f\t\b\f\\ /", "\x01\x1f\x7f\t\b\f\\ /");
    // The quote comes at the very end of the value, so its escape closes the text.
    row("long with a quote at the end",
        withBytes(FieldKind::Text, "a long line of plain words then \""),
        "\"a long line of plain words then \\\"\"", "\"a long line of plain words then \"\"\"",
        "string", "a long line of plain words then \"", "a long line of plain words then \"");
    row("text ends at NUL", withBytes(FieldKind::Text, std::string("ab\0cd", 5)), "\"ab\"", "ab",
        "string", "ab", "ab");
    row("memo keeps NUL", withBytes(FieldKind::Memo, std::string("ab\0cd", 5)), "\"ab\\u0000cd\"",
        QByteArray("ab\0cd", 5), "string", QString::fromUtf8("ab\0cd", 5),
        QString::fromUtf8("ab\0cd", 5));
    // U+2028 and U+2029 are escaped in JSON. They are valid in JSON strings, but older JavaScript
    // did not allow them in string literals, and the module is JavaScript. CSV leaves them raw.
    row("line separators", withBytes(FieldKind::Text, "a\u2028b\u2029c"), "\"a\\u2028b\\u2029c\"",
        "a\u2028b\u2029c", "string", u"a\u2028b\u2029c"_qs, u"a\u2028b\u2029c"_qs);
    // Other characters outside ASCII, and "</script>", are written unescaped as UTF-8.
    row("characters", withBytes(FieldKind::Text, "Zo\u00eb \U0001F600 </script>"),
        "\"Zo\u00eb \U0001F600 </script>\"", "Zo\u00eb \U0001F600 </script>", "string",
        u"Zo\u00eb \U0001F600 </script>"_qs, u"Zo\u00eb \U0001F600 </script>"_qs);
    // A lone \xff and a cut-short three-byte sequence each become a single U+FFFD, and the ASCII
    // after them is kept.
    row("ill-formed UTF-8",
        withBytes(FieldKind::Text, "a\xff"
                                   "b\xe2\x82"
                                   "c"),
        "\"a\uFFFDb\uFFFDc\"", "a\uFFFDb\uFFFDc", "string", u"a\uFFFDb\uFFFDc"_qs,
        u"a\uFFFDb\uFFFDc"_qs);
    // The quote after the broken lead byte is not swallowed into the replacement; it is still
    // escaped on its own.
    row("ill-formed with a quote", withBytes(FieldKind::Text, "\xc3\"x"), "\"\uFFFD\\\"x\"",
        "\"\uFFFD\"\"x\"", "string", u"\uFFFD\"x"_qs, u"\uFFFD\"x"_qs);
    // A Variant field's cell goes by its own kind.
    Value variant = withBytes(FieldKind::Variant, "as stored");
    row("variant", variant, "\"as stored\"", "as stored", "string", "as stored", "as stored");
    return all;
}

} // namespace

// Registering Value lets whole Values travel through the test-data table.
Q_DECLARE_METATYPE(Value)

class TestTypedWriters : public QObject
{
    Q_OBJECT

private slots:
    void values_data();
    void values();
    void clientsReadEveryValue();
    void illFormedTextAsDecodersReadIt();
    void decimalFieldIsAlwaysText();
    void layout();
    void emptyResult();
    void duplicateNamesStayApart();
    void protoFieldIsAProperty();
    void progressAndStop();
};

void TestTypedWriters::values_data()
{
    QTest::addColumn<Value>("value");
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QByteArray>("csv");
    for (const Case &c : cases())
        QTest::newRow(c.name) << c.value << c.json << c.csv;
}

void TestTypedWriters::values()
{
    QFETCH(Value, value);
    QFETCH(QByteArray, json);
    QFETCH(QByteArray, csv);
    // A single record in JSON is "[", the record, "]", each on its own line.
    QCOMPARE(write({"v"}, {{value}}, Format::Json), "[\n{\"v\":" + json + "}\n]\n");
    QCOMPARE(write({"v"}, {{value}}, Format::Module),
             "export const fields = [\"v\"];\nexport default [\n{\"v\":" + json + "}\n];\n");
    // A second field, so that a NULL does not make an empty line.
    QCOMPARE(write({"v", "n"}, {{value, integer(1)}}, Format::Csv), "v,n\r\n" + csv + ",1\r\n");
}

// Every value above in one column, one record each: Node.js and Python read
// each as the table says.
void TestTypedWriters::clientsReadEveryValue()
{
    std::vector<std::vector<Value>> rows;
    const std::vector<Case> all = cases();
    for (const Case &c : all)
        rows.push_back({c.value, integer(std::int64_t(rows.size()))});
    TypedCursor cursor({"v", "n"}, rows);
    QTemporaryDir dir;
    const QString json = writeFile(dir, "all.json", write(cursor, Format::Json));
    const QString module = writeFile(dir, "all.mjs", write(cursor, Format::Module));
    const QString csv = writeFile(dir, "all.csv", write(cursor, Format::Csv));
    for (const QString &path : {json, module, csv}) {
        const bool isCsv = path == csv;
        const typedsupport::Loaded loaded = path == json     ? typedsupport::loadJson(path)
                                            : path == module ? typedsupport::loadModule(path)
                                                             : typedsupport::loadCsv(path);
        QVERIFY2(loaded.ok, qPrintable(loaded.why));
        QCOMPARE(loaded.fields, (QStringList{"v", "n"}));
        QCOMPARE(loaded.records.size(), qsizetype(all.size()));
        for (std::size_t i = 0; i < all.size(); ++i) {
            const Case &c = all[i];
            // Only the first field, the value under test, is checked.
            const typedsupport::Read &read = loaded.records[qsizetype(i)][0];
            const QString where = QStringLiteral("%1 in %2").arg(c.name, path);
            // The CSV reader gives only text, so only csvText is compared. The JSON and module
            // readers give both the type and the text.
            if (isCsv) {
                QVERIFY2(read.text == c.csvText, qPrintable(where + ": " + read.text));
            } else {
                QVERIFY2(read.type == c.type && read.text == c.text,
                         qPrintable(where + ": " + read.type + " " + read.text));
            }
        }
    }
}

// Ill-formed UTF-8 becomes U+FFFD exactly as the WHATWG decoder of Node.js
// and browsers and Python's "replace" read the same bytes, sequence by
// sequence (Unicode's maximal subparts).
void TestTypedWriters::illFormedTextAsDecodersReadIt()
{
    // Each sample goes into its own record of both files, and also, as hex, to Node.js and to
    // Python for them to decode.
    const QList<QByteArray> samples{"\x80",
                                    "\xbf\x80",
                                    "\xc0\xaf",
                                    "\xc2",
                                    "\xc2x",
                                    "\xe0\x80\x80",
                                    "\xe0\xa0",
                                    "\xe0\xa0x",
                                    "\xed\xa0\x80",
                                    "\xed\x9f\xbf",
                                    "\xf0\x9f\x98",
                                    "\xf0\x9f\x98\"",
                                    "\xf0\x80\x80\x80",
                                    "\xf4\x90\x80\x80",
                                    "\xf5\x80",
                                    "\xff\xfe",
                                    "a\xe2\x82\xac"
                                    "b\xe2\x82",
                                    "\xe1\x80\xe2\xf0\x91\x92\xf1\xbf\x41",
                                    "\xef\xbf\xbd",
                                    "plain, \"quoted\"\xff"};
    std::vector<std::vector<Value>> rows;
    QStringList hex;
    for (const QByteArray &sample : samples) {
        // Every sample is a Memo, with an integer as the second field.
        rows.push_back({withBytes(FieldKind::Memo, sample.toStdString()), integer(0)});
        // Hex carries the raw bytes through the command line unchanged, so the decoders see
        // exactly the bytes the writers saw.
        hex << QString::fromLatin1(sample.toHex());
    }
    TypedCursor cursor({"v", "n"}, rows);
    QTemporaryDir dir;
    const typedsupport::Loaded json =
        typedsupport::loadJson(writeFile(dir, "bad.json", write(cursor, Format::Json)));
    QVERIFY2(json.ok, qPrintable(json.why));
    const typedsupport::Loaded csv =
        typedsupport::loadCsv(writeFile(dir, "bad.csv", write(cursor, Format::Csv)));
    QVERIFY2(csv.ok, qPrintable(csv.why));

    // Node.js decodes each hex argument with a default TextDecoder, which is UTF-8 with
    // replacement, and prints the texts as one JSON array.
    const QJsonArray byNode =
        QJsonDocument::fromJson(
            output(QStringLiteral(ZARNO_NODE),
                   QStringList{
                       QStringLiteral("-e"),
                       QStringLiteral("process.stdout.write(JSON.stringify(process.argv.slice(1)"
                                      ".map(h => new TextDecoder().decode(Buffer.from(h, "
                                      "'hex')))))")} +
                       hex))
            .array();
    // Python decodes each argument with 'replace' and prints a JSON array in the same order.
    const QJsonArray byPython =
        QJsonDocument::fromJson(
            output(
                QStringLiteral(ZARNO_PYTHON),
                QStringList{QStringLiteral("-c"),
                            QStringLiteral("import json, sys; json.dump([bytes.fromhex(h).decode("
                                           "'utf-8', 'replace') for h in sys.argv[1:]], "
                                           "sys.stdout)")} +
                    hex))
            .array();
    // Equal sizes show that both programs ran and read every sample.
    QCOMPARE(byNode.size(), samples.size());
    QCOMPARE(byPython.size(), samples.size());
    for (qsizetype i = 0; i < samples.size(); ++i) {
        // The JSON file as read is compared with Node.js's decoding, and the CSV file as read with
        // Python's.
        QCOMPARE(json.records[i][0].text, byNode[i].toString());
        QCOMPARE(csv.records[i][0].text, byPython[i].toString());
    }
}

// SQLite keeps a whole number in a DECIMAL column as an integer; in JSON a
// decimal field's values are strings all the same, so that code reads the
// field one way.
void TestTypedWriters::decimalFieldIsAlwaysText()
{
    const std::vector<std::vector<Value>> rows{
        {integer(24), integer(24)},
        {withBytes(FieldKind::Decimal, "9.90"), withBytes(FieldKind::Decimal, "9.90")},
        {unsignedInteger(7), unsignedInteger(7)},
        {real(2.5), real(2.5)},
        {nullOf(FieldKind::Integer), nullOf(FieldKind::Integer)}};
    // "price" is declared Decimal and "plain" Integer, while each cell keeps its own kind.
    TypedCursor cursor({"price", "plain"}, rows, {FieldKind::Decimal, FieldKind::Integer});
    // In the Decimal field, integer and unsigned cells become strings ("24", "7"), but the real
    // 2.5 stays a number. In "plain", each cell goes by its own kind. NULL is null in both fields.
    QCOMPARE(write(cursor, Format::Json),
             "[\n{\"price\":\"24\",\"plain\":24},\n{\"price\":\"9.90\",\"plain\":\"9.90\"},\n"
             "{\"price\":\"7\",\"plain\":7},\n{\"price\":2.5,\"plain\":2.5},\n"
             "{\"price\":null,\"plain\":null}\n]\n");
    // CSV writes both fields the same way, and the NULL record is a bare comma.
    QCOMPARE(write(cursor, Format::Csv),
             "price,plain\r\n24,24\r\n9.90,9.90\r\n7,7\r\n2.5,2.5\r\n,\r\n");
}

void TestTypedWriters::layout()
{
    const std::vector<std::vector<Value>> rows{{integer(1), withBytes(FieldKind::Text, "a")},
                                               {integer(2), nullOf(FieldKind::Text)}};
    // Records are separated by ",\n". The last one is followed by a newline and the closing
    // bracket.
    QCOMPARE(write({"id", "name"}, rows, Format::Json),
             "[\n{\"id\":1,\"name\":\"a\"},\n{\"id\":2,\"name\":null}\n]\n");
    QCOMPARE(write({"id", "name"}, rows, Format::Module),
             "export const fields = [\"id\",\"name\"];\nexport default [\n"
             "{\"id\":1,\"name\":\"a\"},\n{\"id\":2,\"name\":null}\n];\n");
    QCOMPARE(write({"id", "name"}, rows, Format::Csv), "id,name\r\n1,a\r\n2,\r\n");
    // Field names are escaped and quoted as any text.
    QCOMPARE(write({"a \"b\"", "c,d", "\xe2\x80\xa8", ""}, {}, Format::Csv),
             "\"a \"\"b\"\"\",\"c,d\",\xe2\x80\xa8,\"\"\r\n");
    // The module's fields line escapes names as JSON strings, "\n" included. With no records, it
    // is followed by an empty default array.
    QCOMPARE(write({"a \"b\"", "\n"}, {}, Format::Module),
             "export const fields = [\"a \\\"b\\\"\",\"\\n\"];\nexport default [\n];\n");
}

void TestTypedWriters::emptyResult()
{
    // With no records, JSON is an empty array on two lines and CSV is only the header line.
    QCOMPARE(write({"id", "name"}, {}, Format::Json), "[\n]\n");
    QCOMPARE(write({"id", "name"}, {}, Format::Module),
             "export const fields = [\"id\",\"name\"];\nexport default [\n];\n");
    QCOMPARE(write({"id", "name"}, {}, Format::Csv), "id,name\r\n");
    QTemporaryDir dir;
    // The empty files must still load, and the module must still report its field list.
    const typedsupport::Loaded json =
        typedsupport::loadJson(writeFile(dir, "empty.json", write({"id"}, {}, Format::Json)));
    QVERIFY2(json.ok, qPrintable(json.why));
    QVERIFY(json.records.isEmpty());
    const typedsupport::Loaded module =
        typedsupport::loadModule(writeFile(dir, "empty.mjs", write({"id"}, {}, Format::Module)));
    QVERIFY2(module.ok, qPrintable(module.why));
    QCOMPARE(module.fields, QStringList{"id"});
    QVERIFY(module.records.isEmpty());
}

// A later field whose name is taken gets the first free "_2", "_3", ...
// that no field has; names are made well-formed UTF-8 first.
void TestTypedWriters::duplicateNamesStayApart()
{
    const std::vector<std::string> names{"a", "a", "a_2", "b", "a", "", "", "\xff", "\xef\xbf\xbd"};
    std::vector<Value> record;
    for (std::size_t i = 0; i < names.size(); ++i)
        record.push_back(integer(std::int64_t(i)));
    const QStringList keys{"a", "a_3", "a_2", "b", "a_4", "", "_2", u"\uFFFD"_qs, u"\uFFFD_2"_qs};
    QTemporaryDir dir;
    for (Format format : {Format::Json, Format::Module, Format::Csv}) {
        // The files are named names0, names1 and names2 after the format's value and have no
        // extension. The loader is chosen by format, not by name.
        const QString path = writeFile(dir, QStringLiteral("names%1").arg(int(format)),
                                       write(names, {record}, format));
        const typedsupport::Loaded loaded = format == Format::Json ? typedsupport::loadJson(path)
                                            : format == Format::Module
                                                ? typedsupport::loadModule(path)
                                                : typedsupport::loadCsv(path);
        QVERIFY2(loaded.ok, qPrintable(loaded.why));
        QCOMPARE(loaded.fields, keys);
        QCOMPARE(loaded.records.size(), 1);
        // Field i holds the integer i, so each key is checked against the field it came from.
        for (qsizetype i = 0; i < keys.size(); ++i)
            QCOMPARE(loaded.records[0][i].text, QString::number(i));
    }
}

// In an object literal a plain "__proto__" key sets the prototype; the
// module writes it as a computed key, so it stays the record's property.
void TestTypedWriters::protoFieldIsAProperty()
{
    const std::vector<std::vector<Value>> rows{
        {integer(1), withBytes(FieldKind::Text, "x"), nullOf(FieldKind::Text)}};
    const std::vector<std::string> names{"__proto__", "constructor", "toString"};
    const QByteArray module = write(names, rows, Format::Module);
    // Only "__proto__" becomes a computed key. "constructor" and "toString" stay plain keys.
    QVERIFY(module.contains("{[\"__proto__\"]:1,\"constructor\":\"x\",\"toString\":null}"));
    // JSON keeps a plain "__proto__" key, since JSON.parse makes it an ordinary own property.
    QVERIFY(write(names, rows, Format::Json).contains("{\"__proto__\":1,"));
    QTemporaryDir dir;
    for (const typedsupport::Loaded &loaded :
         {typedsupport::loadModule(writeFile(dir, "proto.mjs", module)),
          typedsupport::loadJson(writeFile(dir, "proto.json", write(names, rows, Format::Json)))}) {
        QVERIFY2(loaded.ok, qPrintable(loaded.why));
        QCOMPARE(loaded.fields, (QStringList{"__proto__", "constructor", "toString"}));
        QCOMPARE(loaded.records[0][0].text, "1");
        QCOMPARE(loaded.records[0][1].text, "x");
        // A NULL under "toString" must read as null and not as the inherited method.
        QCOMPARE(loaded.records[0][2].type, "null");
    }
}

void TestTypedWriters::progressAndStop()
{
    std::vector<std::vector<Value>> rows;
    // 250 records are enough for each percentage from 0 to 100 to be reported.
    for (int i = 0; i < 250; ++i)
        rows.push_back({integer(i)});
    for (Format format : {Format::Json, Format::Module, Format::Csv}) {
        TypedCursor cursor({"n"}, rows);
        QList<int> seen;
        bool complete = false;
        write(
            cursor, format, [&](int percent) { seen << percent; }, nullptr, &complete);
        QVERIFY(complete);
        QList<int> expected;
        for (int p = 0; p <= 100; ++p)
            expected << p;
        // Reaching 100 is also what the module export in tst_typedexport counts on.
        QCOMPARE(seen, expected); // each value once, in order

        // Stopped after the third record (1 %): nothing more is written.
        std::atomic<bool> stop = false;
        // Of 250 records, three is the first count to reach 1 %, since 2 records are 0.8 % and 3
        // are 1.2 %. The stop is raised at that report, so the record holding 2 is the last one
        // written.
        const QByteArray partial = write(
            cursor, format, [&](int percent) { stop = percent >= 1; }, &stop, &complete);
        QVERIFY(!complete);
        // The partial file ends right after that record. JSON and the module get no closing
        // bracket, and CSV gets nothing after that line.
        QVERIFY2(partial.endsWith(format == Format::Csv ? "\r\n2\r\n" : ",\n{\"n\":2}"),
                 partial.right(20).constData());
    }
}

QTEST_GUILESS_MAIN(TestTypedWriters)
#include "tst_typedwriters.moc"
