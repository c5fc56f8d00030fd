// The MariaDB engine: MariaDB and MySQL servers, through the MariaDB
// Connector/C.
#pragma once

#include "query/engine.h"

// The request's database is a mariadb:// or mysql:// address
// (query/mariadb/mariaaddress.h).
std::unique_ptr<Connection> openMariaConnection(const OpenRequest &request);
