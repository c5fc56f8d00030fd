// The CSV file: RFC 4180, a header line of field names, CR LF.
#pragma once

#include "export/jswriter.h"

// Writes the whole result of `cursor` into `out` as CSV. Moves the cursor to
// its first record. Progress, stop and the return value as for
// writeJavaScript().
bool writeCsv(OutputBuffer &out, Cursor &cursor, std::int64_t records,
              const ProgressReceiver &progress, const std::atomic<bool> *stop = nullptr);
