// Reading a PostgreSQL connection's tables and columns.
#pragma once

#include "query/schema.h"

#include <vector>

class PgSession;

// The tables, views, materialized views and foreign tables of the schemas on
// the search path and of every other user schema (the system's own are left
// out), from the catalogs. Runs in whatever transaction the session has open,
// so the cursors on it keep their rows. Throws QueryError.
std::vector<SchemaTable> readPgSchema(PgSession &session);
