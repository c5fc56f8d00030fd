// The tables and views a MariaDB or MySQL connection reaches, for the SQL
// page's schema panel.
#pragma once

#include "query/schema.h"

class MariaSession;

// Every table and view of every database but the server's own (mysql,
// information_schema, performance_schema, sys), with its columns as declared.
// A table outside the connection's current database needs its database named.
// Throws QueryError.
std::vector<SchemaTable> readMariaSchema(MariaSession &session);
