// Engine messages shaped for places that show one line.
#pragma once

#include <string>
#include <string_view>

// A message fit for one line: its first line, and the lines after it (an
// engine's detail, a quoted text with line breaks) joined onto it with single
// blanks while the whole stays short; otherwise the first line alone.
std::string messageOnOneLine(std::string_view message);
