// Reading dates and times written in ISO 8601 text, as engines store them.
#pragma once

#include "base/cell.h"

#include <string_view>

// "YYYY-MM-DD", optionally followed by 'T' or a blank and a time of day.
// Sets `hasTime` when a time followed. False when the text is no such date.
bool parseIsoDateTime(std::string_view text, DateTimeParts &when, bool &hasTime);

// "HH:MM", "HH:MM:SS" or "HH:MM:SS.fff" (the fraction's first six digits
// kept as microseconds); a zone suffix ("Z", "+01", "-05:30",
// at most 14 hours) after the time is accepted and ignored. Anything looser
// ("12:34.5", second 60, a zone of "+6330") is no time.
bool parseIsoTime(std::string_view text, DateTimeParts &when);
