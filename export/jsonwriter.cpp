// The JSON and ES module writer.
#include "export/jsonwriter.h"

#include <stdexcept>

bool writeJson(OutputBuffer &, Cursor &, std::int64_t, bool, const ProgressReceiver &,
               const std::atomic<bool> *)
{
    throw std::runtime_error("JSON files cannot be written yet");
}
