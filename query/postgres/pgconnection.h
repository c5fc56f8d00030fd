// The PostgreSQL engine: any server that speaks its protocol, through libpq.
#pragma once

#include "query/connection.h"

// `database` is a postgresql:// URI or libpq keyword/value text.
std::unique_ptr<Connection> openPostgresConnection(const std::string &database, LoginPrompt *prompt,
                                                   const ConnectionSettings &settings = {});
