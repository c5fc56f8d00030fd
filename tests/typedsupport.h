// Reading the typed formats (JSON, the ES module, CSV) back in their real
// clients, and comparing what they read with what a database holds.
#pragma once

#include <QByteArray>
#include <QHash>
#include <QJsonArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <string>

class TestDataset;

namespace typedsupport {

// One value as a client read it: its JavaScript type ("null", "number",
// "string", "boolean"; "string" for every CSV field) and its text (a number
// as String() writes it, "-0" for negative zero).
struct Read
{
    QString type, text;
};

// A file as a client read it: the keys of the records (the module's `fields`
// export, JSON's keys of the first record, CSV's header) and the records,
// each value under the key of its position.
struct Loaded
{
    bool ok = false;
    QString why; // when not ok
    QStringList fields;
    QList<QList<Read>> records;
};

// JSON.parse in Node.js of the file read as UTF-8 that must be well formed.
// Every record must have the same keys in the same order.
Loaded loadJson(const QString &path);
// import() of the file in Node.js; `fields` is its named export, and every
// record must have exactly those keys, in that order.
Loaded loadModule(const QString &path);
// Python's csv module (strict, the RFC 4180 "excel" dialect) on the file
// read as UTF-8 that must be well formed; the header line gives the fields.
Loaded loadCsv(const QString &path);

// The SHA-256 (hex) of the canonical text of every value a script reads, as
// the test page in Chromium computes it: JSON.stringify of
// [fields, [[type, text], ...] per record]. For the module and, with
// `module` false, for the .js data file (its record0...recordN arrays).
QByteArray digestWithNode(const QString &path, bool module, QByteArray *canonical = nullptr);

// What a database holds in one cell, as the test read it on its own.
struct Want
{
    enum Kind
    {
        Null,
        Integer,   // `text`: its digits
        Real,      // `real`
        Single,    // `real`, a single-precision value: read as one
        NonFinite, // `text`: NaN, Infinity or -Infinity
        Text,      // `text`: UTF-8, also decimals, dates and times
        Boolean,   // `text`: true or false
        Bytes,     // `text`: the bytes
        RealDigits // a decimal SQLite keeps as a double: digits that read as `real`
    } kind = Null;
    QByteArray text;
    double real = 0;
};

// Empty when `read`, from a JSON file or the module, is what `want` says;
// otherwise why not.
QString compareJson(const Want &want, const Read &read);
// The same for a CSV field; NULL and empty text both read as "" here (the
// file's bytes tell them apart: see the tests).
QString compareCsv(const Want &want, const Read &read);

// The text of `want` for messages.
QString describe(const Want &want);

// What a database holds in a result: its field names and, by the text of
// each record's "id" field, its values.
struct Expected
{
    QStringList fields;
    QHash<QString, QList<Want>> records;
};

// The records of the query `statement` on the SQLite file `path`, read with
// SQLite's own API: each value as its storage class and the declared type
// of its column say (the mapping of query/sqlite/sqlitetypes.cpp: BOOL, a
// decimal kept as a double, ISO dates and times; no text that fails to be a
// date in a date column).
Expected expectedFromSqlite(const QString &path, const std::string &statement);

// The records of `dataset`, opened on a query whose every field is the
// server's own text of a value (NULL for NULL), read as `kinds` say: digits
// of an integer, a floating-point number ("NaN", "Infinity" and "-Infinity"
// too), bytes in hex, or text.
Expected expectedFromTexts(TestDataset &dataset, const QList<Want::Kind> &kinds);

// The bytes 00 to FF, in hex.
QByteArray everyByteHex();

// An SQLite table `typed` of every kind of value at its ends: 64-bit
// integers, floats from the smallest subnormal to the largest and their
// infinities, decimals kept as doubles and as integers, booleans, ISO dates
// and times, text with every character that needs an escape, text with a NUL
// inside, binary of every byte value 0 to 255 and of none, values of no
// declared type, and a record of NULLs; "id" is the key.
std::string sqliteTypedScript();

// The same on PostgreSQL and MariaDB, with their own types (PostgreSQL's
// money, float4, jsonb, uuid, timestamptz, NaN and infinities; MariaDB's
// unsigned, FLOAT, DECIMAL(65,30), BIT, YEAR, times beyond a day).
std::string pgTypedScript();
std::string mariaTypedScript();
// Queries giving each value of those tables as the server writes it, to read
// with expectedFromTexts() and the kinds after them.
extern const char *const kPgTypedExpected;
extern const QList<Want::Kind> kPgTypedKinds;
extern const char *const kMariaTypedExpected;
extern const QList<Want::Kind> kMariaTypedKinds;

// Empty when `loaded` holds exactly the records of `expected` (in any order,
// found by their "id"), each field that it has with the value expected
// under the field's name; otherwise the first difference. `csv` compares as
// compareCsv(), otherwise as compareJson().
QString compareRecords(const Loaded &loaded, const Expected &expected, bool csv);

} // namespace typedsupport
