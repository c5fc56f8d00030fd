// The CSV writer.
#include "export/csvwriter.h"

#include <stdexcept>

bool writeCsv(OutputBuffer &, Cursor &, std::int64_t, const ProgressReceiver &,
              const std::atomic<bool> *)
{
    throw std::runtime_error("CSV files cannot be written yet");
}
