// Telling a statement that is cheap and certain to give the same rows twice
// from one that is not.
#pragma once

#include <string>

struct sqlite3;

// True when `sql`, compiled on `db`, only walks one table (and perhaps one of
// its indexes) and hands out stored values and plain arithmetic on them: no
// sort, no grouping, no join, no temporary table, no function call. Such a
// statement can be counted by a count(*) over it at the cost of a scan and
// gives the same rows when run again in the same transaction. Anything the
// check does not know is taken as not plain.
bool isPlainScan(sqlite3 *db, const std::string &sql);
