// Reading the typed formats back in Node.js and Python.
#include "typedsupport.h"

#include "testdataset.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>

#include <sqlite3.h>

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

namespace typedsupport {

namespace {

// How a value becomes [type, text]: the one mapping of the Node.js scripts
// and the Chromium test page.
const char *const kTag = R"(
const tag = v => v === null ? ['null', '']
  : typeof v === 'number' ? ['number', Object.is(v, -0) ? '-0' : String(v)]
  : typeof v === 'string' ? ['string', v]
  : typeof v === 'boolean' ? ['boolean', String(v)]
  : ['other', JSON.stringify(v) + ' of type ' + typeof v];
)";

// Node.js script run with kTag prepended and given the file path and kind as its two arguments
// (with -e they start process.argv at index 1). It fails on ill-formed UTF-8, on a module
// exporting anything besides default and fields, on a record that is not a plain object, and on
// keys out of order. It prints {fields, records}, where each value is a [type, text] pair from
// tag.
const char *const kLoadScript = R"(
const fs = require('fs'), url = require('url');
(async () => {
  const [file, kind] = process.argv.slice(1);
  // The file must be well-formed UTF-8, whoever reads it.
  new TextDecoder('utf-8', {fatal: true}).decode(fs.readFileSync(file));
  let data, fields;
  if (kind === 'module') {
    const m = await import(url.pathToFileURL(file).href);
    const names = Object.keys(m).sort().join();
    if (names !== 'default,fields') throw new Error('the module exports ' + names);
    data = m.default;
    fields = m.fields;
  } else {
    data = JSON.parse(fs.readFileSync(file, 'utf8'));
    fields = Array.isArray(data) && data.length ? Object.keys(data[0]) : [];
  }
  if (!Array.isArray(data) || !Array.isArray(fields)) throw new Error('not an array');
  const records = data.map((r, i) => {
    if (Object.getPrototypeOf(r) !== Object.prototype) throw new Error('record ' + i + ' is no plain object');
    const keys = Object.keys(r);
    if (keys.join('\0') !== fields.join('\0')) throw new Error('record ' + i + ' has the keys ' + keys.join());
    return fields.map(k => tag(r[k]));
  });
  process.stdout.write(JSON.stringify({fields, records}));
})().catch(e => { process.stderr.write(String(e && e.stack || e)); process.exit(1); });
)";

// Prints the SHA-256 and the canonical JSON text of [fields, records] with tag pairs. For the js
// kind it runs the file in a fresh vm context and collects values column-wise: global recordI
// holds field I's values, indexed by record number up to recs.
const char *const kDigestScript = R"(
const fs = require('fs'), url = require('url'), vm = require('vm'), crypto = require('crypto');
(async () => {
  const [file, kind] = process.argv.slice(1);
  let canonical;
  if (kind === 'module') {
    const m = await import(url.pathToFileURL(file).href);
    canonical = JSON.stringify([m.fields, m.default.map(r => m.fields.map(k => tag(r[k])))]);
  } else {
    const ctx = {};
    vm.runInNewContext(fs.readFileSync(file, 'utf8'), ctx);
    const records = [];
    for (let r = 0; r < ctx.recs; ++r) {
      const values = [];
      for (let i = 0; i < ctx.fields; ++i) values.push(tag(ctx['record' + i][r]));
      records.push(values);
    }
    canonical = JSON.stringify([ctx.fields, records]);
  }
  process.stdout.write(JSON.stringify({digest: crypto.createHash('sha256').update(canonical, 'utf8').digest('hex'), canonical}));
})().catch(e => { process.stderr.write(String(e && e.stack || e)); process.exit(1); });
)";

// Python script given the path as sys.argv[1]. It rejects a leading UTF-8 byte order mark before
// decoding. newline='' leaves quoted CR and LF inside fields to the csv reader. strict=True makes
// malformed quoting raise, so the script exits nonzero. Prints every row, header included, as a
// JSON array of string arrays.
const char *const kCsvScript = R"(
import csv, io, json, sys
raw = open(sys.argv[1], 'rb').read()
if raw.startswith(b'\xef\xbb\xbf'):
    sys.exit('the file starts with a byte order mark')
text = raw.decode('utf-8')  # strict: ill-formed UTF-8 fails
rows = list(csv.reader(io.StringIO(text, newline=''), strict=True))
json.dump(rows, sys.stdout)
)";

