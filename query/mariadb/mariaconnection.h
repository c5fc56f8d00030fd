// The MariaDB engine: MariaDB and MySQL servers, through the MariaDB
// Connector/C.
#pragma once

#include "query/connection.h"

// `database` is a mariadb:// or mysql:// address (query/mariadb/mariaaddress.h).
std::unique_ptr<Connection> openMariaConnection(const std::string &database, LoginPrompt *prompt,
                                                const ConnectionSettings &settings = {});
