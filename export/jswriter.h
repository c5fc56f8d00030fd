// The JavaScript data file: a header comment, one array per field and one line
// of string assignments per record, lines ending in CR LF.
//
// Its options (ExportStyle) change only what they name: `fieldNames` adds
// the line `var names =["id", "name"];` after `var recs`, `prefix` goes
// before every variable name (fields, recs, names, recordN, also where
// `new Array(recs)` refers to recs), and `isoValues` writes the cells with
// CellFormat::iso() instead of the caller's format. With none of them set the
// file is the plain one, byte for byte.
#pragma once

#include "export/exportformat.h"

#include <atomic>
#include <cstdint>
#include <functional>

class Cursor;
class CellFormat;
class OutputBuffer;

// Receives k * 100 / R after the k-th record line (k counts from 1).
using ProgressReceiver = std::function<void(int percent)>;

// Writes the whole file for `cursor` into `out`: lines 1 to 8 + F (9 + F with
// field names), then moves the cursor to its first record and writes one line
// per record. `fields` and `records` are F and R as the caller read them.
// `style` holds the .js options (its format is not looked at); a prefix that
// prefixProblem() refuses throws std::invalid_argument with its message
// before anything is written. `stop` (may be null) is
// looked at after each record: once it is set, the writer returns false
// without writing more, so that a cancel ends the file as a failure would
// without unwinding through the caller's progress report. True when every
// record was written. Throws whatever the cursor or the output throws; does
// not flush `out`.
bool writeJavaScript(OutputBuffer &out, Cursor &cursor, int fields, std::int64_t records,
                     const CellFormat &format, const ExportStyle &style,
                     const ProgressReceiver &progress, const std::atomic<bool> *stop = nullptr);

// The progress value after the k-th of R records; 0 when R is 0.
int progressPercent(std::int64_t k, std::int64_t records);