// Runs program to completion with no input and returns its standard output, even on failure. ok is
// set only for a normal exit with code 0 within two minutes; otherwise why gets the program name
// and its standard error.
QByteArray run(const QString &program, const QStringList &arguments, bool *ok, QString *why)
{
    QProcess process;
    process.start(program, arguments);
    // Closing stdin at once keeps a child that reads input from waiting until the timeout.
    process.closeWriteChannel();
    const bool finished = process.waitForFinished(120000);
    *ok = finished && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    if (!*ok)
        *why = program + QStringLiteral(" failed: ") +
               QString::fromUtf8(process.readAllStandardError());
    return process.readAllStandardOutput();
}

// Shared body of loadJson and loadModule. kTag is prepended so the script can call tag, and kind
// picks the script's branch.
Loaded loadWithNode(const QString &path, const char *kind)
{
    Loaded loaded;
    const QByteArray out =
        run(QStringLiteral(ZARNO_NODE),
            {QStringLiteral("-e"), QString::fromUtf8(kTag) + QString::fromUtf8(kLoadScript), path,
             QString::fromLatin1(kind)},
            &loaded.ok, &loaded.why);
    if (!loaded.ok)
        return loaded;
    // The script's JSON output is turned back into Loaded: fields from "fields", and one list of
    // Read per entry of "records", built from each [type, text] pair.
    const QJsonObject object = QJsonDocument::fromJson(out).object();
    for (const QJsonValue &field : object.value("fields").toArray())
        loaded.fields << field.toString();
    for (const QJsonValue &record : object.value("records").toArray()) {
        QList<Read> values;
        for (const QJsonValue &value : record.toArray())
            values << Read{value.toArray().at(0).toString(), value.toArray().at(1).toString()};
        loaded.records << values;
    }
    return loaded;
}

// Parses the whole of text as a double and fails if any character is left over or the value is out
// of range. For example, "2.5e-7" succeeds, while "2.5x" stops at 'x' and fails. from_chars takes
// no leading '+' or whitespace, and "-0" gives negative zero.
bool readDouble(const QString &text, double &value)
{
    const QByteArray bytes = text.toLatin1();
    const char *end = bytes.constData() + bytes.size();
    const auto result = std::from_chars(bytes.constData(), end, value);
    return result.ec == std::errc() && result.ptr == end;
}

