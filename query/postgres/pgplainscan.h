// Telling a PostgreSQL statement that is a plain scan of one table from one
// whose rows cost the server real work or may differ when produced again.
#pragma once

#include <string>
#include <string_view>

// True when the plan that the server shows for a query (EXPLAIN (VERBOSE,
// FORMAT JSON), as `explainJson`) is one scan of one table, sequential, by
// an index or of a postgres_fdw foreign table, with no filter and with stored
// columns as its only output: no join, sort, aggregate, subquery or function
// call. A partitioned table read whole, each partition so, is plain too.
// Such a statement costs the server one pass over the table and gives the
// same rows when the cursor runs it again in the same snapshot. Anything else, or a plan that cannot be
// read, is not plain.
bool isPlainPgScan(std::string_view explainJson);

// For a plain scan of a partitioned table whose partitions are all
// postgres_fdw foreign tables read whole, a statement that counts its rows
// by asking each remote server for the count of its own table (one number
// each) instead of having every row sent here to be counted; empty for any
// other plan.
std::string pgShardedCount(std::string_view explainJson);
