// The PostgreSQL engine: any server that speaks its protocol, through libpq.
#pragma once

#include "query/engine.h"

// The request's database is a postgresql:// URI or libpq keyword/value text.
std::unique_ptr<Connection> openPostgresConnection(const OpenRequest &request);