// Bitwise equality, so 0.0 and -0.0 differ by their sign bit, and a NaN equals a NaN with the same
// bits. A plain == would treat both cases the other way.
bool sameDouble(double a, double b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// A Single is compared after rounding both sides to float, so a reader's shorter text still
// matches. For example, 0.1 and 0.10000000149011612 both round to the same float.
bool sameReal(const Want &want, double value)
{
    if (want.kind == Want::Single)
        return sameDouble(double(float(value)), double(float(want.real)));
    return sameDouble(value, want.real);
}

// True when the integer `digits` lies within +-2^53.
bool fitsDouble(const QByteArray &digits)
{
    // 2^53 is 9007199254740992, the largest magnitude up to which every integer is exact in a
    // double. So 9007199254740992 fits but 9007199254740993 does not.
    constexpr long long limit = 1LL << 53;
    long long value = 0;
    const char *end = digits.constData() + digits.size();
    // A leading '-' is accepted. Digits beyond the range of long long make from_chars fail, so
    // those integers count as not fitting too.
    const auto result = std::from_chars(digits.constData(), end, value);
    return result.ec == std::errc() && result.ptr == end && value >= -limit && value <= limit;
}

// Empty when read.text is base64 of exactly want.text; otherwise the reason, or the hex of the
// bytes that were read.
QString compareBase64(const Want &want, const Read &read)
{
    const QByteArray encoded = read.text.toLatin1();
    const auto decoded =
        QByteArray::fromBase64Encoding(encoded, QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return QStringLiteral("not base64: ") + read.text;
    // Re-encoding has to give back the same text. This rejects any form the decoder tolerates but
    // Qt's standard base64 writes differently, such as text without its = padding.
    if (decoded.decoded.toBase64() != encoded)
        return QStringLiteral("not base64 as RFC 4648 writes it: ") + read.text;
    if (decoded.decoded != want.text)
        return QStringLiteral("bytes %1").arg(QString::fromLatin1(decoded.decoded.toHex()));
    return {};
}

// Expects plain decimal notation: an optional '-', digits, and an optional fraction, with no
// exponent. For example, "12.5" passes but "1.25e1" fails. The digits must then parse to exactly
// want.real.
QString compareRealDigits(const Want &want, const Read &read)
{
    static const QRegularExpression digits(QStringLiteral("^-?[0-9]+(\\.[0-9]+)?$"));
    double value = 0;
    if (!digits.match(read.text).hasMatch() || !readDouble(read.text, value) ||
        !sameDouble(value, want.real))
        return QStringLiteral("decimal text ") + read.text;
    return {};
}

// Message part such as "read number 1.5", giving the client's type and text.
QString readAs(const Read &read)
{
    return QStringLiteral("read %1 %2").arg(read.type, read.text);
}

} // namespace

Loaded loadJson(const QString &path)
{
    return loadWithNode(path, "json");
}

Loaded loadModule(const QString &path)
{
    return loadWithNode(path, "module");
}

// The header row becomes fields, and each later row becomes a record whose values all have type
// "string". An empty file gives no fields and no records.
Loaded loadCsv(const QString &path)
{
    Loaded loaded;
    const QByteArray out =
        run(QStringLiteral(ZARNO_PYTHON),
            {QStringLiteral("-c"), QString::fromUtf8(kCsvScript), path}, &loaded.ok, &loaded.why);
    if (!loaded.ok)
        return loaded;
    const QJsonArray rows = QJsonDocument::fromJson(out).array();
    for (qsizetype row = 0; row < rows.size(); ++row) {
        QList<Read> values;
        for (const QJsonValue &value : rows.at(row).toArray()) {
            if (row == 0)
                loaded.fields << value.toString();
            else
                values << Read{QStringLiteral("string"), value.toString()};
        }
        if (row > 0)
            loaded.records << values;
    }
    return loaded;
}

// Returns the hex digest, or an empty array after a warning if Node.js fails. canonical, when not
// null, receives the text that was hashed.
QByteArray digestWithNode(const QString &path, bool module, QByteArray *canonical)
{
    bool ok = false;
    QString why;
    const QByteArray out =
        run(QStringLiteral(ZARNO_NODE),
            {QStringLiteral("-e"), QString::fromUtf8(kTag) + QString::fromUtf8(kDigestScript), path,
             module ? QStringLiteral("module") : QStringLiteral("js")},
            &ok, &why);
    if (!ok) {
        qWarning("%s", qPrintable(why));
        return {};
    }
    const QJsonObject object = QJsonDocument::fromJson(out).object();
    if (canonical)
        *canonical = object.value("canonical").toString().toUtf8();
    return object.value("digest").toString().toLatin1();
}

// JSON and the module keep JavaScript's types, so the type read is checked as well as the text.
QString compareJson(const Want &want, const Read &read)
{
    QString wrong;
    switch (want.kind) {
    // JSON has no NaN or Infinity, so non-finite values must be read as null, just like NULL.
    case Want::Null:
    case Want::NonFinite:
        if (read.type != u"null")
            wrong = readAs(read);
        break;
    case Want::Integer:
        // An integer beyond ±2^53 would lose digits as a number, so it must be read as a string.
        // For example, 9007199254740993 must arrive as the string "9007199254740993". In either
        // case the text must equal the digits exactly.
        if (read.type != (fitsDouble(want.text) ? u"number" : u"string") ||
            read.text != QString::fromLatin1(want.text))
            wrong = readAs(read);
        break;
    case Want::Real:
    case Want::Single: {
        double value = 0;
        if (read.type != u"number" || !readDouble(read.text, value) || !sameReal(want, value))
            wrong = readAs(read);
        break;
    }
    case Want::Text:
        if (read.type != u"string" || read.text != QString::fromUtf8(want.text))
            wrong = readAs(read);
        break;
    case Want::Boolean:
        if (read.type != u"boolean" || read.text != QString::fromLatin1(want.text))
            wrong = readAs(read);
        break;
    // Binary data must arrive as a base64 string; compareBase64 gives the detail when it is not.
    case Want::Bytes:
        wrong = read.type != u"string" ? readAs(read) : compareBase64(want, read);
        break;
    case Want::RealDigits:
        wrong = read.type != u"string" ? readAs(read) : compareRealDigits(want, read);
        break;
    }
    // Any mismatch gets ", want " and the expected value appended.
    return wrong.isEmpty() ? wrong : wrong + QStringLiteral(", want ") + describe(want);
}

// Every CSV field is a string, so only the text is compared, never the type.
QString compareCsv(const Want &want, const Read &read)
{
    QString wrong;
    switch (want.kind) {
    // NULL must be an empty field, the same as empty text.
    case Want::Null:
        if (!read.text.isEmpty())
            wrong = readAs(read);
        break;
    // Non-finite values are written as their names, such as "NaN" or "-Infinity", and booleans as
    // "true" or "false". The text must match exactly.
    case Want::Integer:
    case Want::NonFinite:
    case Want::Boolean:
        if (read.text != QString::fromLatin1(want.text))
            wrong = readAs(read);
        break;
    case Want::Real:
    case Want::Single: {
        double value = 0;
        if (!readDouble(read.text, value) || !sameReal(want, value))
            wrong = readAs(read);
        break;
    }
    case Want::Text:
        if (read.text != QString::fromUtf8(want.text))
            wrong = readAs(read);
        break;
    case Want::Bytes:
        // Empty bytes want an empty field, and other bytes want their base64. A failure is
        // reported with readAs rather than compareBase64's detail.
        if (want.text.isEmpty() ? !read.text.isEmpty() : !compareBase64(want, read).isEmpty())
            wrong = readAs(read);
        break;
    case Want::RealDigits:
        wrong = compareRealDigits(want, read);
        break;
    }
    return wrong.isEmpty() ? wrong : wrong + QStringLiteral(", want ") + describe(want);
}

// Names the kind and adds its value. A real is printed with 17 significant digits, so any double
// shows exactly; for example, 0.1 shows as "real 0.10000000000000001". Bytes are shown in hex.
QString describe(const Want &want)
{
    // Indexed by Want::Kind, so the order of these nine names must match the order of the enum.
    static const char *const kinds[] = {"null", "integer", "real",  "single",         "non-finite",
                                        "text", "boolean", "bytes", "decimal of real"};
    QString text = QString::fromLatin1(kinds[want.kind]);
    if (want.kind == Want::Real || want.kind == Want::Single || want.kind == Want::RealDigits)
        text += QStringLiteral(" %1").arg(want.real, 0, 'g', 17);
    else if (want.kind == Want::Bytes)
        text += QStringLiteral(" ") + QString::fromLatin1(want.text.toHex());
    else if (want.kind != Want::Null)
        text += QStringLiteral(" ") + QString::fromUtf8(want.text);
    return text;
}

namespace {

// True when any word occurs anywhere in declared, so "BIGINT" declares "INT", and "DATETIME"
// declares both "DATE" and "TIME". An empty list is never declared.
bool declares(const QByteArray &declared, std::initializer_list<const char *> words)
{
    for (const char *word : words) {
        if (declared.contains(word))
            return true;
    }
    return false;
}

// A finite value keeps kind. An infinity or NaN becomes NonFinite, named as JavaScript's String
// writes it; for example, 1e999, stored as +Infinity, gives "Infinity".
Want realWant(double value, Want::Kind kind = Want::Real)
{
    Want want;
    if (std::isfinite(value)) {
        want.kind = kind;
        want.real = value;
    } else {
        want.kind = Want::NonFinite;
        want.text = std::isnan(value) ? "NaN" : value > 0 ? "Infinity" : "-Infinity";
    }
    return want;
}

// Maps one cell of the current row to a Want from its storage class and its column's declared
// type.
Want sqliteWant(sqlite3_stmt *statement, int column)
{
    // Upper-cased so that declarations in any letter case match the upper-case words. An
    // expression column has no declared type, so nothing matches.
    const QByteArray declared = QByteArray(sqlite3_column_decltype(statement, column)).toUpper();
    Want want;
    switch (sqlite3_column_type(statement, column)) {
    case SQLITE_NULL:
        break;
    case SQLITE_BLOB:
        want.kind = Want::Bytes;
        want.text = QByteArray(static_cast<const char *>(sqlite3_column_blob(statement, column)),
                               sqlite3_column_bytes(statement, column));
        break;
    // The branch order matters. BOOL is tested first; then a REAL-like name that also names no
    // integer, date or decimal word gives a double (MONEY -3 gives real -3); then dates, times and
    // plain integers give digits. Only an integer in a DECIMAL or NUMERIC column is left, and it
    // becomes text, such as "7" for dec 7.
    case SQLITE_INTEGER:
        if (declares(declared, {"BOOL"})) {
            want.kind = Want::Boolean;
            want.text = sqlite3_column_int64(statement, column) ? "true" : "false";
        } else if (!declares(declared, {"DATE", "TIME", "DECIMAL", "NUMERIC", "INT"}) &&
                   declares(declared, {"MONEY", "REAL", "DOUB", "FLOA"})) {
            want = realWant(sqlite3_column_double(statement, column));
        } else if (declares(declared, {"DATE", "TIME"}) ||
                   !declares(declared, {"DECIMAL", "NUMERIC"})) {
            want.kind = Want::Integer;
            want.text = QByteArray::number(qint64(sqlite3_column_int64(statement, column)));
        } else {
            // A decimal field's values are all strings.
            want.kind = Want::Text;
            want.text = QByteArray::number(qint64(sqlite3_column_int64(statement, column)));
        }
        break;
    case SQLITE_FLOAT: {
        const double value = sqlite3_column_double(statement, column);
        // A float in a decimal column (dec 12.5) becomes RealDigits, read back as digits. A
        // non-finite value there falls through to realWant, which gives NonFinite.
        if (declares(declared, {"BOOL"})) {
            want.kind = Want::Boolean;
            want.text = value != 0 ? "true" : "false";
        } else if (declares(declared, {"DECIMAL", "NUMERIC"}) && std::isfinite(value)) {
            want = realWant(value, Want::RealDigits);
        } else {
            want = realWant(value);
        }
        break;
    }
    default:
        want.kind = Want::Text;
        // sqlite3_column_text comes before sqlite3_column_bytes so that the length counts the
        // bytes of the text form.
        want.text =
            QByteArray(reinterpret_cast<const char *>(sqlite3_column_text(statement, column)),
                       sqlite3_column_bytes(statement, column));
        // A timestamp's date and time stand apart by a 'T'.
        if (declares(declared, {"DATE", "TIME"}) && want.text.size() == 19 && want.text[10] == ' ')
            want.text[10] = 'T';
    }
    return want;
}

} // namespace

// 256 bytes, from 0 to 255 in order, give 512 hex digits that start "000102". They are spliced
// into the X'' blob literals of the SQLite and MariaDB scripts.
QByteArray everyByteHex()
{
    QByteArray bytes;
    for (int i = 0; i < 256; ++i)
        bytes += char(i);
    return bytes.toHex();
}

std::string sqliteTypedScript()
{
    // 9007199254740993 is 2^53 + 1, and 4.9406564584124654e-324 is the smallest subnormal. 1e999
    // and -1e999 overflow to the infinities. Column v has no declared type, so its values keep
    // their own storage class. Record 6 is NULL everywhere but its id.
    return R"sql(
CREATE TABLE typed (id INTEGER PRIMARY KEY, i INTEGER, f REAL, dec DECIMAL(10,2), b BOOLEAN,
    d DATE, t TIME, ts DATETIME, txt TEXT, memo CLOB, bin BLOB, m MONEY, v);
INSERT INTO typed VALUES
 (1, 9007199254740993, 4.9406564584124654e-324, 12.5, 1, '2024-03-05', '14:07:09',
  '2024-03-05 14:07:09', '', 'line' || char(13, 10) || 'two', X')sql" +
           everyByteHex().toStdString() + R"sql(', 1234.5, 42),
 (2, -9223372036854775808, 1.7976931348623157e308, '123456789012345678901234567890', 0,
  '0001-01-01', '00:00:00', '1999-12-31 00:00:00',
  'quote " backslash \ LF' || char(10) || ' CR' || char(13) || ' tab' || char(9) ||
  ' U+2028 ' || char(8232) || ' emoji ' || char(128512) || ' </script> comma, end ' ||
  char(1, 31, 127),
  'nul' || char(0) || 'inside', X'', -3, 0.5),
 (3, 9223372036854775807, -0.0, 7, 0, '9999-12-31', '23:59:59', '2024-03-05', 'Zoë', '', NULL,
  NULL, 'text'),
 (4, 9007199254740992, 1e999, -0.000000000000000000000000000001, 1, NULL, NULL, NULL,
  'a "quoted", line', NULL, X'FF', NULL, X'00FF'),
 (5, -9007199254740993, -1e999, NULL, NULL, NULL, NULL, NULL, ',', NULL, NULL, NULL, 2.5e-7),
 (6, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL)
)sql";
}

std::string pgTypedScript()
{
    // The table is dropped first so the script can run again. The bytea of every byte is built
    // from generate_series 0 to 255, hex-encoded in order and decoded.
    return R"sql(
DROP TABLE IF EXISTS typed;
CREATE TABLE typed (id int PRIMARY KEY, i8 int8, i4 int4, f8 float8, f4 float4, num numeric,
    m money, b bool, d date, t time, ts timestamp, tz timestamptz, txt text, vc varchar(40),
    by bytea, js jsonb, u uuid);
INSERT INTO typed VALUES
 (1, 9007199254740993, 2147483647, '4.9406564584124654e-324', '1.4e-45',
  123456789012345678901234567890.123456789, 1234.5, true, '2024-03-05', '14:07:09',
  '2024-03-05 14:07:09', '2024-03-05 14:07:09+00', '', '',
  (SELECT decode(string_agg(lpad(to_hex(g), 2, '0'), '' ORDER BY g), 'hex')
   FROM generate_series(0, 255) g),
  '{"a": [1, "x"]}', 'a0eebc99-9c0b-4ef8-bb6d-6bb9bd380a11'),
 (2, -9223372036854775808, -2147483648, '1.7976931348623157e308', '3.4028235e38',
  -0.000000000000000000000000000001, -3, false, '0001-01-01', '00:00:00',
  '1999-12-31 00:00:00', '2000-01-01 12:00:00+00',
  E'quote " backslash \\ LF\n CR\r tab\t U+2028 \u2028 emoji \U0001F600 </script> comma, end \x01\x1f\x7f',
  'Zoë', '\x', '[]', NULL),
 (3, 9223372036854775807, 0, '-0', 0.1, 'NaN', 0, NULL, '9999-12-31', '23:59:59',
  '9999-12-31 23:59:59', NULL, 'a "quoted", line', ',', '\x00', 'null', NULL),
 (4, 9007199254740992, -1, 'Infinity', '-Infinity', 100.000, NULL, NULL, NULL, NULL, NULL,
  NULL, NULL, NULL, NULL, NULL, NULL),
 (5, -9007199254740993, NULL, '-Infinity', 'NaN', -7.50, NULL, NULL, NULL, NULL, NULL, NULL,
  NULL, NULL, NULL, NULL, NULL),
 (6, NULL, NULL, 'NaN', NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL,
  NULL, NULL),
 (7, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL,
  NULL)
)sql";
}

