// The JavaScript data file: a header comment, one array per field and one line
// of string assignments per record, lines ending in CR LF.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>

class Cursor;
class CellFormat;
class OutputBuffer;

// Receives k * 100 / R after the k-th record line (k counts from 1).
using ProgressReceiver = std::function<void(int percent)>;

// Writes the whole file for `cursor` into `out`: lines 1 to 8 + F, then moves
// the cursor to its first record and writes one line per record. `fields` and
// `records` are F and R as the caller read them. `stop` (may be null) is
// looked at after each record: once it is set, the writer returns false
// without writing more, so that a cancel ends the file as a failure would
// without unwinding through the caller's progress report. True when every
// record was written. Throws whatever the cursor or the output throws; does
// not flush `out`.
bool writeJavaScript(OutputBuffer &out, Cursor &cursor, int fields, std::int64_t records,
                     const CellFormat &format, const ProgressReceiver &progress,
                     const std::atomic<bool> *stop = nullptr);

// The progress value after the k-th of R records; 0 when R is 0.
int progressPercent(std::int64_t k, std::int64_t records);
