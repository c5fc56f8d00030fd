// The tables and views a driver lists (SQLTables), each with its columns
// (SQLColumns), for the schema panel.
#pragma once

#include "query/schema.h"

#include <sql.h>

#include <vector>

// `quote` is the driver's identifier quote character.
std::vector<SchemaTable> readOdbcSchema(SQLHDBC database, char quote);