// The server's own text of each value of table typed.
const char *const kPgTypedExpected = R"sql(
SET TimeZone TO 'UTC';
SELECT id::text AS id, i8::text AS i8, i4::text AS i4, f8::text AS f8, f4::float8::text AS f4,
    num::text AS num, m::numeric::float8::text AS m,
    CASE WHEN b THEN 'true' WHEN NOT b THEN 'false' END AS b,
    to_char(d, 'YYYY-MM-DD') AS d, to_char(t, 'HH24:MI:SS') AS t,
    to_char(ts, 'YYYY-MM-DD"T"HH24:MI:SS') AS ts, to_char(tz, 'YYYY-MM-DD"T"HH24:MI:SS') AS tz,
    txt, vc::text AS vc, encode(by, 'hex') AS by, js::text AS js, u::text AS u
FROM typed
)sql";

// One kind for each of the 17 columns of kPgTypedExpected, in order. num is Text because a numeric
// can exceed a double. m is Real because the query casts it to float8, and f4 is Single.
const QList<Want::Kind> kPgTypedKinds{
    Want::Integer, Want::Integer, Want::Integer, Want::Real, Want::Single, Want::Text,
    Want::Real,    Want::Boolean, Want::Text,    Want::Text, Want::Text,   Want::Text,
    Want::Text,    Want::Text,    Want::Bytes,   Want::Text, Want::Text};

