// Telling a MariaDB statement that is a plain scan of one table, which may be
// counted before its rows are read, from any other.
#pragma once

#include <optional>
#include <string>
#include <string_view>

// The table `statement` reads when it is nothing but SELECT of stored
// columns (or *) FROM one table, as written ("t", "`my t`", "db.t"): no
// function call, no expression, no filter, no join, no sort. Counting such
// a statement in the transaction its rows come from runs no function and
// gives the rows the scan gives, on a base table whose engine keeps a
// snapshot (InnoDB). Anything else, or text this reading does not know
// (comments, quoted names with odd characters), is not plain: nothing.
std::optional<std::string> plainMariaScanTable(std::string_view statement);
