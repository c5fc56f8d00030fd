// The CSV file: RFC 4180, UTF-8 without a byte order mark, lines ending in
// CR LF, a header line of field names (the JSON file's keys, see
// typed::distinctFieldNames()).
//
//   id,name,credit,since,photo
//   1,"Ann ""the"" first",12.50,2024-03-05,iVBORw0KGgo=
//   2,,"",,
//
// NULL is an empty field and empty text (or empty binary) is "", so the two
// stay apart. A field is quoted when it holds a comma, a quote, CR or LF, its
// quotes doubled. Values are the text of typedvalue.h, unquoted: integers
// with every digit, floating-point numbers as the shortest text that reads
// back the same ("Infinity", "-Infinity", "NaN" for the rest), decimals with
// every digit, true and false, ISO 8601 dates and times, binary in base64;
// an ill-formed UTF-8 sequence in text becomes U+FFFD.
#pragma once

#include "export/jswriter.h"

// Writes the whole result of `cursor` into `out` as CSV. Moves the cursor to
// its first record. Records, progress, stop, `written` and the return value
// as for writeJson().
bool writeCsv(OutputBuffer &out, Cursor &cursor, std::int64_t records,
              const ProgressReceiver &progress, const std::atomic<bool> *stop = nullptr,
              std::int64_t *written = nullptr);