std::string mariaTypedScript()
{
    // sql_mode is cleared so that no mode carried over from the session affects the script.
    return R"sql(
SET sql_mode = '';
DROP TABLE IF EXISTS typed;
CREATE TABLE typed (id INT PRIMARY KEY, bi BIGINT, ubi BIGINT UNSIGNED, i INT, db DOUBLE,
    fl FLOAT, de DECIMAL(65,30), de0 DECIMAL(30,0), bo BOOLEAN, bt BIT(12), yr YEAR, d DATE,
    t TIME, dt DATETIME, vc VARCHAR(120), tx TEXT, en ENUM('x','y'), js JSON,
    vb VARBINARY(300), bl BLOB);
INSERT INTO typed VALUES
 (1, 9007199254740993, 18446744073709551615, 2147483647, 5e-324, 1e-45,
  12345678901234567890123456789012345.123456789012345678901234567890,
  123456789012345678901234567890, TRUE, b'101', 2024, '2024-03-05', '14:07:09',
  '2024-03-05 14:07:09', '', '', 'x', '{"a": [1, "x"]}', X')sql" +
           everyByteHex().toStdString() +
           R"sql(', X''),
 (2, -9223372036854775808, 9007199254740993, -2147483648, 1.7976931348623157e308,
  3.4028235e38, -0.000000000000000000000000000001, -999999999999999999999999999999, FALSE,
  b'111111111111', 1901, '1000-01-01', '-01:02:03', '1999-12-31 00:00:00',
  'quote " backslash \\ LF\n CR\r tab\t U+2028 )sql"
           "\u2028"
           R"sql( emoji 😀 </script> comma, end',
  'Zoë', 'y', '[]', X'', X'00'),
 (3, 9223372036854775807, 9007199254740992, 0, -0.0, 0.1, 0, 0, NULL, b'0', 0, '9999-12-31',
  '838:59:59', '9999-12-31 23:59:59', 'a "quoted", line', ',', NULL, 'null', X'00FF', NULL),
 (4, -9007199254740993, 0, NULL, -2.5e-300, -0.0, NULL, NULL, NULL, NULL, NULL, NULL, NULL,
  NULL, NULL, NULL, NULL, NULL, NULL, NULL),
 (5, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL,
  NULL, NULL, NULL, NULL)
)sql";
}

