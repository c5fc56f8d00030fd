// The JSON file and the ES module: one object per record, keyed by field
// name, with typed values (see typedvalue.h for their text).
//
//   [
//   {"id":1,"name":"Ann","credit":"12.50","since":"2024-03-05","photo":null},
//   {"id":2,...}
//   ]
//
// In JSON a value is null (NULL, and a floating-point infinity or NaN, which
// JSON has no number for), true or false, a number (an integer |n| <= 2^53, a
// floating-point or money value) or a string: a larger integer as its digits,
// a decimal with every digit (every value of a field declared as a decimal,
// a whole one that SQLite keeps as an integer too), a date or time in ISO
// 8601, binary in base64, and text. A field of no declared kind (SQLite's
// expressions) gives each value by its own kind. Text is escaped as RFC 8259 asks (quote, backslash, U+0000 to
// U+001F) and U+2028 and U+2029 too; an ill-formed UTF-8 sequence becomes
// U+FFFD, so the file is always UTF-8. Fields of the same name are kept apart
// by typed::distinctFieldNames().
//
// The module is the same data as `export default [ ... ];`, after
// `export const fields = [ ... ];` with the keys in field order; a field
// called __proto__ is written as a computed key there, so that it stays a
// property of the record instead of setting its prototype.
#pragma once

#include "export/jswriter.h"

#include <string>
#include <string_view>

// Writes the whole result of `cursor` into `out` as JSON, or, with `module`
// set, as an ES module whose default export is that data and whose named
// export `fields` holds the keys. Lines end in LF. Moves the cursor to its
// first record. `records` (R) serves the progress only, and may be -1 when
// it was not counted: `progress` receives k * 100 / R after the k-th record
// whenever that number changes. Stop and the return value as for
// writeJavaScript(); `written` (may be null) receives the number of records
// written.
bool writeJson(OutputBuffer &out, Cursor &cursor, std::int64_t records, bool module,
               const ProgressReceiver &progress, const std::atomic<bool> *stop = nullptr,
               std::int64_t *written = nullptr);

// Appends `text` as a JSON string literal, quotes included.
void appendJsonString(OutputBuffer &out, std::string_view text);
