// The engine table: every engine Zarno reads, one row each, in the order
// they are asked whether a database string is theirs. This is the one place
// that names the engines; everything else asks it.
#pragma once

#include "query/engine.h"

#include <span>
#include <string_view>

// Every row, the catch-all ones (an address of a scheme nobody reads, then
// an SQLite file name) last.
std::span<const Engine *const> engineTable();

// The row that reads `database`: an existing file is an SQLite file whatever
// its name looks like; otherwise the first row that claims it.
const Engine &engineFor(std::string_view database);