// bt + 0 and yr + 0 turn BIT and YEAR into numbers, and HEX writes the binary columns in the hex
// that expectedFromTexts decodes for Bytes.
const char *const kMariaTypedExpected = R"sql(
SELECT CAST(id AS CHAR) AS id, CAST(bi AS CHAR) AS bi, CAST(ubi AS CHAR) AS ubi,
    CAST(i AS CHAR) AS i, CAST(db AS CHAR) AS db, CAST(CAST(fl AS DOUBLE) AS CHAR) AS fl,
    CAST(de AS CHAR) AS de, CAST(de0 AS CHAR) AS de0, CAST(bo AS CHAR) AS bo,
    CAST(bt + 0 AS CHAR) AS bt, CAST(yr + 0 AS CHAR) AS yr, DATE_FORMAT(d, '%Y-%m-%d') AS d,
    CAST(t AS CHAR) AS t, DATE_FORMAT(dt, '%Y-%m-%dT%H:%i:%s') AS dt, vc, tx,
    CAST(en AS CHAR) AS en, js, HEX(vb) AS vb, HEX(bl) AS bl
FROM typed
)sql";

// One kind for each of the 20 columns of kMariaTypedExpected, in order. bo is Integer because its
// cast gives 0 or 1. de and de0 are Text, and vb and bl are Bytes.
const QList<Want::Kind> kMariaTypedKinds{Want::Integer, Want::Integer, Want::Integer, Want::Integer,
                                         Want::Real,    Want::Single,  Want::Text,    Want::Text,
                                         Want::Integer, Want::Integer, Want::Integer, Want::Text,
                                         Want::Text,    Want::Text,    Want::Text,    Want::Text,
                                         Want::Text,    Want::Text,    Want::Bytes,   Want::Bytes};

