// The JSON file and the ES module: one object per record, keyed by field
// name, with typed values.
#pragma once

#include "export/jswriter.h"

// Writes the whole result of `cursor` into `out` as JSON, or, with `module`
// set, as an ES module whose default export is that data and whose named
// export `fields` holds the field names. Moves the cursor to its first
// record. Progress, stop and the return value as for writeJavaScript().
bool writeJson(OutputBuffer &out, Cursor &cursor, std::int64_t records, bool module,
               const ProgressReceiver &progress, const std::atomic<bool> *stop = nullptr);
