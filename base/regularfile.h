// Whether a name leads to a regular file: the question that decides whether
// a database string names an SQLite file that is there, and whether a file
// database's file stands where a connection string says.
#pragma once

#include <string_view>

// True when `path` (links followed) is a regular file; false for "", a
// folder, a device, a FIFO, and a name that cannot be looked up.
bool isRegularFile(std::string_view path);