Expected expectedFromSqlite(const QString &path, const std::string &statement)
{
    Expected expected;
    sqlite3 *db = nullptr;
    // The handle is closed even when opening fails, since sqlite3_open_v2 may still allocate one.
    if (sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) !=
        SQLITE_OK) {
        qWarning("cannot open %s", qPrintable(path));
        sqlite3_close(db);
        return expected;
    }
    sqlite3_stmt *query = nullptr;
    // On failure to prepare, the result has neither fields nor records.
    if (sqlite3_prepare_v2(db, statement.c_str(), -1, &query, nullptr) == SQLITE_OK) {
        const int fields = sqlite3_column_count(query);
        for (int i = 0; i < fields; ++i)
            expected.fields << QString::fromUtf8(sqlite3_column_name(query, i));
        while (sqlite3_step(query) == SQLITE_ROW) {
            QList<Want> values;
            for (int i = 0; i < fields; ++i)
                values << sqliteWant(query, i);
            // Records are keyed by the text of the first column's integer, so the statement must
            // put id first.
            expected.records.insert(QString::number(sqlite3_column_int64(query, 0)), values);
        }
    } else {
        qWarning("cannot prepare: %s", sqlite3_errmsg(db));
    }
    // Reached on both paths; a null statement from a failed prepare is finalized harmlessly.
    sqlite3_finalize(query);
    sqlite3_close(db);
    return expected;
}

Expected expectedFromTexts(TestDataset &dataset, const QList<Want::Kind> &kinds)
{
    Expected expected;
    for (int i = 0; i < dataset.fieldCount(); ++i)
        expected.fields << QString::fromStdString(dataset.fieldName(i));
    // Walks the dataset from its first record and builds one list of Want per record.
    for (dataset.first(); !dataset.eof(); dataset.next()) {
        QList<Want> values;
        for (int i = 0; i < dataset.fieldCount(); ++i) {
            const Cell cell = dataset.cell(i);
            const QByteArray text(cell.bytes.data(), qsizetype(cell.bytes.size()));
            Want want;
            if (!cell.isNull) {
                // Columns beyond kinds default to Text, and a NULL cell stays Null.
                want.kind = kinds.value(i, Want::Text);
                want.text = text;
            }
            if (want.kind == Want::Real || want.kind == Want::Single) {
                double value = 0;
                // The server's names for the non-finite values become NonFinite, keeping their
                // text. Other text must parse fully; if it does not, a warning is given and real
                // stays 0.
                if (text == "NaN" || text == "Infinity" || text == "-Infinity")
                    want.kind = Want::NonFinite;
                else if (!readDouble(QString::fromLatin1(text), value))
                    qWarning("not a number: %s", text.constData());
                want.real = value;
            } else if (want.kind == Want::Bytes) {
                // The server writes bytes in hex, which is decoded here so that Want::Bytes holds
                // the bytes themselves.
                want.text = QByteArray::fromHex(text);
            }
            values << want;
        }
        // The first field's text is the key; a NULL first field gives an empty key.
        expected.records.insert(QString::fromUtf8(values.value(0).text), values);
    }
    return expected;
}

// Stops at the first difference. The checks run in this order: load failure, missing id, record
// count, record width, unknown or duplicate id, unknown field, value.
QString compareRecords(const Loaded &loaded, const Expected &expected, bool csv)
{
    if (!loaded.ok)
        return loaded.why;
    const qsizetype idField = loaded.fields.indexOf(QStringLiteral("id"));
    if (idField < 0)
        return QStringLiteral("no id among the fields ") + loaded.fields.join(',');
    if (loaded.records.size() != expected.records.size())
        return QStringLiteral("%1 records, want %2")
            .arg(loaded.records.size())
            .arg(expected.records.size());
    // seen catches an id that appears twice, which the earlier count check alone would let pass.
    QSet<QString> seen;
    for (const QList<Read> &record : loaded.records) {
        if (record.size() != loaded.fields.size())
            return QStringLiteral("a record of %1 values").arg(record.size());
        const QString id = record[idField].text;
        if (!expected.records.contains(id) || seen.contains(id))
            return QStringLiteral("the record with id ") + id;
        seen.insert(id);
        const QList<Want> &wants = expected.records[id];
        for (qsizetype i = 0; i < loaded.fields.size(); ++i) {
            // Loaded fields are matched to expected fields by name, so column order may differ.
            // Expected fields absent from the file are not checked.
            const qsizetype at = expected.fields.indexOf(loaded.fields[i]);
            if (at < 0)
                return QStringLiteral("the field ") + loaded.fields[i];
            const QString wrong =
                csv ? compareCsv(wants[at], record[i]) : compareJson(wants[at], record[i]);
            if (!wrong.isEmpty())
                return QStringLiteral("id %1, field %2: %3").arg(id, loaded.fields[i], wrong);
        }
    }
    return {};
}

} // namespace typedsupport
